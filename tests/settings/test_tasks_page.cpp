#include "controls/command.h"
#include "controls/progress_window.h"
#include "settings/tasks_page.h"
#include "settings_fixture.h"
#include "store/record_ops.h"
#include "widget_test_env.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

// Counts the progress windows that were shown.
class ShownProgressWindows : public QObject {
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

class TasksPageTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        host.resize(340, 280);
        host.setAutoFillBackground(true);
        host.setPalette(QPalette(QColor(232, 240, 248)));
        page = new TasksPage(&host);
        page->setGeometry(0, 0, 330, 270);
        page->setDatabase(path, kTestPassword);
        host.show();
        const int folder = 新建文件夹记录(0, QStringLiteral("文件夹"));
        for (int i = 0; i < 40; ++i)
            新建文件记录(folder, QStringLiteral("卡片%1").arg(i), 2, QStringLiteral("手机:13800000000\r\n").repeated(300));
        DAO数据库::db().Execute(QStringLiteral("DELETE FROM 晴笺簿 WHERE ID % 3 = 0"));
        count = scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt();
    }
    void press() { QTest::mouseClick(page->Command16, Qt::LeftButton, {}, QPoint(30, 10)); }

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
    EXPECT_TRUE(page->laterNote->text().endsWith(QStringLiteral("敬请期待。。。。。")));
    QApplication::processEvents();
    EXPECT_TRUE(host.grab().save(qjb::test::screenshotDir() + QStringLiteral("/tasks_page.png")));
}
