// Start-up and shutdown steps on files and the database, without a window.
#include "mainwin/startup_steps.h"

#include "platform/paths.h"
#include "recording_ui.h"
#include "engine/dao_database.h"
#include "store/record_ops.h"
#include "store/template_db.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qjb;

namespace {

// The same password creates the template in SetUp and opens the copied database in open(), so the
// two uses must stay identical.
const QString kPassword = QStringLiteral("q]舟7桦岭雁R花草树木");

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a fresh temporary folder holding only a newly created template. app ends in a
// slash so file names can be appended to it directly.
class StartupSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        app = dir.path() + u'/';
        ASSERT_TRUE(store::createTemplate(app + QStringLiteral("原始数据.TX5"), kPassword));
    }
    // The database connection is static and shared by all tests, so it is closed after each one
    // before the temporary folder goes away.
    void TearDown() override { DAO数据库::关闭数据库(); }
    void open()
    {
        // 复制模板 returns false when the database already exists, so the existence check lets open()
        // proceed either way; what matters is that the file is there before it is opened.
        ASSERT_TRUE(复制模板(app) || QFile::exists(app + QStringLiteral("通讯数据.TX5")));
        // Opening reports success as 0.
        ASSERT_EQ(DAO数据库::打开数据库(app + QStringLiteral("通讯数据.TX5"), kPassword), 0);
    }
    QTemporaryDir dir;
    QString app;
    test::RecordingUi ui;
};

} // namespace

TEST(WindowTitle, NamesTheVersion)
{
    EXPECT_EQ(windowTitle(), QStringLiteral("璇舸_晴笺簿   5.0.387 版"));
}

TEST(WindowTitle, SaysWhenTheDataIsOnlyRead)
{
    // The read-only flag is global state, so it is switched off again right after the title is
    // read; otherwise it would leak into later tests. The last check proves that switching it off
    // brings back the plain title.
    setReadOnlyData(true);
    const QString title = windowTitle();
    setReadOnlyData(false);
    EXPECT_EQ(title, QStringLiteral("璇舸_晴笺簿   5.0.387 版  (只读)"));
    EXPECT_EQ(windowTitle(), QStringLiteral("璇舸_晴笺簿   5.0.387 版"));
}

TEST_F(StartupSteps, FirstRunCopiesTheTemplateOnceAndLeavesItUnchanged)
{
    const QByteArray before = bytesOf(app + QStringLiteral("原始数据.TX5"));
    EXPECT_TRUE(复制模板(app));
    EXPECT_EQ(bytesOf(app + QStringLiteral("通讯数据.TX5")), before);
    // A database that is there already is never overwritten.
    QFile f(app + QStringLiteral("通讯数据.TX5"));
    // One extra byte makes the existing database differ from the template. A second copy would
    // therefore show up as the contents falling back to `before`.
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("x");
    f.close();
    EXPECT_FALSE(复制模板(app));
    EXPECT_EQ(bytesOf(app + QStringLiteral("通讯数据.TX5")), before + "x");
    EXPECT_EQ(bytesOf(app + QStringLiteral("原始数据.TX5")), before);
}

TEST_F(StartupSteps, NoTemplateNoCopy)
{
    // Without a template nothing is copied, and no empty database is left behind either.
    QFile::remove(app + QStringLiteral("原始数据.TX5"));
    EXPECT_FALSE(复制模板(app));
    EXPECT_FALSE(QFile::exists(app + QStringLiteral("通讯数据.TX5")));
}

TEST_F(StartupSteps, SettingsAsStartUpAppliesThem)
{
    open();
    struct Case {
        const char *w, *h, *style, *top;
        int wantW, wantH, wantStyle;
        bool wantTop;
    };
    // Each row shows a refusal falling back to 0 or false. A width of 3000 or a height of 1999
    // comes back as 0, while 4000 and 2000 are kept. Styles 1 and 2 are kept, while 3, 5 and -1
    // give 0. Any nonzero number, such as 1 or -3, means on top, while "0" and "x" mean not. Width
    // and height are judged separately: an overflowing width of 99999999999 gives 0, but a height
    // of 3000 next to it is kept.
    const Case cases[] = {
        {"3000", "1999", "5", "0", 0, 0, 0, false},
        {"4000", "2000", "2", "1", 4000, 2000, 2, true},
        {"9000", "6000", "1", "-3", 9000, 6000, 1, true},
        {"abc", "", "-1", "x", 0, 0, 0, false},
        {"99999999999", "3000", "3", "0", 0, 3000, 0, false},
    };
    for (const Case &c : cases) {
        写设置(QStringLiteral("窗口w"), QString::fromLatin1(c.w));
        写设置(QStringLiteral("窗口h"), QString::fromLatin1(c.h));
        写设置(QStringLiteral("样式"), QString::fromLatin1(c.style));
        写设置(QStringLiteral("最前面"), QString::fromLatin1(c.top));
        const 窗口设置 s = 读窗口设置();
        EXPECT_EQ(s.宽, c.wantW) << c.w;
        EXPECT_EQ(s.高, c.wantH) << c.h;
        EXPECT_EQ(s.样式, c.wantStyle) << c.style;
        EXPECT_EQ(s.最前面, c.wantTop) << c.top;
    }
    写设置(QStringLiteral("标题色"), QStringLiteral("255"));
    EXPECT_EQ(读窗口设置().标题色, 255);
}

TEST_F(StartupSteps, ClosingRemovesDeletedRowsAndStoresTheWindow)
{
    open();
    const int kept = 新建文件记录(0, QStringLiteral("留下"), 2, QStringLiteral("a"));
    const int gone = 新建文件记录(0, QStringLiteral("删掉"), 2, QStringLiteral("b"));
    ASSERT_GT(kept, 0);
    // Only the 删除 flag is set, directly in SQL, so the close step alone decides whether the row
    // disappears.
    DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID=?"), {gone});
    // On success, closing purges the flagged rows and stores the given width, height and style as
    // settings.
    EXPECT_TRUE(关闭时存储(6000, 4500, 2));
    auto count = [](int id) {
        return DAO数据库::db().OpenRecordset(QStringLiteral("select ID from 晴笺簿 where ID=?"), {id}).RecordCount();
    };
    EXPECT_EQ(count(kept), 1);
    EXPECT_EQ(count(gone), 0);
    // Stored values are trimmed before comparing, so padding around the number is not part of the
    // check.
    EXPECT_EQ(读设置(QStringLiteral("窗口w")).trimmed(), QStringLiteral("6000"));
    EXPECT_EQ(读设置(QStringLiteral("窗口h")).trimmed(), QStringLiteral("4500"));
    EXPECT_EQ(读设置(QStringLiteral("样式")).trimmed(), QStringLiteral("2"));
    EXPECT_TRUE(ui.messages.empty());
}

// Closing over a database that can no longer be written: no message about deleted entries when
// none were deleted, one message at most, none when the caller has told already.
TEST_F(StartupSteps, ClosingOverAnUnwritableDatabaseSaysOneThingAtMost)
{
    open();
    const QString file = app + QStringLiteral("通讯数据.TX5");
    const QString away = app + QStringLiteral("away.TX5");
    struct Case {
        const char *what;
        bool flagged;
        bool quiet;
        int messages;
        const char *said;
    } cases[] = {
        {"nothing deleted", false, false, 1, "窗口设置未能保存"},
        {"entries deleted", true, false, 1, "删除的记录未能彻底清除"},
        {"told already", true, true, 0, ""},
    };
    for (const Case &c : cases) {
        const int id = 新建文件记录(0, QStringLiteral("卡"), 2, QStringLiteral("a"));
        ASSERT_GT(id, 0);
        if (c.flagged)
            DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID=?"), {id});
        // Moving the file away while it is open makes the close fail. It is moved back at the end
        // of each row so the next row starts from a working database.
        ASSERT_TRUE(QFile::rename(file, away));
        ui.clear();
        // The fourth argument marks that the caller has already told the user, which must silence
        // the close entirely.
        EXPECT_FALSE(关闭时存储(6000, 4500, 2, c.quiet)) << c.what;
        ASSERT_EQ(int(ui.messages.size()), c.messages) << c.what;
        if (c.messages) {
            EXPECT_TRUE(ui.messages[0].text.contains(QString::fromUtf8(c.said))) << ui.messages[0].text.toStdString();
            // Rows from earlier passes stay in the table unflagged, so this check also shows that
            // their presence alone never triggers the purge message.
            EXPECT_FALSE(!c.flagged && ui.messages[0].text.contains(QStringLiteral("彻底清除"))) << c.what;
        }
        ASSERT_TRUE(QFile::rename(away, file));
    }
}

namespace {

// Worked from the cases: a screen 1040 high gives a height of 520 and a width of 520 × 362 / 220 ≈
// 856. An 800 × 600 screen would give a height of 300, which is raised to the floor of 625 × 380.
// A 300 × 200 screen caps the width at 300, and the height follows as 300 × 220 / 362 ≈ 182.
TEST(FirstStartGeometry, HalfTheScreensHeightInTheDesignsProportionCentred)
{
    const QSize design(kDesignWidth, kDesignHeight); // 362 x 220
    const struct {
        QRect available;
        QSize size;
        const char *what;
    } cases[] = {
        {QRect(0, 0, 1920, 1040), QSize(856, 520), "a common screen: half its height"},
        {QRect(0, 0, 800, 600), QSize(625, 380), "a small screen: never below the readable size"},
        {QRect(1920, 0, 2560, 1400), QSize(1152, 700), "a second screen to the right"},
        {QRect(0, 0, 1024, 300), QSize(625, 300), "a screen lower than the readable size: cut to it"},
        {QRect(0, 0, 300, 200), QSize(300, 182), "never above the screen, still in proportion"},
        {QRect(0, 0, 1000, 100), QSize(625, 100), "a screen lower than the design: cut to it"},
    };
    for (const auto &c : cases) {
        const QRect g = firstStartGeometry(design, c.available);
        EXPECT_EQ(g.size(), c.size) << c.what;
        EXPECT_TRUE(c.available.contains(g)) << c.what;
        // The centre may be off by one pixel, which allows for rounding when the spare space is
        // odd.
        EXPECT_LE(std::abs(g.center().x() - c.available.center().x()), 1) << c.what;
        EXPECT_LE(std::abs(g.center().y() - c.available.center().y()), 1) << c.what;
    }
}

// A frame that fits stays where it is; one reaching past an edge moves inside; one larger than the
// screen shrinks to it.
TEST(PlaceOnScreen, ShrinksAndMovesAFrameOntoTheAvailableArea)
{
    const QRect available(0, 30, 800, 570); // a panel along the top
    const struct {
        QRect frame, placed;
        const char *what;
    } cases[] = {
        {QRect(100, 100, 600, 400), QRect(100, 100, 600, 400), "fits: stays"},
        {QRect(500, 300, 600, 400), QRect(200, 200, 600, 400), "past the right and bottom: moved in"},
        {QRect(-50, 0, 600, 400), QRect(0, 30, 600, 400), "past the left and under the panel: moved in"},
        {QRect(300, 200, 1646, 1000), QRect(0, 30, 800, 570), "larger than the screen: shrunk to it"},
        {QRect(100, 100, 900, 300), QRect(0, 100, 800, 300), "wider only: narrower, height kept"},
    };
    // As an example, the frame (500, 300, 600 × 400) ends at x 1100 and y 700. It is moved to x =
    // 800 − 600 = 200 and y = 600 − 400 = 200 while keeping its size.
    for (const auto &c : cases)
        EXPECT_EQ(placeOnScreen(c.frame, available), c.placed) << c.what;
    // Beside a second screen to the left: its own coordinates.
    EXPECT_EQ(placeOnScreen(QRect(-1000, 0, 500, 400), QRect(-1280, 0, 1280, 1024)), QRect(-1000, 0, 500, 400));
}

} // namespace
