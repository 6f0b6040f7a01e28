/*
 * Builds the task page and carries out its jobs on the database: compaction, backups made now, at
 * close or once a day, restore from a backup, the backup folder and count, and export and import.
 * Every job works on the file given by databasePath(), which is the one set through setDatabase or
 * else the open database. Backups go through backups_, which runs one copy at a time on its own
 * thread. 开始备份 starts a copy and returns; its result comes back through the finished signal, and
 * quietBackup_ remembers whether that start was quiet. 备份 and 关闭时备份 first wait for any copy under
 * way and then make their own copy while the caller waits. A restore closes the database, replaces
 * the file and opens it again, and only then tells the window.
 */
#include "settings/tasks_page.h"

#include "controls/command.h"
#include "controls/fonts.h"
#include "controls/progress_window.h"
#include "crypto/keyring.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "settings/backup_list_dialog.h"
#include "engine/dao_database.h"
#include "engine/engine.h"
#include "store/record_ops.h"
#include "transfer/file_import.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <atomic>
#include <memory>

namespace
{

// Builds a 9-point 宋体 label. Wrapped notes are aligned to the top so their lines start at the top
// of the row; unwrapped captions are centred vertically beside their controls.
QLabel *text(QWidget *parent, const QString &s, bool wrap = true)
{
    auto *l = new QLabel(s, parent);
    l->setFont(qjb::宋体(9));
    l->setWordWrap(wrap);
    l->setAlignment(Qt::AlignLeft | (wrap ? Qt::AlignTop : Qt::AlignVCenter));
    return l;
}

} // namespace

// Every control is created before arrange() places it. The daily timer starts here and fires every
// minute for the life of the page, whether or not the page is shown.
TasksPage::TasksPage(QWidget *parent) : QWidget(parent)
{
    title = new QLabel(QStringLiteral("任务操作"), this);
    title->setFont(qjb::黑体(18));

    Command16 = new qjb::Command(this);
    Command16->setCaption(QStringLiteral("优化数据库"));

    explanation =
        text(this,
             QStringLiteral("↑使用本软件一段后，由于反复的删除或新增操作，产生碎片并导致数据库使用效率的降低。"
                            "同时，数据库文件的大小并未减小，而是不断的增大，直至您的硬盘没有空间，"
                            "用此对数据库进行压缩优化以提升数据库的性能。"));

    backupNow = new qjb::Command(this);
    backupNow->setCaption(QStringLiteral("立即备份"));
    restoreFrom = new qjb::Command(this);
    restoreFrom->setCaption(QStringLiteral("从备份恢复"));
    backupNote =
        text(this,
             QStringLiteral("↑把数据库复制一份，检查无误后存入备份文件夹。本软件关闭时，以及每天第一次修改数据后，"
                            "也会自动备份，只保留最近的几份。从备份恢复时，先把当前的数据备份一份，"
                            "再换成选定的备份。"));

    folderLabel = text(this, QStringLiteral("备份文件夹："), false);
    folderEdit = new QLineEdit(this);
    folderEdit->setFont(qjb::宋体(9));

    chooseFolder = new qjb::Command(this);
    chooseFolder->setCaption(QStringLiteral("更改"));
    keepLabel = text(this, QStringLiteral("保留份数："), false);
    keepBox = new QSpinBox(this);
    keepBox->setFont(qjb::宋体(9));
    // The range 1..1000 holds the count of backups to keep; showBackupSettings later replaces the
    // default with the stored value.
    keepBox->setRange(1, 1000);
    keepBox->setValue(backup::kDefaultKeep);

    exportButton = new qjb::Command(this);
    exportButton->setCaption(QStringLiteral("输出"));
    importButton = new qjb::Command(this);
    importButton->setCaption(QStringLiteral("输入"));
    transferNote =
        text(this,
             QStringLiteral("↑输出：把全部文件夹和文件存成 JSON（可再输入）、Markdown、HTML、vCard 或 CSV，"
                            "加锁的文件夹要输入密码。输入：把 JSON、vCard、CSV 或 Markdown 文件夹读进当前的"
                            "或新建的文件夹；文件有错时什么也不输入。"));

    laterNote = text(
        this,
        QStringLiteral("打印：在资源区选中文件或文件夹，右键菜单点[打印]可打印或存成PDF，点[输出]只输出它。"));

    connect(Command16, &qjb::Command::Click, this, [this] { 优化数据库(); });
    connect(backupNow, &qjb::Command::Click, this, [this] { 开始备份(false); });
    // The result of a copy started by 开始备份 arrives here later, so the quiet flag of that start is
    // taken from quietBackup_.
    connect(&backups_, &backup::Worker::finished, this, [this](const backup::Result &r) {
        tell(r, quietBackup_);
        emit backupFinished(r);
    });
    connect(restoreFrom, &qjb::Command::Click, this, [this] { 从备份恢复(); });
    connect(exportButton, &qjb::Command::Click, this, [this] { 选择输出(); });
    connect(importButton, &qjb::Command::Click, this, [this] { 选择输入(); });
    // A cancelled dialog leaves the field and the stored settings as they were; a chosen folder is
    // shown with native separators and stored at once.
    connect(chooseFolder, &qjb::Command::Click, this, [this] {
        const QString d = qjb::ui().existingFolder(QStringLiteral("选择备份文件夹"), folderEdit->text());
        if (d.isEmpty())
            return;
        folderEdit->setText(QDir::toNativeSeparators(d));
        storeBackupSettings();
    });
    connect(folderEdit, &QLineEdit::editingFinished, this, [this] { storeBackupSettings(); });
    // Each step of the box is stored at once; showBackupSettings blocks this signal while it fills
    // the box, so loading the settings does not write them back.
    connect(keepBox, &QSpinBox::valueChanged, this, [this] { storeBackupSettings(); });
    connect(&dailyTimer, &QTimer::timeout, this, [this] { 每日备份(); });
    // 60 * 1000 ms is one minute between checks of 每日备份.
    dailyTimer.start(60 * 1000);
    arrange();
}

void TasksPage::arrange()
{
    // A column whose notes wrap at the page's width and are as high as their lines need: the
    // scroll area around the page scrolls only what a small window cannot hold.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(17, 2, 13, 8);
    column->setSpacing(6);
    // Each row is a horizontal line with an optional leading gap and a closing stretch, so the
    // widgets keep their own sizes and sit at the left.
    const auto row = [column](std::initializer_list<QWidget *> widgets, int indent = 0) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        if (indent)
            line->addSpacing(indent);
        for (QWidget *w : widgets)
            line->addWidget(w);
        line->addStretch();
        column->addLayout(line);
    };
    row({title}, 105);
    column->addSpacing(4);
    for (qjb::Command *b : {Command16, backupNow, restoreFrom, exportButton, importButton})
        b->setFixedSize(90, 23);
    chooseFolder->setFixedSize(45, 22);
    folderEdit->setMinimumWidth(160);
    keepBox->setFixedSize(60, 20);
    // The width cap makes long notes wrap instead of widening the page.
    for (QLabel *l : {explanation, backupNote, transferNote, laterNote})
        l->setMaximumWidth(kNoteWidthLimit);
    row({Command16});
    column->addWidget(explanation);
    row({backupNow, restoreFrom});
    column->addWidget(backupNote);
    auto *settings = new QGridLayout;
    settings->setHorizontalSpacing(5);
    settings->setVerticalSpacing(6);
    settings->addWidget(folderLabel, 0, 0);
    settings->addWidget(folderEdit, 0, 1);
    settings->addWidget(chooseFolder, 0, 2);
    settings->addWidget(keepLabel, 1, 0);
    settings->addWidget(keepBox, 1, 1, Qt::AlignLeft);
    // Only column 1 stretches, so any extra width goes to the folder field.
    settings->setColumnStretch(1, 1);
    column->addSpacing(2);
    column->addLayout(settings);
    column->addSpacing(2);
    row({exportButton, importButton});
    column->addWidget(transferNote);
    column->addWidget(laterNote);
    column->addStretch();
}

// A non-empty path makes every job use that file and password instead of the open database; an
// empty path switches back to the open one.
void TasksPage::setDatabase(const QString &path, const QString &password)
{
    path_ = path;
    password_ = password;
}

QString TasksPage::databasePath() const
{
    // The file is chosen in this order: the path set by setDatabase, then the path of the open
    // database, then the database file in the program folder.
    return !path_.isEmpty() ? path_ : DAO数据库::已打开() ? DAO数据库::当前路径() : qjb::appDir() + qjb::kDatabaseFile;
}

QString TasksPage::databasePassword() const
{
    return path_.isEmpty() ? qjb::databasePassword() : password_;
}

QString TasksPage::dataDir() const
{
    // The folder of the database file with a trailing slash, for example a/b/cards.db gives a/b/.
    return QFileInfo(databasePath()).absolutePath() + u'/';
}

// Compacts the file with the wait cursor shown. Files of at least progressWindowFrom bytes get a
// modal progress window; smaller ones leave progress default-constructed. Done and Failed both
// emit databaseReopened, since by the comment below the old file is open again on failure.
// ReopenFailed tells the user where the data lies and passes that path on through reopenFailed.
settings::CompactionResult TasksPage::优化数据库()
{
    const QString path = databasePath();
    const QString password = databasePassword();

    Command16->setMousePointer(11);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A long copy shows its progress, and the window keeps repainting meanwhile; the
    // progress window is modal, so no click reaches the closed database.
    std::unique_ptr<qjb::Jdzs> progressWindow;
    settings::CompactionProgress progress;
    if (QFileInfo(path).size() >= progressWindowFrom) {
        progressWindow = std::make_unique<qjb::Jdzs>(window());
        progressWindow->设置(QStringLiteral("优化数据库"), 0, 100, false);
        progressWindow->setWindowModality(Qt::ApplicationModal);
        progressWindow->show();
        // done is a fraction, so 0.42 shows as 42. Events other than user input are handled, which
        // lets the window repaint.
        progress = [w = progressWindow.get()](double done) {
            w->过程(int(done * 100));
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        };
    }
    const settings::CompactionResult r = settings::优化数据库(path, password, progress);
    // The progress window is closed before any message box appears.
    progressWindow.reset();
    QApplication::restoreOverrideCursor();
    Command16->setMousePointer(0);

    switch (r.outcome) {
    case settings::CompactionResult::Done:
        emit databaseReopened();
        qjb::MsgBox(QStringLiteral("优化数据库文件的任务完成"));
        break;
    case settings::CompactionResult::Failed:
        // The failure has been reported; the old file is open again.
        emit databaseReopened();
        break;
    case settings::CompactionResult::ReopenFailed:
        qjb::MsgBox(QStringLiteral("数据库文件无法重新打开，本软件将结束运行。") + qjb::CRLF + qjb::CRLF +
                        QStringLiteral("您的数据保存在：") + qjb::CRLF + QDir::toNativeSeparators(r.dataPath),
                    qjb::vbCritical);
        emit reopenFailed(r.dataPath);
        break;
    }
    return r;
}

// Makes a backup while the caller waits and returns the result without telling the user.
// backingUp_ stays true for the whole copy, so 每日备份 starts nothing meanwhile.
backup::Result TasksPage::backupWithProgress(const QString &caption)
{
    const QString path = databasePath(), password = databasePassword();
    // Its folder and number read here, where the open database is; the copy has a connection of
    // its own, on the worker's thread, while the window repaints.
    const bool open = DAO数据库::已打开() && DAO数据库::当前路径() == path;
    const QString folder = open ? backup::configuredFolder(dataDir()) : backup::defaultFolder(dataDir());
    const int keep = open ? backup::configuredKeep() : backup::kDefaultKeep;
    backingUp_ = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<qjb::Jdzs> progressWindow;
    if (QFileInfo(path).size() >= progressWindowFrom) {
        progressWindow = std::make_unique<qjb::Jdzs>(window());
        progressWindow->设置(caption, 0, 100, false);
        progressWindow->setWindowModality(Qt::ApplicationModal);
        progressWindow->show();
    }
    // done is atomic because backup::make reports progress on the worker's thread while the second
    // lambda reads it on this one.
    std::atomic<double> done{0};
    backup::Result r;
    // r and done are captured by reference and r is returned right after, so the work must be
    // finished when runWaiting returns.
    backups_.runWaiting(
        [&] { r = backup::make(path, password, folder, keep, [&done](double d) { done = d; }); },
        [&] {
            if (progressWindow)
                progressWindow->过程(int(done * 100));
        });
    progressWindow.reset();
    QApplication::restoreOverrideCursor();
    backingUp_ = false;
    return r;
}

// Starts a backup and returns at once. While a copy is running, a quiet request returns silently
// and any other request tells the user that a copy is already under way.
void TasksPage::开始备份(bool quiet)
{
    if (backups_.running()) {
        if (!quiet)
            qjb::MsgBox(QStringLiteral("数据备份正在进行，完成后会告诉您。"), qjb::vbInformation);
        return;
    }
    const QString path = databasePath();
    const bool open = DAO数据库::已打开() && DAO数据库::当前路径() == path;
    // Its folder and number read here, where the open database is; the copy has a connection
    // of its own.
    quietBackup_ = quiet;
    backups_.start(path, databasePassword(), open ? backup::configuredFolder(dataDir()) : backup::defaultFolder(dataDir()),
                   open ? backup::configuredKeep() : backup::kDefaultKeep);
}

bool TasksPage::backupRunning() const
{
    return backups_.running();
}

// Waits for a copy under way and reports it with its own quiet flag and backupFinished, as the
// finished handler would have done. It then makes its own copy; that result is returned and told
// to the user, but backupFinished is not emitted for it.
backup::Result TasksPage::备份(bool quiet)
{
    // One copy at a time: the one under way first, told as it would have been.
    if (const std::optional<backup::Result> before = backups_.wait()) {
        tell(*before, quietBackup_);
        emit backupFinished(*before);
    }
    const backup::Result r = backupWithProgress(QStringLiteral("数据备份"));
    tell(r, quiet);
    return r;
}

// A failure is always shown, even when quiet; a success is shown only when not quiet.
void TasksPage::tell(const backup::Result &r, bool quiet)
{
    if (!r.ok)
        qjb::MsgBox(QStringLiteral("数据备份没有成功，也没有留下不完整的备份文件。") + qjb::CRLF + qjb::CRLF + r.error,
                    qjb::vbExclamation);
    else if (!quiet)
        qjb::MsgBox(QStringLiteral("数据备份完成：") + qjb::CRLF + QDir::toNativeSeparators(r.path));
}

// A negative changesBeforeClosing means the count is not known, so it is read from
// backup::changesSinceOpen(). A copy is made when there were changes or when the folder holds no
// backup of this database yet; for example, 0 changes with three listed backups makes no copy.
void TasksPage::关闭时备份(long long changesBeforeClosing)
{
    // The window closes once a backup under way is in place (or has failed, which is told).
    if (const std::optional<backup::Result> before = backups_.wait()) {
        // The copy that was waited for is told quietly, so only its failure is shown.
        tell(*before, true);
        emit backupFinished(*before);
    }
    if (!DAO数据库::已打开())
        return;
    const QString folder = backup::configuredFolder(dataDir());
    const long long changes = changesBeforeClosing >= 0 ? changesBeforeClosing : backup::changesSinceOpen();
    if (changes > 0 || backup::list(folder, DAO数据库::当前路径()).isEmpty())
        备份(true);
}

// Runs every minute. It returns at once during a waiting backup (backingUp_), while the worker is
// busy, or when no database is open. The folder check is passed to daily_.due as a function, so
// that check is made only if due calls it.
void TasksPage::每日备份()
{
    if (backingUp_ || backups_.running() || !DAO数据库::已打开())
        return;
    const QString path = DAO数据库::当前路径();
    const QDate today = dao::nowLocal().date();
    if (daily_.due(backup::changesSinceOpen(), today,
                   [&] { return backup::backedUpOn(backup::configuredFolder(dataDir()), path, today); }))
        开始备份(true);
}

// Order: permission check, list of backups, choice, the optional beforeRestore veto, close,
// restore on the worker, keyring cleared on success, reopen, report. The database is opened again
// whether or not the restore succeeded.
void TasksPage::从备份恢复()
{
    if (!qjb::mayChangeData())
        return;
    const QString path = databasePath(), password = databasePassword();
    const bool open = DAO数据库::已打开();
    const QString folder = open ? backup::configuredFolder(dataDir()) : backup::defaultFolder(dataDir());
    const int keep = open ? backup::configuredKeep() : backup::kDefaultKeep;
    const QList<backup::Entry> entries = backup::list(folder, path, &password);
    // An empty list means nothing is closed and the user is shown the folder that was searched.
    if (entries.isEmpty()) {
        qjb::MsgBox(QStringLiteral("备份文件夹里还没有备份：") + qjb::CRLF + QDir::toNativeSeparators(folder),
                    qjb::vbInformation);
        return;
    }
    BackupListDialog chooser(entries, window());
    chooser.exec();
    const int at = chooser.chosen();
    // A negative choice means cancelled; a beforeRestore that is set and returns false also stops
    // the restore while the database is still open.
    if (at < 0 || (beforeRestore && !beforeRestore()))
        return;

    // The restore with its safety backup runs on the worker's thread (after a backup under way)
    // while the window repaints.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The connection is closed before the restore works on the file itself.
    DAO数据库::关闭数据库();
    backup::RestoreResult r;
    backups_.runWaiting([&] { r = backup::restore(entries[at].path, path, password, folder, keep); });
    // The locks of the restored file are opened anew, with its own passwords.
    if (r.ok)
        store::Keyring::instance().clear();
    // A return value of 0 from 打开数据库 counts as reopened.
    const bool reopened = DAO数据库::打开数据库(path, password) == 0;
    QApplication::restoreOverrideCursor();
    if (!reopened) {
        qjb::MsgBox(QStringLiteral("数据库文件无法重新打开，本软件将结束运行。") + qjb::CRLF + qjb::CRLF +
                        QStringLiteral("您的数据保存在：") + qjb::CRLF + QDir::toNativeSeparators(path) +
                        (r.safetyBackup.isEmpty() ? QString() : qjb::CRLF + QDir::toNativeSeparators(r.safetyBackup)),
                    qjb::vbCritical);
        emit reopenFailed(path);
        return;
    }
    // The signal carries whether the restore took place. The folder and count are then read again
    // from the file now open.
    emit databaseReopened(r.ok);
    showBackupSettings();
    if (!r.ok) {
        qjb::MsgBox(QStringLiteral("没有恢复，当前的数据库保持原样。") + qjb::CRLF + qjb::CRLF + r.error,
                    qjb::vbExclamation);
        return;
    }
    qjb::MsgBox(
        QStringLiteral("已恢复为 %1 的备份。").arg(entries[at].when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) +
        qjb::CRLF + QStringLiteral("恢复前的数据已备份为：") + qjb::CRLF + QDir::toNativeSeparators(r.safetyBackup));
}

// The backup settings are read again each time the page is shown.
void TasksPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    showBackupSettings();
}

// With no database open, the fields keep what they last showed. For data that is read-only, the
// controls are disabled. The signal blockers stop setValue from storing the values just read.
void TasksPage::showBackupSettings()
{
    if (!DAO数据库::已打开())
        return;
    // Data opened for reading only keeps its settings as they are.
    folderEdit->setEnabled(!qjb::readOnlyData());
    chooseFolder->setEnabled(!qjb::readOnlyData());
    keepBox->setEnabled(!qjb::readOnlyData());
    const QSignalBlocker a(folderEdit), b(keepBox);
    folderEdit->setText(QDir::toNativeSeparators(backup::configuredFolder(dataDir())));
    keepBox->setValue(backup::configuredKeep());
}

void TasksPage::storeBackupSettings()
{
    if (!DAO数据库::已打开())
        return;
    // A typed folder is stored as the empty choice when it is empty or cleans to the default
    // folder, so that the data folder's own backup folder moves with the data.
    QString folder = QDir::fromNativeSeparators(folderEdit->text().trimmed());
    // The folder inside the data folder is kept as no choice, so that it moves with the data.
    if (folder.isEmpty() || QDir::cleanPath(folder) == QDir::cleanPath(backup::defaultFolder(dataDir())))
        folder.clear();
    backup::storeSettings(folder, keepBox->value());
}

// Writes the whole database as JSON to file through a separate connection of its own, with the
// wait cursor shown. An EngineError thrown on the way becomes r.error, and the user is told of the
// failure. A success message gives the count of entries and, when any were held back, the count of
// locked folders not written.
transfer::ExportResult TasksPage::输出(const QString &file)
{
    transfer::ExportResult r;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        dao::Database db =
            dao::DBEngine::OpenDatabase(databasePath(), false, true, QStringLiteral(";pwd=") + databasePassword());
        const transfer::WrittenExport w = transfer::exportTo(db, transfer::ExportFormat::Json, file, {});
        db.Close();
        r.ok = w.ok;
        r.error = w.error;
        r.entries = w.entries;
        r.withheld = w.withheld;
    } catch (const dao::EngineError &e) {
        r.error = e.text;
    }
    QApplication::restoreOverrideCursor();
    if (!r.ok) {
        qjb::MsgBox(QStringLiteral("没有输出。") + qjb::CRLF + qjb::CRLF + r.error, qjb::vbExclamation);
        return r;
    }
    QString text =
        QStringLiteral("输出完成：%1 个文件夹和文件，存在").arg(r.entries) + qjb::CRLF + QDir::toNativeSeparators(file);
    if (r.withheld)
        text += qjb::CRLF + qjb::CRLF + QStringLiteral("有 %1 个加锁的文件夹没有输出。").arg(r.withheld);
    if (!r.unopened.isEmpty()) {
        qjb::MsgBox(text + qjb::CRLF + qjb::CRLF + transfer::unopenedMessage(r.unopened), qjb::vbExclamation);
        return r;
    }
    qjb::MsgBox(text);
    return r;
}

// Imports a file or folder into the open database without asking. For read-only data it returns
// the error without a message box. The name is the folder's name, or the file name without its
// last suffix, so cards.backup.json gives cards.backup.
transfer::ImportResult TasksPage::输入(const QString &file)
{
    transfer::FileImportResult r;
    if (!qjb::mayChangeData()) {
        r.error = qjb::readOnlyMessage();
        return r;
    }
    const QFileInfo info(file);
    const QString name = info.isDir() ? info.fileName() : info.completeBaseName();
    if (!DAO数据库::已打开()) {
        r.error = QStringLiteral("没有打开的数据库。");
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        r = transfer::importFile(DAO数据库::db(), file, {0, name, false});
        QApplication::restoreOverrideCursor();
    }
    // This failure message also covers the case with no database open.
    if (!r.ok) {
        qjb::MsgBox(QStringLiteral("没有输入任何内容。") + qjb::CRLF + qjb::CRLF + r.error, qjb::vbExclamation);
        return r;
    }
    // The window lists the folder again, as after a compaction.
    emit databaseReopened();
    qjb::MsgBox(transfer::importedMessage(r, name));
    return r;
}

// The request carries the open connection only when that connection is the file the page works on;
// otherwise it carries just the path and password. openLockedFolder is handed over for the locked
// folders.
transfer::WrittenExport TasksPage::选择输出()
{
    transfer::ExportRequest request;
    if (DAO数据库::已打开() && DAO数据库::当前路径() == databasePath())
        request.db = &DAO数据库::db();
    request.databasePath = databasePath();
    request.password = databasePassword();
    request.name = QFileInfo(databasePath()).completeBaseName();
    request.folder = dataDir();
    request.openFolder = openLockedFolder;
    return transfer::exportAsked(request);
}

// For read-only data it returns the error without a message. With no database open it shows the
// error. currentFolder, when set, supplies the current folder and its name, and a successful
// import makes the window list the folder again.
transfer::FileImportResult TasksPage::选择输入()
{
    transfer::FileImportResult r;
    if (!qjb::mayChangeData()) {
        r.error = qjb::readOnlyMessage();
        return r;
    }
    if (!DAO数据库::已打开()) {
        r.error = QStringLiteral("没有打开的数据库。");
        qjb::MsgBox(r.error, qjb::vbExclamation);
        return r;
    }
    transfer::ImportRequest request;
    if (currentFolder)
        std::tie(request.currentFolder, request.currentName) = currentFolder();
    request.folder = dataDir();
    r = transfer::importAsked(DAO数据库::db(), request);
    if (r.ok)
        emit databaseReopened();
    return r;
}
