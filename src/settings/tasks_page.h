#pragma once
// The tasks page: compacting the records database, and its backups (now, at close, once a day
// after the first change, and putting one back). The window frames the page; the page paints
// nothing of its own.

#include "settings/compaction.h"
#include "store/backup.h"
#include "store/backup_worker.h"
#include "transfer/json_transfer.h"
#include "transfer/transfer_files.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QSpinBox;

namespace qjb
{
class Command;
}

class TasksPage : public QWidget
{
    Q_OBJECT
  public:
    explicit TasksPage(QWidget *parent);

    // The database to compact and back up; by default the open one (else the program's own)
    // with the configured password. Its folder is the data folder.
    void setDatabase(const QString &path, const QString &password);

    // Files larger than this show the progress window while they are compacted or backed up.
    qint64 progressWindowFrom = 16 * 1024 * 1024;

    QLabel *title, *explanation, *backupNote, *laterNote, *folderLabel, *keepLabel;
    qjb::Command *Command16, *backupNow, *restoreFrom, *chooseFolder, *exportButton, *importButton;
    QLabel *transferNote;
    QLineEdit *folderEdit;
    QSpinBox *keepBox;
    // Every minute: the daily backup after the first change of a day.
    QTimer dailyTimer;

    // The clicks' work, for callers and tests that do not go through the buttons.
    settings::CompactionResult 优化数据库();
    // A failure is told to the user here, once. quiet: no box when all went well. Waits for a
    // backup under way first; the window's own backups go through 开始备份.
    backup::Result 备份(bool quiet);
    // The button's and the daily backup: made on a thread of its own while the window goes on,
    // told as 备份 tells it and announced by backupFinished. One at a time.
    void 开始备份(bool quiet);
    bool backupRunning() const;
    void 从备份恢复();
    // The closing window's step: a backup when the database was changed during this run (or
    // has none yet).
    // changesBeforeClosing: the database's change count taken before the window's own closing
    // writes, which are no change of the user's; -1 takes the count now.
    void 关闭时备份(long long changesBeforeClosing = -1);
    // The timer's step.
    void 每日备份();

    // The whole tree to a JSON file that 输入 reads back (locked folders are left out and
    // counted); written under a temporary name and renamed, so a failure leaves no file.
    transfer::ExportResult 输出(const QString &file);
    // A JSON file from 输出, vCard contacts, a CSV table or a Markdown folder into a new
    // top-level folder named after the file, all or nothing.
    transfer::ImportResult 输入(const QString &file);
    // The buttons' work: the whole tree in a format the user chooses, with the locked folders
    // the user opens; a file into the current folder or a new folder there.
    transfer::WrittenExport 选择输出();
    transfer::FileImportResult 选择输入();

    // Set by the window: asks a locked folder's password as opening it does (true when open);
    // unset, locked folders are left out of an export.
    std::function<bool(int folderId)> openLockedFolder;
    // Set by the window: the folder the resource list shows, and its name; unset, the top level.
    std::function<QPair<int, QString>()> currentFolder;
    // Set by the window: called once a backup is chosen, before the file is closed, to store
    // what is still being edited into the file it belongs to; false cancels the restore.
    std::function<bool()> beforeRestore;

    // Shows the current settings of the open database in the fields.
    void showBackupSettings();

  signals:
    // A backup started by 开始备份 is in place or has failed (and was told).
    void backupFinished(const backup::Result &result);
    // replaced: a restore put another file in place of the database; nothing read from the
    // old one holds any more.
    void databaseReopened(bool replaced = false);
    // No database could be opened after the compaction or restore. The page has told the user
    // where the data is; the window ends.
    void reopenFailed(const QString &where);

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    // Lays the controls out top to bottom; the notes wrap at the page's width (up to a limit that
    // keeps their lines readable) and are as high as their lines need.
    void arrange();
    static constexpr int kNoteWidthLimit = 640;
    QString databasePath() const;
    QString databasePassword() const;
    QString dataDir() const;
    void storeBackupSettings();
    backup::Result backupWithProgress(const QString &caption);

    void tell(const backup::Result &r, bool quiet);

    QString path_, password_;
    backup::DailyWatch daily_;
    // Waits in its destructor: a closing window never leaves a copy half written.
    backup::Worker backups_;
    bool quietBackup_ = true;
    bool backingUp_ = false; // the progress window lets timers in meanwhile
};
