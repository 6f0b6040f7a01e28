#pragma once
// The one rule for locked folders. Nothing under a locked folder is shown, listed, copied,
// moved, pasted elsewhere, made the home entry or opened at start-up until the folder's
// password has been typed in this run. Every such path asks here, whatever the window shows.

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class QThread;

namespace store
{
struct LockedFolder;
struct LockKeys;
} // namespace store
namespace backup
{
struct RewriteReport;
}

inline const QString kLockedFolderTitle = QStringLiteral("此文件夹受密码保护，必需输入密码。");

// Asks for one locked folder's password through the password prompt, which shows its name;
// true when it was right. A damaged lock is named and refused without asking.
bool askLockedFolder(const store::LockedFolder &folder);

// A folder sealed now is sealed in the open database's backups too, on a thread of its own with
// its own connections, one lock after another: the window goes on meanwhile, and is told once
// per lock, when that is done, what was sealed and which backups could not be.
class BackupSeals : public QObject
{
    Q_OBJECT
  public:
    ~BackupSeals() override;
    // The folder was just sealed in the open database; its keys are still in the keyring.
    void start(int folderId, const QString &folderName);
    bool running() const { return worker_ != nullptr; }

    // What the user is told when a lock's backups are done; empty when there is nothing to tell.
    static QString message(const QString &folderName, const backup::RewriteReport &report, int *flags);

  signals:
    // All done and told.
    void idle();

  private:
    struct Job {
        int folderId = 0;
        QString folderName, lockRecord;
        std::shared_ptr<const store::LockKeys> keys;
        QString backupFolder, databasePath, password;
    };
    void next();
    QList<Job> waiting_;
    QThread *worker_ = nullptr;
};

class FolderLocks
{
  public:
    // Entry: the entry itself is used (shown, copied, moved, made home): the folders over it.
    // Contents: a folder's entries are listed: the folder itself as well.
    enum class Reach { Entry, Contents };

    // Asks for every locked folder on the way that is not open yet, outermost first (so that
    // each prompt can name its folder, whose name the lock over it seals); a right
    // answer opens that folder for the rest of the run. Stops at the first wrong or cancelled
    // answer and returns false: the caller then shows and changes nothing. A failing database
    // is told to the user and refuses too.
    bool open(int id, Reach reach);
    // Whether a locked folder on the way is still closed; asks nothing. A failing database
    // counts as closed.
    bool closedOver(int id, Reach reach) const;

    bool isOpen(int folderId) const { return open_.contains(folderId); }
    const QSet<int> &openFolders() const { return open_; }
    // The right password was typed for this folder elsewhere (rename, unlock).
    void opened(int folderId) { open_.insert(folderId); }
    // The folder was locked anew (or unlocked): its next use asks again, its keys are wiped.
    void forget(int folderId);
    // Every folder closed and every key wiped: the file they belonged to was replaced.
    void forgetAll();

    BackupSeals backups;

  private:
    // After a right answer: the lock's keys are in the keyring (an old lock is sealed now).
    bool keysReady(const store::LockedFolder &f);
    QSet<int> open_;
};
