#include "controls/command.h"
#include "controls/progress_window.h"
#include "platform/paths.h"
#include "settings/backup_list_dialog.h"
#include "settings/tasks_page.h"
#include "settings_fixture.h"
#include "store/backup.h"
#include "crypto/folder_lock.h"
#include "store/record_ops.h"
#include "widget_test_env.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>

// Counts the progress windows that were shown.
class ShownProgressWindows : public QObject
{
  public:
    ShownProgressWindows() { qApp->installEventFilter(this); }
    ~ShownProgressWindows() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && qobject_cast<qjb::Jdzs *>(o))
            ++count;
        return false;
    }
    int count = 0;
};

class TasksPageTest : public SettingsTest
{
  protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        host.resize(340, 500);
        host.setAutoFillBackground(true);
        host.setPalette(QPalette(QColor(232, 240, 248)));
        page = new TasksPage(&host);
        page->setGeometry(0, 0, 330, 490);
        page->setDatabase(path, kTestPassword);
        host.show();
        const int folder = 新建文件夹记录(0, QStringLiteral("文件夹"));
        for (int i = 0; i < 40; ++i)
            新建文件记录(folder, QStringLiteral("卡片%1").arg(i), 2,
                         QStringLiteral("手机:13800000000\r\n").repeated(300));
        DAO数据库::db().Execute(QStringLiteral("DELETE FROM 晴笺簿 WHERE ID % 3 = 0"));
        count = scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt();
    }
    void press() { QTest::mouseClick(page->Command16, Qt::LeftButton, {}, QPoint(30, 10)); }
    void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, 10)); }
    QString folder() { return dir.filePath(backup::kFolderName); }
    QList<backup::Entry> backups() { return backup::list(folder(), path); }
    // Answers the list of backups when it shows: the row to restore, or -1 to cancel.
    void answerList(int row, QStringList *rows = nullptr, const QString &shot = QString())
    {
        QTimer::singleShot(0, [=] {
            auto *d = qobject_cast<BackupListDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            for (int i = 0; rows && i < d->list->count(); ++i)
                rows->append(d->list->item(i)->text());
            if (!shot.isEmpty())
                d->grab().save(qjb::test::screenshotDir() + shot);
            if (row < 0) {
                d->cancelButton->click();
                return;
            }
            d->list->setCurrentRow(row);
            d->restoreButton->click();
        });
    }

    QWidget host;
    TasksPage *page = nullptr;
    int count = 0;
};

TEST_F(TasksPageTest, CompactsAndSaysItIsDone)
{
    QSignalSpy reopened(page, &TasksPage::databaseReopened);
    const qint64 before = QFileInfo(path).size();
    page->progressWindowFrom = 0; // the progress window shows even for this small file
    ShownProgressWindows shown;
    press();
    EXPECT_EQ(shown.count, 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("优化数据库文件的任务完成"));
    EXPECT_EQ(ui.messages[0].flags, qjb::vbOKOnly);
    EXPECT_EQ(reopened.count(), 1);
    EXPECT_LT(QFileInfo(path).size(), before);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(), count);
    EXPECT_EQ(page->Command16->MousePointer(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TasksPageTest, AFailureIsReportedWithoutTheCompletionBox)
{
    QSignalSpy reopened(page, &TasksPage::databaseReopened);
    QSignalSpy lost(page, &TasksPage::reopenFailed);
    ShownProgressWindows shown;
    {
        FileSizeLimit full(64 * 1024);
        press();
    }
    EXPECT_EQ(shown.count, 0); // a small file is done before a window could show anything
    EXPECT_TRUE(ui.messages.empty());
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0].description, QStringLiteral("压缩或备份数据库:") + path);
    EXPECT_EQ(reopened.count(), 1);
    EXPECT_EQ(lost.count(), 0);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(), count);
}

TEST_F(TasksPageTest, NoDatabaseAfterwardsTellsTheWindowWhereTheDataIs)
{
    QSignalSpy lost(page, &TasksPage::reopenFailed);
    // Compaction keeps an open database open; only one it has to open itself can fail to open.
    DAO数据库::关闭数据库();
    page->setDatabase(path, QStringLiteral("wrong"));
    press();
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost[0][0].toString(), path);
    // The user learns where the data is before the window ends; no completion box.
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().flags, qjb::vbCritical);
    EXPECT_TRUE(ui.messages.back().text.endsWith(path)) << ui.messages.back().text.toStdString();
    for (const auto &m : ui.messages)
        EXPECT_NE(m.text, QStringLiteral("优化数据库文件的任务完成"));
}

TEST_F(TasksPageTest, TextsAndScreenshot)
{
    EXPECT_EQ(page->title->text(), QStringLiteral("任务操作"));
    EXPECT_EQ(page->Command16->Caption(), QStringLiteral("优化数据库"));
    EXPECT_TRUE(page->explanation->text().startsWith(QStringLiteral("↑使用本软件一段后")));
    // Nothing the page names is "not done" any more; printing lives in the modify menu.
    EXPECT_TRUE(page->laterNote->text().startsWith(QStringLiteral("打印：")));
    EXPECT_FALSE(page->laterNote->text().contains(QStringLiteral("没做")));
    EXPECT_EQ(page->backupNow->Caption(), QStringLiteral("立即备份"));
    EXPECT_EQ(page->restoreFrom->Caption(), QStringLiteral("从备份恢复"));
    EXPECT_TRUE(page->backupNote->text().startsWith(QStringLiteral("↑把数据库复制一份")));
    EXPECT_EQ(page->folderEdit->text(), QDir::toNativeSeparators(folder()));
    EXPECT_EQ(page->keepBox->value(), 10);
    EXPECT_EQ(page->exportButton->Caption(), QStringLiteral("输出"));
    EXPECT_EQ(page->importButton->Caption(), QStringLiteral("输入"));
    EXPECT_TRUE(page->transferNote->text().startsWith(QStringLiteral("↑输出：")));
    // Every note shows whole in its place, above the next one.
    for (QLabel *note : {page->explanation, page->backupNote, page->transferNote, page->laterNote})
        EXPECT_LE(note->heightForWidth(note->width()), note->height()) << note->text().toStdString();
    QApplication::processEvents();
    EXPECT_TRUE(host.grab().save(qjb::test::screenshotDir() + QStringLiteral("/tasks_page.png")));
    // As a screen at twice the pixel density shows it.
    QImage sharp(host.size() * 2, QImage::Format_ARGB32_Premultiplied);
    sharp.setDevicePixelRatio(2);
    sharp.fill(Qt::white);
    host.render(&sharp);
    EXPECT_TRUE(sharp.save(qjb::test::screenshotDir() + QStringLiteral("/tasks_page_2x.png")));
}

// The button's backup is made on a thread of its own: the page goes on meanwhile, with no modal
// window and no wait cursor, and the outcome is told once the checked copy is in place.
TEST_F(TasksPageTest, BackupNowMakesACheckedCopyAndSaysWhere)
{
    page->progressWindowFrom = 0;
    ShownProgressWindows shown;
    QSignalSpy done(page, &TasksPage::backupFinished);
    click(page->backupNow);
    EXPECT_TRUE(page->backupRunning());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The event loop turns meanwhile: a timer set now fires before the outcome is told.
    bool turned = false;
    QTimer::singleShot(0, page, [&] { turned = true; });
    ASSERT_TRUE(done.wait(20000));
    EXPECT_TRUE(turned);
    EXPECT_EQ(shown.count, 0);
    const QList<backup::Entry> made = backups();
    ASSERT_EQ(made.size(), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text,
              QStringLiteral("数据备份完成：") + qjb::CRLF + QDir::toNativeSeparators(made[0].path));
    EXPECT_EQ(done.takeFirst().at(0).value<backup::Result>().path, made[0].path);
    EXPECT_EQ(backup::check(made[0].path, kTestPassword), QString());
    EXPECT_FALSE(page->backupRunning());
}

// Closing while a backup is under way waits for it: afterwards there is one complete, checked
// backup and no part file, whichever way the window goes (its closing step, or the page gone).
TEST_F(TasksPageTest, ClosingDuringABackupWaitsForIt)
{
    for (const bool viaClosingStep : {true, false}) {
        SCOPED_TRACE(viaClosingStep ? "closing step" : "page destroyed");
        QDir(folder()).removeRecursively();
        ui.clear();
        page->开始备份(true);
        ASSERT_TRUE(page->backupRunning());
        if (viaClosingStep) {
            QSignalSpy done(page, &TasksPage::backupFinished);
            page->关闭时备份(0);
            EXPECT_EQ(done.size(), 1);
            EXPECT_FALSE(page->backupRunning());
        } else {
            delete page;
            page = nullptr;
        }
        const QList<backup::Entry> made = backups();
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(backup::check(made[0].path, kTestPassword), QString());
        EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1)
            << QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System).join(u' ').toStdString();
        EXPECT_TRUE(ui.messages.empty());
    }
}

// The backup at close and a restore with its safety backup run off the window's thread: the
// window's timers (its repaints) go on meanwhile, also without the progress window.
TEST_F(TasksPageTest, TheBackupAtCloseAndARestoreLetTheWindowGoOn)
{
    ASSERT_GT(page->progressWindowFrom, QFileInfo(path).size());
    ASSERT_TRUE(page->备份(true).ok);
    const struct {
        const char *name;
        std::function<void()> run;
    } cases[] = {
        {"close", [&] { page->关闭时备份(1); }},
        {"restore",
         [&] {
             answerList(0);
             click(page->restoreFrom);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int ticksWhileRunning = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileRunning += page->backupRunning() ? 1 : 0; });
        ticker.start(1);
        c.run();
        ticker.stop();
        EXPECT_GT(ticksWhileRunning, 0);
        EXPECT_FALSE(page->backupRunning());
        ASSERT_TRUE(DAO数据库::已打开());
    }
    EXPECT_EQ(backups().size(), 3) << "the first, at close, before the restore";
}

TEST_F(TasksPageTest, TheSettingsAreTakenFromTheFieldsAndAFailureIsToldOnce)
{
    // A folder under a regular file cannot be made.
    QFile blocker(dir.filePath(QStringLiteral("普通文件")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString bad = blocker.fileName() + QStringLiteral("/备份");
    page->folderEdit->setFocus();
    page->folderEdit->setText(bad); // typed text the key simulation cannot spell
    QTest::keyClick(page->folderEdit, Qt::Key_Return);
    page->keepBox->setValue(3);
    EXPECT_EQ(读设置(backup::kFolderSetting), bad);
    EXPECT_EQ(读设置(backup::kKeepSetting), QStringLiteral("3"));

    QSignalSpy done(page, &TasksPage::backupFinished);
    click(page->backupNow);
    ASSERT_TRUE(done.wait(20000));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].flags, qjb::vbExclamation);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("数据备份没有成功")))
        << ui.messages[0].text.toStdString();

    // The daily backup tries once a day and tells its failure once.
    ui.clear();
    page->每日备份();
    ASSERT_TRUE(done.wait(20000));
    page->每日备份();
    EXPECT_FALSE(page->backupRunning());
    EXPECT_EQ(ui.messages.size(), 1u);

    // Back in the data folder, which is stored as no choice; only the last 3 are kept.
    page->folderEdit->setText(QDir::toNativeSeparators(folder()));
    emit page->folderEdit->editingFinished();
    EXPECT_EQ(读设置(backup::kFolderSetting).trimmed(), QString());
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(page->备份(true).ok);
    EXPECT_EQ(backups().size(), 3);
}

TEST_F(TasksPageTest, RestoreThroughTheListOfBackups)
{
    ASSERT_TRUE(page->备份(true).ok);
    const int before = count;
    const int cards = scalar(QStringLiteral("select count(*) from 晴笺簿 where 图标>=2 and 删除=False")).toInt();
    新建文件记录(0, QStringLiteral("后来的"), 2, QStringLiteral("电话:1"));
    QSignalSpy reopened(page, &TasksPage::databaseReopened);

    // Cancelled: nothing changes.
    answerList(-1);
    click(page->restoreFrom);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(), before + 1);
    EXPECT_EQ(reopened.count(), 0);
    EXPECT_EQ(backups().size(), 1);

    QStringList rows;
    answerList(0, &rows, QStringLiteral("/tasks_restore_list.png"));
    click(page->restoreFrom);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("文件夹 1 个，文件 %1 个").arg(cards))) << rows[0].toStdString();
    EXPECT_EQ(reopened.count(), 1);
    ASSERT_TRUE(DAO数据库::已打开());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(), before);
    // The replaced state is a backup of its own.
    const QList<backup::Entry> all = backup::list(folder(), path, &kTestPassword);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].cards, cards + 1);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_TRUE(ui.messages.back().text.startsWith(QStringLiteral("已恢复为")))
        << ui.messages.back().text.toStdString();
}

TEST_F(TasksPageTest, AFailedRestoreSaysTheDatabaseIsAsItWas)
{
    ASSERT_TRUE(page->备份(true).ok);
    const QString chosen = backups().value(0).path;
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(4096);
    f.write(QByteArray(8192, '\x5A'));
    f.close();
    DAO数据库::关闭数据库();
    QFile db(path);
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    const QByteArray before = db.readAll();
    db.close();
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);

    answerList(0);
    click(page->restoreFrom);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().flags, qjb::vbExclamation);
    EXPECT_TRUE(ui.messages.back().text.startsWith(QStringLiteral("没有恢复，当前的数据库保持原样。")));
    ASSERT_TRUE(DAO数据库::已打开());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(), count);
    DAO数据库::关闭数据库();
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    EXPECT_EQ(db.readAll(), before);
}

TEST_F(TasksPageTest, AtCloseOnlyAfterAChangeOrWhenThereIsNone)
{
    page->关闭时备份(); // the fixture wrote cards
    EXPECT_EQ(backups().size(), 1);
    DAO数据库::关闭数据库();
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    page->关闭时备份(); // nothing changed since
    EXPECT_EQ(backups().size(), 1);
    新建文件记录(0, QStringLiteral("新的"), 2, QStringLiteral("电话:2"));
    page->关闭时备份();
    EXPECT_EQ(backups().size(), 2);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(TasksPageTest, ExportAndImportThroughTheButtons)
{
    const int locked = 新建文件夹记录(0, QStringLiteral("私密"));
    更新文件(locked, QString(), 1, 文件夹密码散列(QStringLiteral("芝麻")));
    新建文件记录(locked, QStringLiteral("秘密卡"), 2, QStringLiteral("不该出现"));
    const int live = scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt();
    const QString file = dir.filePath(QStringLiteral("导出的树.jsonl"));

    // The window would ask the password; here it is not given.
    QList<int> askedFor;
    page->openLockedFolder = [&](int id) {
        askedFor << id;
        return false;
    };
    ui.choiceAnswers = {0}; // JSON
    ui.fileAnswers = {file};
    click(page->exportButton);
    EXPECT_EQ(askedFor, QList<int>{locked});
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("输出完成：%1 个").arg(live - 2)))
        << ui.messages[0].text.toStdString();
    EXPECT_TRUE(ui.messages[0].text.endsWith(QStringLiteral("有 1 个加锁的文件夹没有输出。")));

    // Into a new folder named after the file, beside the current folder's entries.
    QSignalSpy relist(page, &TasksPage::databaseReopened);
    ui.choiceAnswers = {0, 1};
    ui.fileAnswers = {file};
    click(page->importButton);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text,
              QStringLiteral("输入完成：%1 个文件夹和文件，放在文件夹“导出的树”里。").arg(live - 2));
    EXPECT_EQ(relist.count(), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(), live + 1 + live - 2);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿 where 内容 like '*不该出现*'")).toInt(), 1);

    // A damaged file brings in nothing, not even its folder.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("{not json\n");
    f.close();
    const int before = scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt();
    page->输入(file);
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[2].flags, qjb::vbExclamation);
    EXPECT_TRUE(ui.messages[2].text.contains(QStringLiteral("行"))) << ui.messages[2].text.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(), before);

    // Contacts from a phone go into a folder named after their file.
    const QString vcf = dir.filePath(QStringLiteral("手机通讯录.vcf"));
    QFile v(vcf);
    ASSERT_TRUE(v.open(QIODevice::WriteOnly));
    v.write("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\xE5\xBC\xA0\r\nTEL;TYPE=cell:139\r\nEND:VCARD\r\n");
    v.close();
    ASSERT_TRUE(page->输入(vcf).ok);
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from 晴笺簿 a, 晴笺簿 b where a.目录ID=b.ID and b.名称='手机通讯录' "
                              "and a.名称='张' and a.内容 like '手机:139*'"))
            .toInt(),
        1);
}

TEST_F(TasksPageTest, DataOpenedForReadingOnlyIsNeitherRestoredNorImportedInto)
{
    ASSERT_TRUE(page->备份(true).ok);
    ui.clear();
    const QString file = dir.filePath(QStringLiteral("树.jsonl"));
    ASSERT_TRUE(page->输出(file).ok);
    ui.clear();
    qjb::setReadOnlyData(true);
    struct Writable {
        ~Writable() { qjb::setReadOnlyData(false); }
    } writableAgain;
    page->showBackupSettings();
    EXPECT_FALSE(page->keepBox->isEnabled());
    EXPECT_FALSE(page->folderEdit->isEnabled());

    click(page->restoreFrom); // no list shows: a list would wait here for an answer
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, qjb::readOnlyMessage());
    EXPECT_FALSE(page->输入(file).ok);
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(), count);
    // A backup only reads the database.
    EXPECT_TRUE(page->备份(true).ok);
}

TEST_F(TasksPageTest, ImportGoesIntoTheFolderTheListShows)
{
    const int current = 新建文件夹记录(0, QStringLiteral("客户"));
    page->currentFolder = [&] { return QPair<int, QString>(current, QStringLiteral("客户")); };
    const QString csv = dir.filePath(QStringLiteral("表.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("名称,电话\r\n甲,1\r\n乙,2\r\n");
    f.close();
    ui.choiceAnswers = {2, 0}; // CSV, into the current folder
    ui.fileAnswers = {csv};
    QSignalSpy relist(page, &TasksPage::databaseReopened);
    click(page->importButton);
    ASSERT_EQ(ui.dialogs.size(), 3);
    EXPECT_TRUE(ui.dialogs[2].contains(QStringLiteral("当前文件夹“客户”里"))) << ui.dialogs[2].toStdString();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("输入完成：2 个文件夹和文件，放在文件夹“客户”里。"));
    EXPECT_EQ(relist.count(), 1);
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from 晴笺簿 where 目录ID=? and 内容 like '电话:*'"), {current}).toInt(),
        2);

    // A Markdown folder asks for a folder, not a file; cancelled, nothing changes.
    ui.clear();
    const int before = scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt();
    ui.choiceAnswers = {3};
    click(page->importButton);
    ASSERT_EQ(ui.dialogs.size(), 2);
    EXPECT_TRUE(ui.dialogs[1].startsWith(QStringLiteral("输入哪个文件夹|")));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(), before);

    // One Markdown file is one card.
    const QString md = dir.filePath(QStringLiteral("笔记.md"));
    QFile m(md);
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.write("# \xE4\xB8\x99\n\nline\n");
    m.close();
    ui.choiceAnswers = {4, 0};
    ui.fileAnswers = {md};
    click(page->importButton);
    EXPECT_TRUE(ui.dialogs.last().contains(QStringLiteral("当前文件夹“客户”里")));
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from 晴笺簿 where 目录ID=? and 名称='丙' and 内容='line'"), {current})
            .toInt(),
        1);
}

TEST_F(TasksPageTest, ExportOffersEveryFormatAndOpensTheLockedFoldersGiven)
{
    const int locked = 新建文件夹记录(0, QStringLiteral("私密"));
    更新文件(locked, QString(), 1, 文件夹密码散列(QStringLiteral("芝麻")));
    新建文件记录(locked, QStringLiteral("秘密卡"), 2, QStringLiteral("电话:4321"));
    page->openLockedFolder = [&](int id) { return id == locked; };
    ui.choiceAnswers = {4};
    ui.fileAnswers = {dir.filePath(QStringLiteral("表.csv"))};
    click(page->exportButton);
    ASSERT_EQ(ui.dialogs.size(), 2);
    EXPECT_EQ(ui.dialogs[0].count(u';'), 4) << "five formats offered: " << ui.dialogs[0].toStdString();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_FALSE(ui.messages[0].text.contains(QStringLiteral("加锁"))) << ui.messages[0].text.toStdString();
    QFile f(dir.filePath(QStringLiteral("表.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("4321"));
}

TEST_F(TasksPageTest, ALockedCurrentFolderIsToldBeforeAnythingIsAsked)
{
    const int locked = 新建文件夹记录(0, QStringLiteral("私密"));
    更新文件(locked, QString(), 1, 文件夹密码散列(QStringLiteral("芝麻")));
    page->currentFolder = [&] { return QPair<int, QString>(locked, QStringLiteral("私密")); };
    const int before = scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt();
    click(page->importButton);
    EXPECT_TRUE(ui.dialogs.isEmpty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].flags, qjb::vbExclamation);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("加锁的文件夹里不能直接输入")))
        << ui.messages[0].text.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(), before);
}

// At a narrow page and a wide one, every note of the page has room for all its lines in the font it
// is drawn in, nothing overlaps, and the height the page asks for reaches its last line (the
// window scrolls the page when it is smaller).
TEST_F(TasksPageTest, EveryNoteShowsAllItsLinesAndNothingOverlaps)
{
    for (const int width : {330, 660}) {
        SCOPED_TRACE(width);
        const int height = page->heightForWidth(width);
        ASSERT_GT(height, 0);
        page->resize(width, height);
        page->layout()->activate();
        QList<QWidget *> shown;
        for (QWidget *w : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!w->isHidden())
                shown << w;
        ASSERT_GE(shown.size(), 10);
        for (QWidget *w : shown) {
            SCOPED_TRACE(w->metaObject()->className());
            EXPECT_TRUE(page->rect().contains(w->geometry())) << w->geometry().bottom() << " " << height;
            if (auto *l = qobject_cast<QLabel *>(w)) {
                SCOPED_TRACE(l->text().toStdString());
                EXPECT_LE(l->heightForWidth(l->width()), l->height());
                EXPECT_LE(l->fontMetrics().boundingRect(l->contentsRect(), Qt::TextWordWrap, l->text()).height(),
                          l->height());
            }
            for (QWidget *other : shown)
                if (other != w)
                    EXPECT_FALSE(w->geometry().intersects(other->geometry()));
        }
        page->grab().save(qjb::test::screenshotDir() + QStringLiteral("/tasks_page_%1.png").arg(width));
    }
}
