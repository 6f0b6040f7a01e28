// The main window's start-up, settings, pages, emblem, busy strip and closing.
#include "form1_fixture.h"
#include "image_checks.h"

#include "content/content_area.h"
#include "controls/command.h"
#include "controls/vlist.h"
#include "controls/vscroll.h"
#include "controls/windowlimits.h"
#include "mainwin/busy.h"
#include "mainwin/emblem.h"
#include "mainwin/emblem_cycle.h"
#include "mainwin/modify_menu.h"
#include "mainwin/pages.h"
#include "mainwin/resource_area.h"
#include "mainwin/startup_steps.h"
#include "raw_container.h"
#include "readable_words.h"
#include "settings/settings_page.h"
#include "settings/tasks_page.h"
#include "seal/seal_tree.h"
#include "store/backup.h"
#include "crypto/folder_lock.h"
#include "engine/transaction.h"
#include "engine/search_index.h"
#include "store/record_ops.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

using namespace qjb;

namespace {

// Reads the whole file in one go. A file that cannot be opened yields an empty array, so a missing
// file compares equal to an empty one.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs the query with its bound parameters on the shared database connection and returns how many
// rows came back. The database must be open, so callers use it inside withDatabase or while the
// form runs. With an ID filter the result is 1 when the row exists and 0 when it is gone.
long countRows(const QString &sql, const QVariantList &params = {})
{
    return DAO数据库::db().OpenRecordset(sql, params).RecordCount();
}

} // namespace

TEST_F(Form1Test, FirstRunFromTheTemplateOnly)
{
    // The template's bytes are taken before the form exists, so the comparison after start-up
    // catches any write made to the template while the data file was made from it.
    const QByteArray templ = bytesOf(app + QStringLiteral("原始数据.TX5"));
    // make() builds the form without running start-up, so the loading frame and its two captions
    // can be checked before start() hides them.
    make();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("璇舸_晴笺簿   5.0.387 版"));
    EXPECT_FALSE(form->Frame2->isHidden());
    EXPECT_EQ(form->Frame2Captions[0]->text(), QStringLiteral("欢迎使用璇舸晴笺簿"));
    EXPECT_EQ(form->Frame2Captions[1]->text(), QStringLiteral("加载文件中...."));
    ASSERT_TRUE(start());
    EXPECT_FALSE(endedAtOnce);
    EXPECT_TRUE(form->Frame2->isHidden());
    EXPECT_TRUE(QFileInfo::exists(app + QStringLiteral("通讯数据.TX5")));
    EXPECT_EQ(bytesOf(app + QStringLiteral("原始数据.TX5")), templ) << "the template stays as it was";
    EXPECT_TRUE(DAO数据库::已打开());
    EXPECT_EQ(form->state.CurrentFolderId, 0) << "home with no home entry lists the top level";
    EXPECT_FALSE(form->Picture1->fieldTypes().isEmpty()) << "field types loaded from the template";
    EXPECT_TRUE(form->鼠标滚轮1.isInstalled());
    EXPECT_TRUE(defaultUpdateCheck);
    // The vector must hold exactly the main window, so a second update check, or one made with
    // another parent, fails here.
    EXPECT_EQ(updateCheckWindows, std::vector<QWidget *>{form.get()}) << "checked once, with the main window";
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Form1Test, SettingsAppliedAtStartUp)
{
    // The first four fields are the raw strings written to the settings. The last three are what
    // the form must show after start-up: its size, the list style and whether it stays on top.
    struct Case {
        const char *w, *h, *style, *top;
        QSize size;
        int style_;
        bool topmost;
    };
    // In the second case 9000 by 6000 stored units must read back as 600 by 400 pixels, that is 15
    // units a pixel. The first case's 3000 by 1000 falls back to the first-start geometry of the
    // primary screen.
    const Case cases[] = {
        // Too small to apply: as if nothing were stored, the first start's size for the screen.
        {"3000", "1000", "5", "0",
         firstStartGeometry(QSize(kDesignWidth, kDesignHeight), QGuiApplication::primaryScreen()->availableGeometry())
             .size(),
         0, false},
        {"9000", "6000", "2", "1", QSize(600, 400), 2, true},
    };
    // Each pass writes its settings with the database closed, starts, then closes and resets the
    // form. The assertion that the database is shut keeps the next pass's withDatabase from
    // meeting an open file.
    for (const Case &c : cases) {
        withDatabase([&] {
            写设置(QStringLiteral("窗口w"), QString::fromLatin1(c.w));
            写设置(QStringLiteral("窗口h"), QString::fromLatin1(c.h));
            写设置(QStringLiteral("样式"), QString::fromLatin1(c.style));
            写设置(QStringLiteral("最前面"), QString::fromLatin1(c.top));
        });
        ASSERT_TRUE(start());
        // Both expected heights must exceed the design height. Otherwise a form that ignored the
        // settings and stayed at its design size could still pass.
        ASSERT_GT(c.size.height(), kDesignHeight) << "the test screen is large enough to show the difference";
        // The design height may have grown to the smallest window the limit allows.
        EXPECT_EQ(form->size(), c.size.expandedTo(form->minimumSize())) << c.w;
        EXPECT_EQ(form->resource->listStyle(), c.style_) << c.style;
        // The pin button's checked state and the window's stays-on-top flag must both follow the
        // stored value, so a button that shows pinned on an unpinned window fails.
        EXPECT_EQ(form->resource->Command3[1]->复选值(), c.topmost) << c.top;
        EXPECT_EQ(bool(form->windowFlags() & Qt::WindowStaysOnTopHint), c.topmost) << c.top;
        form->close();
        form.reset();
        ASSERT_FALSE(DAO数据库::已打开());
    }
}

// Nothing stored: a size for the screen, centred; Ctrl+Q closes through the closing steps, which
// store that size for the next start.
TEST_F(Form1Test, FirstStartFitsTheScreenAndCtrlQClosesAsTheCloseBoxDoes)
{
    ASSERT_TRUE(start());
    // The screen the form actually landed on is used, not the primary one, so centring is judged
    // against the right available area.
    const QRect available = form->screen()->availableGeometry();
    const QRect expected = firstStartGeometry(QSize(kDesignWidth, kDesignHeight), available);
    EXPECT_EQ(form->size(), expected.size());
    EXPECT_GT(form->height(), kDesignHeight);
    // A tolerance of one pixel allows for rounding when the free space on the two sides is odd.
    EXPECT_LE(std::abs(form->geometry().center().y() - available.center().y()), 1);
    EXPECT_LE(std::abs(form->geometry().center().x() - available.center().x()), 1);

    // The key click only reaches its shortcut in an active window, so activation is awaited before
    // focusing the list.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->resource->list()->setFocus();
    QTest::keyClick(form->resource->list(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(DAO数据库::已打开()) << "the closing steps ran";
    withDatabase([&] {
        // Settings hold the size in stored units. A 1000-pixel width, for instance, must come back
        // as 1000 * kTwipsPerPixel.
        EXPECT_EQ(读数值设置(QStringLiteral("窗口w")), expected.width() * kTwipsPerPixel);
        EXPECT_EQ(读数值设置(QStringLiteral("窗口h")), expected.height() * kTwipsPerPixel);
    });
    // A second start with the size just stored must give the same size, so storing and reading
    // agree.
    form.reset();
    ASSERT_TRUE(start());
    EXPECT_EQ(form->size(), expected.size()) << "the stored size holds afterwards";
}

// The search index's count, a scan of every record, is checked once the window is shown rather
// than before: an index that does not hold is still made anew then.
TEST_F(Form1Test, AnIndexOutOfCountIsMadeAnewOnceTheWindowIsShown)
{
    withDatabase([&] {
        int last = 0;
        // Only the ID of the last record is kept, because the extra index row reuses it as its
        // rowid.
        for (int i = 0; i < 5; ++i)
            last = 新建文件记录(0, QStringLiteral("名%1").arg(i), 2, QStringLiteral("北京%1").arg(i));
        // One row in it twice: its count no longer agrees, its form still does.
        DAO数据库::db().Execute(
            QStringLiteral("insert into qjb_search(rowid, 名称, 内容) values (%1, 'x', 'y')").arg(last));
        // verifySearchIndex returns an empty string when the index holds, so a non-empty one here
        // proves the setup really broke the count.
        ASSERT_NE(store::verifySearchIndex(DAO数据库::db()), QString());
    });
    ASSERT_TRUE(start());
    // The check runs after the window is shown, not inside start(), so the test waits up to ten
    // seconds for the rebuild to take effect.
    EXPECT_TRUE(QTest::qWaitFor([] { return store::verifySearchIndex(DAO数据库::db()).isEmpty(); }, 10000))
        << store::verifySearchIndex(DAO数据库::db()).toStdString();
}

TEST_F(Form1Test, UpdaterTakingOverEndsTheProgramBeforeAnythingIsTouched)
{
    // An update hook that returns true stands for the updater taking over. Only show() is called,
    // not start(), so the end must come from the form's own start-up path.
    make().更新检查 = [](QWidget *) { return true; };
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return endedAtOnce; }, 5000));
    EXPECT_FALSE(form->started());
    // No data file may be made from the template before the program ends.
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("通讯数据.TX5")));
    EXPECT_FALSE(DAO数据库::已打开());
}

TEST_F(Form1Test, MissingDatabaseAndTemplateEndTheProgramAfterTheMessage)
{
    // With the template removed and no data file, start-up has nothing to open. Exactly one
    // message must be shown, and it must name the missing file.
    QFile::remove(app + QStringLiteral("原始数据.TX5"));
    make().show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return endedAtOnce; }, 5000));
    EXPECT_FALSE(form->started());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages.front().text.contains(QStringLiteral("文件不存在"))) << ui.messages.front().text.toStdString();
}

TEST_F(Form1Test, ClosingRemovesDeletedEntriesForGoodAndStoresTheWindow)
{
    int kept = 0, gone = 0;
    withDatabase([&] {
        kept = 新建文件记录(0, QStringLiteral("留下"), 2, QStringLiteral("a"));
        gone = 新建文件记录(0, QStringLiteral("删掉"), 2, QStringLiteral("b"));
        // The row is only flagged as deleted. Closing, not this update, must remove it for good.
        DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID=?"), {gone});
    });
    // start(500, 300) starts the form at that size, which the closing steps must then store.
    ASSERT_TRUE(start(500, 300));
    EXPECT_EQ(form->resource->list()->ListCount(), 1) << "the deleted entry is not listed";
    // The style is read after the step rather than assumed, so the expectation follows whatever
    // value stepping gives.
    form->resource->stepStyle();
    const int style = form->resource->listStyle();
    form->close();
    EXPECT_FALSE(DAO数据库::已打开());
    EXPECT_FALSE(form->鼠标滚轮1.isInstalled());
    withDatabase([&] {
        // The kept card survives, and the flagged one is purged by the closing steps.
        EXPECT_EQ(countRows(QStringLiteral("select ID from 晴笺簿 where ID=?"), {kept}), 1);
        EXPECT_EQ(countRows(QStringLiteral("select ID from 晴笺簿 where ID=?"), {gone}), 0);
        EXPECT_EQ(读数值设置(QStringLiteral("窗口w")), 500 * kTwipsPerPixel);
        EXPECT_EQ(读数值设置(QStringLiteral("窗口h")), 300 * kTwipsPerPixel);
        EXPECT_EQ(读数值设置(QStringLiteral("样式")), style);
    });
    // The closing step leaves a checked backup of what was stored, in the data folder.
    const QList<backup::Entry> backups = backup::list(app + backup::kFolderName, app + QStringLiteral("通讯数据.TX5"), &kFormPassword);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(backups[0].cards, 1);

    // A run that changes nothing stores the window again, but that makes no backup, so idle
    // runs never rotate the real ones away.
    form.reset();
    // A second start and close that change nothing must leave the backup count at one.
    ASSERT_TRUE(start(500, 300));
    form->close();
    EXPECT_EQ(backup::list(app + backup::kFolderName, app + QStringLiteral("通讯数据.TX5"), &kFormPassword).size(), 1);
}

TEST_F(Form1Test, EndingAtOnceKeepsDeletedEntriesFlagged)
{
    int gone = 0;
    withDatabase([&] {
        gone = 新建文件记录(0, QStringLiteral("删掉"), 2, QStringLiteral("b"));
        DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set 删除=True where ID=?"), {gone});
    });
    // Ending at once through the update hook skips the closing steps. The close that follows must
    // not purge the flagged row either.
    make().更新检查 = [](QWidget *) { return true; };
    form->show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return endedAtOnce; }, 5000));
    form->close();
    withDatabase([&] { EXPECT_EQ(countRows(QStringLiteral("select ID from 晴笺簿 where ID=?"), {gone}), 1); });
}

TEST_F(Form1Test, VersionFourContainerIsUpgradedOnceInsideTheStartUp)
{
    rawtx4::Builder b;
    // The container holds one card at its root and one folder with one card inside. The folder
    // name's leading marks are part of the container format and are kept as written.
    b.setRoot(b.place({rawtx4::item(QStringLiteral("张三"), QStringLiteral("电话:123")),
                       rawtx4::folder(QStringLiteral("¤12朋友"), {rawtx4::item(QStringLiteral("李四"), QStringLiteral("QQ:5"))})}));
    QFile tx4(app + QStringLiteral("通讯数据.TX4"));
    ASSERT_TRUE(tx4.open(QIODevice::WriteOnly));
    tx4.write(b.bytes);
    tx4.close();

    // Two runs: the first upgrades, and the second must find only the renamed file. Each name
    // still counts once, and no second backup name appears, so nothing is imported twice.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(start()) << run;
        EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("通讯数据.TX4")));
        EXPECT_TRUE(QFileInfo::exists(app + QStringLiteral("通讯数据.TX4bak")));
        EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("通讯数据.TX4bak1")));
        EXPECT_EQ(countRows(QStringLiteral("select ID from 晴笺簿 where 名称='张三'")), 1) << run;
        EXPECT_EQ(countRows(QStringLiteral("select ID from 晴笺簿 where 名称='李四'")), 1) << run;
        // The imported folder is listed at the top level the window shows.
        QStringList names;
        for (int i = 0; i < form->resource->list()->ListCount(); ++i)
            names << form->resource->list()->List(i);
        // The imported content is expected under a folder with this name at the top level the
        // window lists.
        EXPECT_TRUE(names.contains(QStringLiteral("晴笺簿"))) << names.join(u',').toStdString();
        form->close();
        form.reset();
    }
    // Any message shown during either run fails the test, since the upgrade is meant to run
    // silently.
    for (const auto &m : ui.messages)
        ADD_FAILURE() << m.title.toStdString() << ": " << m.text.toStdString();
}

TEST_F(Form1Test, EmblemRunsOnTimer1AndHoldsItsFrameThroughThePause)
{
    ASSERT_TRUE(start());
    Emblem &e = *form->emblem;
    EXPECT_TRUE(e.Timer1.isActive());
    EXPECT_EQ(e.Timer1.interval(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.shownFrame() >= 1; }, 2000)) << "the timer animates";
    // The timer is stopped and Tag cleared so tick() can be driven by hand from a known start,
    // with no timer ticks mixed in.
    e.Timer1.stop();
    e.Tag.clear();
    std::vector<int> frames;
    for (int i = 0; i < 193; ++i) {
        e.tick();
        frames.push_back(e.shownFrame());
    }
    EXPECT_EQ(e.Tag, QStringLiteral("000000"));
    // The expected sequence: frame 23 is reached by tick 71 and held through tick 95, a pause of
    // 24 ticks. Tick 96 shows 24, and from tick 120 to tick 192 frame 0 stays.
    EXPECT_EQ(frames[71], 23);
    EXPECT_EQ(frames[95], 23) << "the pause leaves the last frame";
    EXPECT_EQ(frames[96], 24);
    EXPECT_EQ(frames[120], 0);
    EXPECT_EQ(frames[192], 0);
}

TEST_F(Form1Test, BusyStripShownAndHiddenTwiceGoesOnWithItsMark)
{
    ASSERT_TRUE(start());
    BusyStrip &strip = *form->Picture3;
    QString marks;
    // Two show/hide rounds. Each round takes the strip text's last character as its mark.
    for (int round = 0; round < 2; ++round) {
        form->ShowBusy();
        EXPECT_FALSE(strip.isHidden());
        EXPECT_TRUE(strip.Timer2.isActive());
        EXPECT_EQ(strip.Timer2.interval(), 300);
        EXPECT_FALSE(form->Picture1->isEnabled());
        EXPECT_FALSE(form->pages->Picture2[1]->isEnabled());
        ASSERT_TRUE(QApplication::overrideCursor());
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        EXPECT_TRUE(strip.text().startsWith(QStringLiteral("电脑正在为您紧张的工作中")));
        marks += strip.text().right(1);
        // The strip's bottom edge must sit on the form's last pixel row.
        EXPECT_EQ(strip.geometry().bottom(), form->height() - 1);
        form->HideBusy();
        EXPECT_TRUE(strip.isHidden());
        EXPECT_FALSE(strip.Timer2.isActive());
        EXPECT_TRUE(form->Picture1->isEnabled());
        EXPECT_TRUE(form->pages->Picture2[1]->isEnabled());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    // The two marks differ, so the mark goes on from where hiding left it rather than starting
    // over at each show.
    EXPECT_EQ(marks, QStringLiteral("-\\"));
}

TEST_F(Form1Test, PageButtonsOpenOnePageAndHomeClosesIt)
{
    ASSERT_TRUE(start(600, 400));
    PageArea &p = *form->pages;
    const struct {
        Command *button;
        int page;
    } cases[] = {{p.Command9, 0}, {p.Command5, 1}, {p.Command6, 2}, {p.Command4, 3}};
    for (const auto &c : cases) {
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_EQ(form->shownPage(), c.page);
        int shown = 0;
        for (int i = 0; i < 4; ++i)
            shown += p.Picture2[size_t(i)]->isHidden() ? 0 : 1;
        EXPECT_EQ(shown, 1);
        // At 600 by 400 the open page fills the area from y 55 to the bottom, left of the list
        // column: 441 by 345 pixels.
        EXPECT_EQ(p.Picture2[size_t(c.page)]->geometry(), QRect(0, 55, 600 - 159, 400 - 55));
    }
    // Closing a page with Home must leave the path text as it was, not navigate.
    const QString path = form->pathText();
    QTest::mouseClick(p.Command1, Qt::LeftButton);
    EXPECT_EQ(form->shownPage(), -1);
    EXPECT_EQ(form->pathText(), path);
}

TEST_F(Form1Test, ModifyHelpCaptionsFollowTheirScrollBar)
{
    ASSERT_TRUE(start(600, 400));
    PageArea &p = *form->pages;
    QTest::mouseClick(p.Command5, Qt::LeftButton);
    EXPECT_EQ(p.VScroll2->Value(), 1);
    // At 400 pixels high the bar stands at x 424, 35 down, and is 308 tall. Opening the page sets
    // it to 1 of 60.
    EXPECT_EQ(p.VScroll2->Max(), 60);
    EXPECT_EQ(p.VScroll2->geometry(), QRect(600 - 176, 35, 17, 400 - 92));
    EXPECT_EQ(p.Label3[0]->pos(), QPoint(32, 60));
    // After one step down, caption 3 sits at 44 * 3 - 12 + 66 = 186 pixels down.
    form->scrollHelpPage(+1);
    EXPECT_EQ(p.Label3[3]->pos(), QPoint(32, 44 * 3 - 12 + 66));
    EXPECT_EQ(p.Label3[10]->text(), QStringLiteral("↑将当前选中的文件设为主页，这将会在刚开启本软件时，会打开此文件。"));
}

TEST_F(Form1Test, ResizeLaysOutAgainExceptBelowTheLayoutLimit)
{
    ASSERT_TRUE(start(600, 400));
    // At 600 by 400 the list is 151 wide at x 444, from 86 down to 6 pixels above the bottom, 308
    // tall.
    EXPECT_EQ(form->resource->list()->geometry(), QRect(600 - 156, 86, 151, 400 - 92));
    form->resize(800, 500);
    form->layoutWindow();
    // At 800 by 500 the same rule gives x 644 and a height of 408.
    EXPECT_EQ(form->resource->list()->geometry(), QRect(800 - 156, 86, 151, 500 - 92));
    EXPECT_EQ(form->Picture1->size(), QSize(800, 500));
    // Below 341 by 196 the controls stay where they were; the drawing area still follows.
    ReleaseWindowLimits(form.get());
    form->resize(340, 300);
    form->layoutWindow();
    EXPECT_EQ(form->Picture1->size(), QSize(340, 300));
    // At a width of 340 the list keeps its 800 by 500 geometry while the drawing area takes the
    // new size.
    EXPECT_EQ(form->resource->list()->geometry(), QRect(800 - 156, 86, 151, 500 - 92));
}

TEST_F(Form1Test, PagesSmallerThanTheirContentsScrollInsteadOfCuttingThemOff)
{
    // The design size as the user's stored size: a first start would open larger.
    withDatabase([] {
        // The design size is stored in stored units, so start-up opens at exactly the design width
        // rather than at the larger first-start size.
        写设置(QStringLiteral("窗口w"), QString::number(kDesignWidthTwips));
        写设置(QStringLiteral("窗口h"), QString::number(kDesignHeightTwips));
    });
    ASSERT_TRUE(start());
    ASSERT_EQ(form->width(), kDesignWidth);
    PageArea &p = *form->pages;
    for (int page : {0, 2}) {
        QWidget *content = p.pageContent(page);
        if (!content)
            GTEST_SKIP() << "the settings pages are not built in";
        form->pages->openPage(page);
        const QRect need = content->childrenRect();
        // The page content grows to cover all its children, so its scroll area scrolls rather than
        // clipping them.
        EXPECT_GE(content->width(), need.right()) << page;
        EXPECT_GE(content->height(), need.bottom()) << page;
        // The content must be wider than the page at the design width, or the test would pass
        // without anything needing to scroll.
        EXPECT_GT(need.right(), p.Picture2[size_t(page)]->width()) << "the design width is narrower than the page";
    }
}

TEST_F(Form1Test, APageButtonSavesTheOpenTextModeEditFirst)
{
    int card = 0;
    withDatabase([&] { card = 新建文件记录(0, QStringLiteral("张三"), 2, QStringLiteral("电话:1")); });
    ASSERT_TRUE(start(600, 400));
    ASSERT_EQ(form->Picture1->CurrentCardId(), card) << "the newest file opens at start";
    form->Picture1->enterTextMode();
    ASSERT_TRUE(form->Picture1->textModeShown());
    form->Picture1->Text4->setPlainText(QStringLiteral("电话:2"));
    // A page button must first save the open text-mode edit and leave text mode, and only then
    // open its page.
    QTest::mouseClick(form->pages->Command9, Qt::LeftButton);
    EXPECT_FALSE(form->Picture1->textModeShown());
    EXPECT_EQ(form->shownPage(), 0);
    EXPECT_EQ(读文件内容(card).trimmed(), QStringLiteral("电话:2"));
}

TEST_F(Form1Test, HomeButtonWithNoPageGoesToTheHomeEntry)
{
    int folder = 0, home = 0;
    withDatabase([&] {
        folder = 新建文件夹记录(0, QStringLiteral("朋友"));
        home = 新建文件记录(folder, QStringLiteral("李四"), 3, QStringLiteral("QQ:5"));
        新建文件记录(0, QStringLiteral("张三"), 2, QStringLiteral("a"));
        // The home setting holds the card's ID as text. Start-up must open the folder that holds
        // it.
        写设置(QStringLiteral("主页"), QString::number(home));
    });
    ASSERT_TRUE(start(600, 400));
    EXPECT_EQ(form->state.CurrentFolderId, folder) << "start-up shows the home entry";
    EXPECT_EQ(form->Picture1->CurrentCardId(), home);
    form->resource->goParent();
    ASSERT_EQ(form->state.CurrentFolderId, 0);
    // The tasks page is opened first, so the first Home press only closes it. The second press
    // goes to the home card.
    QTest::mouseClick(form->pages->Command4, Qt::LeftButton);
    QTest::mouseClick(form->pages->Command1, Qt::LeftButton);
    EXPECT_EQ(form->state.CurrentFolderId, 0) << "the first press only closes the page";
    QTest::mouseClick(form->pages->Command1, Qt::LeftButton);
    EXPECT_EQ(form->state.CurrentFolderId, folder);
    EXPECT_EQ(form->Picture1->CurrentCardId(), home);
}

// On a 2x device the emblem and the picture buttons beside the path box are drawn from the
// images made at twice the size, which are drawn anew, not enlarged.
TEST_F(Form1Test, DenseRenderDrawsTheEmblemAndTheButtonsFromTheDoubleImages)
{
    ASSERT_TRUE(start());
    Emblem &e = *form->emblem;
    e.Timer1.stop();
    // At most 200 hand ticks, stopping at the first frame that is not negative, so there is a
    // frame to compare against.
    for (int i = 0; i < 200 && e.shownFrame() < 0; ++i)
        e.tick();
    ASSERT_GE(e.shownFrame(), 0);
    const QImage one = QImage(QStringLiteral(":/images/emblem.png")).convertToFormat(QImage::Format_ARGB32);
    const QImage two = QImage(QStringLiteral(":/images/emblem_2x.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(two.size(), one.size() * 2);
    // The double image must differ from a plain enlargement of the single one in more than one
    // pixel in 200. An enlarged copy would fail this.
    EXPECT_GT(test::pixelsApartFromEnlargement(one, two), two.width() * two.height() / 200) << "sharper than an enlargement";

    // The image carries a device pixel ratio of 2, so render() draws the form at double density
    // into a double-size image.
    QImage img(form->size() * 2, QImage::Format_ARGB32);
    img.setDevicePixelRatio(2);
    img.fill(Qt::white);
    form->render(&img);
    EXPECT_TRUE(img.save(test::screenshotDir() + QStringLiteral("/form1_emblem_2x.png")));

    const QPoint o = emblemFrameOrigin(e.shownFrame());
    // The emblem's position in form coordinates is doubled into image pixels. The probe compares
    // the rendered area with the frame cut from each sheet, the double sheet at twice the frame
    // origin.
    const test::Probe emblem = test::probeDouble(img, e.mapTo(form.get(), QPoint()) * 2, one, o, two, o * 2,
                                     QSize(kEmblemFrameSize, kEmblemFrameSize));
    // At least 100 pixels with detail are needed, and 90% of them must match the double sheet.
    ASSERT_GT(emblem.detail, 100);
    EXPECT_GT(emblem.same, emblem.detail * 9 / 10) << "emblem from the 2x sheet";

    // The list-style button is never greyed; its picture lies inside it, where exactly is the
    // button's layout, so every place inside is tried.
    Command *b = form->resource->Command3[2];
    const QImage b1 = QImage(QStringLiteral(":/images/button_style.png")).convertToFormat(QImage::Format_ARGB32);
    const QImage b2 = QImage(QStringLiteral(":/images/button_style_2x.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(b2.size(), b1.size() * 2);
    const QPoint at = b->mapTo(form.get(), QPoint());
    test::Probe best;
    // Every offset at which the picture fits inside the button is tried, and the probe with the
    // most matching pixels is kept.
    for (int y = 0; y + b1.height() <= b->height(); ++y)
        for (int x = 0; x + b1.width() <= b->width(); ++x) {
            const test::Probe p = test::probeDouble(img, (at + QPoint(x, y)) * 2, b1, QPoint(), b2, QPoint(), b1.size());
            if (p.same > best.same)
                best = p;
        }
    ASSERT_GT(best.detail, 20);
    EXPECT_GT(best.same, best.detail * 9 / 10) << "button picture from the 2x image";
}

TEST_F(Form1Test, ClickOnTheEmblemOpensTheAboutWindow)
{
    ASSERT_TRUE(start(600, 400));
    // Counts the visible top-level windows whose class name contains "About".
    auto aboutWindows = [] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            n += w->isVisible() && QByteArray(w->metaObject()->className()).contains("About") ? 1 : 0;
        return n;
    };
    ASSERT_EQ(aboutWindows(), 0);
    // The click at (30, 20) of the content area is where the test expects the emblem.
    QTest::mouseClick(form->Picture1, Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return aboutWindows() == 1; }, 2000));
    // Any about window is closed so it does not outlive the test.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (QByteArray(w->metaObject()->className()).contains("About"))
            w->close();
}

TEST_F(Form1Test, ClosingAsksAboutAChangedTextModeEdit)
{
    int card = 0;
    withDatabase([&] { card = 新建文件记录(0, QStringLiteral("张三"), 2, QStringLiteral("电话:1")); });
    ASSERT_TRUE(start(600, 400));
    form->Picture1->enterTextMode();
    form->Picture1->Text4->setPlainText(QStringLiteral("电话:3"));
    // The queued answer says yes to saving, so the changed text must be written to the card before
    // the database closes.
    ui.answers = {vbYes};
    form->close();
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("内存已经改变，是否要保存")));
    withDatabase([&] { EXPECT_EQ(读文件内容(card).trimmed(), QStringLiteral("电话:3")); });
}

TEST_F(Form1Test, StoredColoursReachTheListAndTheSettingsPage)
{
    withDatabase([] {
        // Each colour is stored as a whole number and must reach the list and the settings labels
        // unchanged.
        写设置(QStringLiteral("目录色"), QStringLiteral("255"));
        写设置(QStringLiteral("标题色"), QStringLiteral("65280"));
        写设置(QStringLiteral("内容色"), QStringLiteral("16711680"));
    });
    ASSERT_TRUE(start(600, 400));
    EXPECT_EQ(form->resource->list()->文本色(), 255);
    ASSERT_TRUE(form->settingsPage);
    EXPECT_EQ(form->settingsPage->Label2[1]->colour(), 255);
    EXPECT_EQ(form->settingsPage->Label2[2]->colour(), 65280);
    EXPECT_EQ(form->settingsPage->Label2[3]->colour(), 16711680);
}

TEST_F(Form1Test, AHomeCardBehindALockIsAskedForAtStartUp)
{
    int vault = 0, home = 0;
    withDatabase([&] {
        vault = 新建文件夹记录(0, QStringLiteral("保险箱"));
        home = 新建文件记录(vault, QStringLiteral("秘卡"), 3, QStringLiteral("电话:1"));
        // The folder is locked by storing 1 in its third field and the password hash as its
        // content.
        更新文件(vault, QString(), 1, 文件夹密码散列(QStringLiteral("芝麻")));
        写设置(QStringLiteral("主页"), QString::number(home));
    });
    // Cancelled: the top level is shown, without the card.
    ASSERT_TRUE(start(600, 400));
    // Exactly one password prompt, naming the folder between bars. With no answer queued it counts
    // as cancelled.
    ASSERT_EQ(ui.prompts.size(), 1);
    EXPECT_TRUE(ui.prompts[0].contains(QStringLiteral("|保险箱|")));
    EXPECT_EQ(form->state.CurrentFolderId, 0);
    EXPECT_NE(form->Picture1->CurrentCardId(), home);
    EXPECT_TRUE(form->Picture1->CardTitle().isEmpty());
    EXPECT_EQ(form->resource->list()->List(0), QStringLiteral("保险箱"));

    // The next run, with the right password.
    form->close();
    form.reset();
    QString stored;
    withDatabase([&] { stored = 读文件内容(vault); });
    ui.clear();
    // The answer expected for the stored hash is read from the vault's content while the form is
    // closed, and queued for the next start.
    ui.passwordAnswers = {文件夹密码期望值(stored)};
    ASSERT_TRUE(start(600, 400));
    EXPECT_EQ(ui.prompts.size(), 1);
    EXPECT_EQ(form->state.CurrentFolderId, vault);
    EXPECT_EQ(form->Picture1->CurrentCardId(), home);
}

// The close box while a copy runs under the busy strip: the window stays, with its database,
// until the copy has ended, and closes then; the copy is complete.
TEST_F(Form1Test, ClosingWhileACopyRunsWaitsForItsEnd)
{
    constexpr int kCards = 300;
    withDatabase([&] {
        dao::Transaction t(DAO数据库::db());
        const int source = 新建文件夹记录(0, QStringLiteral("源"));
        // Every third card, starting with the first, gets a new subfolder of its own under the
        // source. That makes 100 subfolders and 200 cards directly in the source.
        for (int i = 0; i < kCards; ++i)
            新建文件记录(i % 3 ? source : 新建文件夹记录(source, QStringLiteral("子%1").arg(i)), QStringLiteral("卡%1").arg(i),
                         2, QStringLiteral("电话:%1").arg(i));
        t.commit();
    });
    ASSERT_TRUE(start(600, 400));
    ResourceArea &area = *form->resource;
    ASSERT_EQ(area.list()->List(0), QStringLiteral("源"));
    area.selectEntry(0);
    area.modifyMenu()->菜单(ModifyMenu::Copy)->trigger();

    bool asked = false, busyThen = false, openAfterClose = false;
    // The single-shot runs only if the paste turns the event loop while it copies. The flags
    // record whether the form was busy then and whether close() left it open.
    QTimer::singleShot(0, form.get(), [&] {
        asked = true;
        busyThen = form->busy();
        form->close();
        openAfterClose = form->isVisible() && DAO数据库::已打开();
    });
    // Pasting at the top level makes a second top-level source folder, and every card gets a copy.
    area.modifyMenu()->菜单(ModifyMenu::Paste)->trigger();
    ASSERT_TRUE(asked) << "the close came while the copy ran";
    EXPECT_TRUE(busyThen);
    EXPECT_TRUE(openAfterClose);
    EXPECT_TRUE(form->isVisible()) << "still open when the copy has just ended";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000)) << "closed once the copy ended";
    EXPECT_FALSE(DAO数据库::已打开());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.reports.empty());
    withDatabase([&] {
        auto count = [](const QString &where) {
            return DAO数据库::db()
                .OpenRecordset(QStringLiteral("select count(*) as n from 晴笺簿 where ") + where)
                .Fields(QStringLiteral("n"))
                .Value()
                .toInt();
        };
        // The cards and their copies: 2 * 300 = 600.
        EXPECT_EQ(count(QStringLiteral("名称 like '卡*'")), 2 * kCards);
        EXPECT_EQ(count(QStringLiteral("名称='源' and 目录ID=0")), 2);
    });
}

// The close box while the backups made before a lock are being sealed: the window waits for
// that to end and be told, then closes; the backups are sealed.
TEST_F(Form1Test, ClosingWhileBackupsAreSealedWaitsForThem)
{
    QStringList made;
    withDatabase([&] {
        const int vault = 新建文件夹记录(0, QStringLiteral("保险箱"));
        新建文件记录(vault, QStringLiteral("机密联系人"), 2, QStringLiteral("地址:火星基地七号舱"));
        ASSERT_TRUE(store::catchUpSearchIndex(DAO数据库::db()));
        for (int i = 0; i < 3; ++i) {
            // Three backups with distinct times, kept at most ten, all made while the folder's
            // words are still readable.
            const backup::Result r = backup::make(DAO数据库::当前路径(), kFormPassword, backup::defaultFolder(app), 10,
                                                  {}, QDateTime(QDate(2026, 3, 1 + i), QTime(8, 0)));
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            made << r.path;
        }
    });
    const QStringList words{QStringLiteral("机密联系人"), QStringLiteral("火星基地七号舱"), QStringLiteral("火星")};
    ASSERT_TRUE(start(600, 400));
    ResourceArea &area = *form->resource;
    ASSERT_EQ(area.list()->List(0), QStringLiteral("保险箱"));
    area.selectEntry(0);
    // The queued password answers the lock's prompt.
    ui.passwordAnswers = {QStringLiteral("芝麻")};
    area.modifyMenu()->菜单(ModifyMenu::Lock)->trigger();
    // Messages are counted before closing so that exactly one new message, the one about the
    // sealed backups, can be checked.
    const size_t before = ui.messages.size();

    form->close();
    EXPECT_TRUE(form->isVisible()) << "waits for the backups";
    EXPECT_TRUE(DAO数据库::已打开());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 60000)) << "closed once they are done";
    EXPECT_FALSE(DAO数据库::已打开());
    ASSERT_EQ(ui.messages.size(), before + 1) << "told once";
    EXPECT_TRUE(ui.messages.back().text.contains(QStringLiteral("保险箱")));
    // No earlier backup may still hold the folder's words.
    for (const QString &b : made)
        EXPECT_EQ(qjb::test::readableWords(qjb::test::wholeFile(b), words).join(u',').toStdString(), "")
            << b.toStdString();
}

// A lock started while a backup runs on the worker, and the close box while the lock is sealing
// on its own worker: the window stays with its database until the lock has committed and the
// backups are sealed, then closes; the file passes the sealing check and no backup, the one
// under way included, keeps the folder's words.
TEST_F(Form1Test, ClosingWhileALockRunsBesideABackupWaitsForBoth)
{
    withDatabase([&] {
        const int vault = 新建文件夹记录(0, QStringLiteral("保险箱"));
        新建文件记录(vault, QStringLiteral("机密联系人"), 2, QStringLiteral("地址:火星基地七号舱"));
        ASSERT_TRUE(store::catchUpSearchIndex(DAO数据库::db()));
    });
    const QStringList words{QStringLiteral("机密联系人"), QStringLiteral("火星基地七号舱"), QStringLiteral("火星")};
    ASSERT_TRUE(start(600, 400));
    ASSERT_NE(form->tasksPage, nullptr);
    ResourceArea &area = *form->resource;
    ASSERT_EQ(area.list()->List(0), QStringLiteral("保险箱"));
    area.selectEntry(0);
    // A backup is started on its worker before the lock, so the lock runs beside it.
    form->tasksPage->开始备份(true);
    ui.passwordAnswers = {QStringLiteral("芝麻")};
    bool asked = false, busyThen = false, openAfterClose = false;
    // The close is queued to run while the lock's trigger turns the event loop, the same pattern
    // as the copy test above.
    QTimer::singleShot(0, form.get(), [&] {
        asked = true;
        busyThen = form->busy();
        form->close();
        openAfterClose = form->isVisible() && DAO数据库::已打开();
    });
    area.modifyMenu()->菜单(ModifyMenu::Lock)->trigger();
    ASSERT_TRUE(asked);
    EXPECT_TRUE(busyThen) << "the close came while the lock was sealing";
    EXPECT_TRUE(openAfterClose);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 60000)) << "closed once all is done";
    EXPECT_FALSE(DAO数据库::已打开());
    EXPECT_TRUE(ui.reports.empty());
    withDatabase([&] {
        // An empty result from checkSealing means the locked data passes.
        EXPECT_TRUE(store::checkSealing(DAO数据库::db()).isEmpty());
        // The folder's third field must hold 1, the same value the start-up lock test stores
        // directly with 更新文件.
        EXPECT_EQ(DAO数据库::db().OpenRecordset(QStringLiteral("select 图标 from 晴笺簿 where 名称='保险箱'"))
                      .Fields(QStringLiteral("图标"))
                      .Value()
                      .toInt(),
                  1);
    });
    // The backup list is read without a password. It includes the one that was under way when the
    // lock began.
    const QList<backup::Entry> backups = backup::list(backup::defaultFolder(app), app + QStringLiteral("通讯数据.TX5"));
    ASSERT_FALSE(backups.isEmpty());
    for (const backup::Entry &b : backups)
        EXPECT_EQ(qjb::test::readableWords(qjb::test::wholeFile(b.path), words).join(u',').toStdString(), "")
            << b.path.toStdString();
}
