#pragma once
// What the modify menu does to the records. The widget asks the user and applies the outcome
// to the list; everything here runs without widgets.

#include "mainwin/folder_listing.h"
#include "mainwin/folder_locks.h"

#include <QList>
#include <QString>

#include <functional>

struct EntryClipboard;

namespace modify {

// Lets pending window events run between the steps of a long operation.
using Pump = std::function<void()>;

// The name dialog's answer as stored: line breaks and NULs out, blanks trimmed (in the order
// the entry uses: a new folder drops the breaks first).
enum class NameOrder { BreaksFirst, TrimFirst };
QString cleanName(const QString &answer, NameOrder order);
// Index of the entry with exactly this name, -1 when none.
int indexOfName(const QList<ListEntry> &entries, const QString &name);
QString existsMessage(const QString &name);

inline const QString kDeleteLockedMessage = QStringLiteral("删除失败，其中有文件夹受密码保护，只有解除后才能删除。");
inline const QString kPasteIntoItselfMessage = QStringLiteral("不能把文件夹粘贴到它自己或它的子文件夹里。");
inline const QString kSetPasswordTitle = QStringLiteral("设置此文件夹保护的密码，请输入密码。");

// Flags a folder and everything below it deleted; 1 (and nothing flagged at the level that
// holds it) when a locked folder is met at any depth, else 0.
int 删除选取的记录(int folderId, const Pump &pump = {});

enum class Outcome { Done, Refused, Failed };
// Removes the previous delete for good, then flags the marked entries. A locked folder among
// them (at any depth) leaves nothing flagged and is told to the user.
Outcome deleteEntries(const QList<ListEntry> &marked, const Pump &pump = {});
bool restoreDeleted();

// Copies a file, or a folder with everything below it; a locked folder's copy keeps its lock.
bool 复制项目(int id, int targetFolderId, const Pump &pump = {});
bool 复制目录(int sourceFolderId, int targetFolderId, const Pump &pump = {});
// Copies or moves the marked entries into the folder, all of them or none: the whole paste is
// one transaction, so a failure or an interruption part way leaves nothing copied or moved.
// A folder pasted into itself or below itself is refused with a message and nothing changes.
Outcome paste(const EntryClipboard &clip, int targetFolderId, const Pump &pump = {});

// Asks for a locked folder's password; true when the right one was typed.
bool askFolderPassword(int id, const QString &name);
// Locking seals everything beneath in one transaction; unlocking opens it all again (the lock
// must be open in this run). A failure is told to the user and changes nothing.
// Both run on a worker of their own and return once it is done, the event loop turning
// meanwhile with the user's input held back; progress is called now and then with the entries done.
using Progress = std::function<void(int done)>;
bool lockFolder(int id, const QString &password, const Progress &progress = {});
bool unlockFolder(int id, const Progress &progress = {});

// How many entries lie beneath (and are sealed or opened with the folder); 0 when unknown.
int entriesToSeal(int id);
// From this many entries on, locking and unlocking show the progress window.
inline int lockProgressFrom = 2000;

inline const QString kForgottenPasswordMessage = QStringLiteral(
    "加锁后，文件夹里的名称和内容都以密码加密保存，只有用密码才能打开。\r\n密码忘记后无法找回，内容也无法恢复，请务必牢记！");
inline const QString kLockWarnedSetting = QStringLiteral("加锁提示");
// The first lock ever set in this database tells the user, once, that a lost password is final.
void warnBeforeFirstLock();

// Stores the home entry and tells the user; false when it could not be stored.
bool setHome(int id, const QString &name);

} // namespace modify
