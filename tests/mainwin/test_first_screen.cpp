// What a newcomer meets: the start text of an empty top level, a first window that reads whole at
// every scale factor, a stored size that no longer fits the screen, and the card's status line.
#include "form1_fixture.h"

#include "content/content_area.h"
#include "controls/command.h"
#include "controls/fonts.h"
#include "controls/vlist.h"
#include "mainwin/modify_menu.h"
#include "mainwin/pages.h"
#include "mainwin/pages_text.h"
#include "mainwin/resource_area.h"
#include "mainwin/startup_steps.h"
#include "platform/paths.h"
#include "store/record_ops.h"

#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

using namespace qjb;

namespace {

QString scaleSuffix()
{
    const qreal dpr = qApp->devicePixelRatio();
    return dpr > 1 ? QStringLiteral("@%1x").arg(dpr) : QString();
}

// Pixels of the card area's text colour (black by default) in a rectangle of the widget's own
// coordinates, whatever the image's pixel density.
int inkIn(const QImage &image, const QRect &r)
{
    int n = 0;
    const qreal dpr = image.devicePixelRatio();
    const QRect device(QPointF(r.topLeft() * dpr).toPoint(), QSizeF(QSizeF(r.size()) * dpr).toSize());
    const QRect in = device.intersected(image.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            n += qGray(image.pixel(x, y)) < 80;
    return n;
}

// Whether the start text, word-wrapped, has room for all its lines in the area it is drawn in.
bool startTextFits(const ContentArea &area, const QString &text)
{
    const QRect r = area.startTextRect();
    const QRect need = QFontMetrics(宋体(9)).boundingRect(QRect(r.topLeft(), QSize(r.width(), 100000)),
                                                          Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    return need.height() <= r.height() && need.width() <= r.width();
}

const content::CardLines kCard{QStringLiteral("2024-12-31 23:59:59"), QStringLiteral("电话:010-12345678"),
                               QStringLiteral("网址:http://example.com/一个很长的地址")};

} // namespace

// An empty top level says how to begin, in the content area: how to make a folder and a card, the
// right-click menu, the main keys and the file that holds the data. It goes with the first entry,
// comes back when the top level is empty again, and the help page keeps it.
TEST_F(Form1Test, AnEmptyTopLevelShowsTheStartTextUntilThereIsAnEntry)
{
    ASSERT_TRUE(start());
    ASSERT_EQ(form->state.CurrentFolderId, 0);
    ASSERT_EQ(form->resource->list()->ListCount(), 0);
    ContentArea &area = *form->Picture1;
    const QString text = area.startText();
    const QString dataFile = QDir::toNativeSeparators(app + QStringLiteral("通讯数据.TX5"));
    for (const QString &part : {QStringLiteral("右键"), QStringLiteral("新建文件夹"), QStringLiteral("Ctrl+N"),
                                QStringLiteral("Ctrl+Shift+N"), QStringLiteral("F2"), dataFile})
        EXPECT_TRUE(text.contains(part)) << part.toStdString();
    EXPECT_TRUE(startTextFits(area, text)) << "the first window holds all of it";
    const QRect body = area.startTextRect();
    const QImage shown = area.grab().toImage();
    shown.save(test::screenshotDir() + QStringLiteral("/first_screen") + scaleSuffix() + QStringLiteral(".png"));
    EXPECT_GT(inkIn(shown, body), 500) << "drawn in the content area";
    // The help page keeps it.
    EXPECT_TRUE(form->pages->Label1_10->text().contains(text));
    // A window too small for all of it shows its few most needed lines, whole.
    const QSize first = form->size();
    form->resize(kMinWindowWidth, kMinWindowHeight);
    form->layoutWindow();
    const QString few = area.shownStartText();
    EXPECT_NE(few, text);
    EXPECT_TRUE(few.contains(dataFile) && few.contains(QStringLiteral("右键")) && few.contains(QStringLiteral("帮助")));
    EXPECT_TRUE(startTextFits(area, few));
    area.grab().save(test::screenshotDir() + QStringLiteral("/first_screen_small") + scaleSuffix() + QStringLiteral(".png"));
    form->resize(first);
    form->layoutWindow();

    // The first entry takes it away.
    ModifyMenu &menu = *form->resource->modifyMenu();
    menu.askText = [](const QString &, const QString &) { return QStringLiteral("朋友"); };
    menu.newFolder();
    ASSERT_EQ(form->resource->list()->ListCount(), 1);
    EXPECT_TRUE(area.startText().isEmpty());
    EXPECT_EQ(inkIn(area.grab().toImage(), body), 0);
    // An empty folder below the top level is no start.
    form->resource->双击();
    ASSERT_NE(form->state.CurrentFolderId, 0);
    EXPECT_TRUE(area.startText().isEmpty());
    // Empty again at the top level: it is back.
    form->resource->goParent();
    form->resource->selectEntry(0);
    menu.remove();
    ASSERT_EQ(form->resource->list()->ListCount(), 0);
    EXPECT_EQ(area.startText(), text);
}

// The first window at QT_SCALE_FACTOR 1, 1.25, 1.5 and 2 on common screens (a 40-pixel panel):
// inside the screen, and where the screen has room, large enough for the whole status line and
// the whole start text.
TEST_F(Form1Test, TheFirstSizeReadsWholeAtEveryScale)
{
    ContentArea area(nullptr);
    const QString text = startText(QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/.local/share/晴笺簿/通讯数据.TX5")));
    const QFontMetrics body(宋体(9));
    const auto width = [&body](const QString &s) { return body.horizontalAdvance(s); };
    for (const QSize screen : {QSize(1024, 768), QSize(1280, 1024), QSize(1366, 768), QSize(1600, 1000), QSize(1920, 1080)}) {
        for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
            const QRect available(0, 0, int(screen.width() / scale), int((screen.height() - 40) / scale));
            const QRect g = firstStartGeometry(QSize(kDesignWidth, kDesignHeight), available);
            SCOPED_TRACE(QStringLiteral("%1x%2 at %3: %4x%5")
                             .arg(screen.width()).arg(screen.height()).arg(scale).arg(g.width()).arg(g.height())
                             .toStdString());
            EXPECT_TRUE(available.contains(g));
            if (available.width() < kReadableWidth || available.height() < kReadableHeight)
                continue;
            const content::StatusPlacement status = content::placeStatus(kCard, 5, g.width() - 180, width);
            EXPECT_EQ(status.text, content::statusText(kCard)) << "the whole status line";
            area.resize(g.size());
            EXPECT_TRUE(startTextFits(area, text));
        }
    }
}

// A size stored on a larger screen (or at a smaller scale factor) is shrunk to the screen's
// available area, and the whole window is put on the screen.
TEST_F(Form1Test, AStoredSizeLargerThanTheScreenShrinksToItAndTheWindowIsPutOnIt)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    withDatabase([&] {
        写设置(QStringLiteral("窗口w"), QString::number((available.width() + 46) * kTwipsPerPixel));
        写设置(QStringLiteral("窗口h"), QString::number((available.height() + 500) * kTwipsPerPixel));
    });
    make();
    form->move(available.topLeft() + QPoint(300, 200));
    ASSERT_TRUE(start());
    EXPECT_TRUE(available.contains(form->frameGeometry()))
        << form->frameGeometry().x() << "," << form->frameGeometry().y() << " " << form->frameGeometry().width() << "x"
        << form->frameGeometry().height();
    EXPECT_EQ(form->frameGeometry().size(), available.size());
    // The list, the search box and the pin button at the right are on the screen.
    for (QWidget *w : {static_cast<QWidget *>(form->resource->VList1), static_cast<QWidget *>(form->resource->Text2),
                       static_cast<QWidget *>(form->resource->Command3[1])})
        EXPECT_TRUE(available.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size())));
}

// The window is shown once, at the size start-up gives it: no small window painted first and
// grown afterwards, whether a size is stored or not.
TEST_F(Form1Test, TheWindowIsFirstShownAtItsFinalSize)
{
    struct Recorder : QObject {
        QWidget *window = nullptr;
        QSize atShow, atFirstPaint;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && w->window() == window) {
                if (e->type() == QEvent::Show && w == window && !atShow.isValid())
                    atShow = window->size();
                if (e->type() == QEvent::Paint && !atFirstPaint.isValid())
                    atFirstPaint = window->size();
            }
            return false;
        }
    };
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "a size stored" : "nothing stored");
        if (stored)
            withDatabase([] {
                写设置(QStringLiteral("窗口w"), QStringLiteral("9000"));
                写设置(QStringLiteral("窗口h"), QStringLiteral("6000"));
            });
        Recorder r;
        r.window = &make();
        qApp->installEventFilter(&r);
        ASSERT_TRUE(start());
        qApp->removeEventFilter(&r);
        const QSize final = stored ? QSize(600, 400)
                                   : firstStartGeometry(QSize(kDesignWidth, kDesignHeight), available).size();
        EXPECT_EQ(form->size(), final);
        EXPECT_EQ(r.atShow, final);
        EXPECT_EQ(r.atFirstPaint, final);
        form->close();
        form.reset();
        DAO数据库::关闭数据库();
    }
}

// The card's status line at the right of its row never starts left of the card: a narrow window
// shows a shorter form of it rather than cutting its start off.
TEST_F(Form1Test, TheStatusLineIsNeverCutAtTheLeft)
{
    int card = 0;
    withDatabase([&] {
        card = 新建文件记录(0, QStringLiteral("张三"), 7, QStringLiteral("电话:010-12345678\r\n邮件:zhang@example.com"));
    });
    withDatabase([&] { 写设置(QStringLiteral("窗口w"), QString::number(kDesignWidthTwips)); });
    ASSERT_TRUE(start());
    ASSERT_EQ(form->Picture1->CurrentCardId(), card);
    for (const int w : {kDesignWidth, 420, 480, 640}) {
        form->resize(w, 330);
        form->layoutWindow();
        ContentArea &area = *form->Picture1;
        const content::AreaGeometry geo = area.areaGeometry();
        const QImage image = area.grab().toImage();
        // The status row: nothing of it at the card's left edge, where the line markers stand.
        const QRect leftEdge(0, geo.statusTop(), 5, 16);
        EXPECT_EQ(inkIn(image, leftEdge), 0) << w;
        EXPECT_GT(inkIn(image, QRect(5, geo.statusTop(), geo.W - 185, 16)), 20) << w;
    }
}

// At the size a first start gives on a 1280 by 1024 screen the tasks page shows all of its lines
// without scrolling; smaller windows scroll it.
TEST_F(Form1Test, TheTasksPageShowsItsLastLineAtTheFirstSize)
{
    ASSERT_TRUE(start());
    QWidget *content = form->pages->pageContent(任务页);
    if (!content)
        GTEST_SKIP() << "the settings pages are not built in";
    form->resize(firstStartGeometry(QSize(kDesignWidth, kDesignHeight), QRect(0, 0, 1280, 1024 - 40)).size());
    form->layoutWindow();
    form->pages->openPage(任务页);
    QCoreApplication::processEvents();
    auto *area = qobject_cast<QScrollArea *>(content->parentWidget()->parentWidget());
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
    QLabel *last = nullptr;
    for (QLabel *l : content->findChildren<QLabel *>())
        if (!last || l->geometry().bottom() > last->geometry().bottom())
            last = l;
    ASSERT_NE(last, nullptr);
    const QRect inViewport(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(area->viewport()->rect().contains(inViewport)) << last->text().toStdString();
    EXPECT_LE(last->heightForWidth(last->width()), last->height());
    form->grab().save(test::screenshotDir() + QStringLiteral("/first_size_tasks") + scaleSuffix() + QStringLiteral(".png"));
}
