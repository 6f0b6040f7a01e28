// Screenshots of the whole main window for a person to look at: the splash, the started window
// with a folder and a card, and each page, at the design size and at twice that size. Each shot
// is also probed: what should be on it is found in its pixels.
#include "form1_fixture.h"

#include "content/content_area.h"
#include "controls/command.h"
#include "controls/graphics.h"
#include "controls/vlist.h"
#include "mainwin/busy.h"
#include "mainwin/pages.h"
#include "mainwin/resource_area.h"
#include "mainwin/startup_steps.h"
#include "store/record_ops.h"

#include <QDir>
#include <QImage>
#include <QSet>

using namespace qjb;

namespace {

QImage shot(QWidget &w, const QString &name)
{
    QCoreApplication::processEvents(); // layouts the window would have done before painting
    const QImage image = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(image.save(test::screenshotDir() + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
    return image;
}

int distinctColours(const QImage &image, const QRect &r)
{
    QSet<QRgb> seen;
    const QRect in = r.intersected(image.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

// The share of the rectangle's pixels that differ between the two images.
double changed(const QImage &a, const QImage &b, const QRect &r)
{
    const QRect in = r.intersected(a.rect()).intersected(b.rect());
    if (in.isEmpty())
        return 0;
    int n = 0;
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return double(n) / (in.width() * in.height());
}

// Whether a pixel close to the colour (0x00BBGGRR) lies in the rectangle: text is smoothed, its
// strokes and underline keep the colour.
bool hasColour(const QImage &image, const QRect &r, qint32 colour)
{
    const QColor want = toQColor(colour);
    const QRect in = r.intersected(image.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                    std::abs(c.blue() - want.blue()) <=
                24)
                return true;
        }
    return false;
}

} // namespace

TEST_F(Form1Test, Screenshots)
{
    withDatabase([] {
        const int friends = 新建文件夹记录(0, QStringLiteral("朋友"));
        新建文件夹记录(0, QStringLiteral("工作"));
        新建文件记录(friends, QStringLiteral("李四"), 12, QStringLiteral("QQ:5"));
        新建文件记录(0, QStringLiteral("张三"), 7,
                     QStringLiteral("电话:010-12345678 手机:13900001111\r\n网址:http://example.com\r\n地址：北京市海淀区\r\n邮件:zhang@example.com"));
    });
    make();
    form->show();
    QCoreApplication::processEvents();
    const QImage splash = shot(*form, QStringLiteral("form1_splash"));
    // The splash covers the window with its captions on it.
    ASSERT_TRUE(form->Frame2->isVisible());
    for (QLabel *caption : form->Frame2Captions) {
        const QRect r(caption->mapTo(form.get(), QPoint(0, 0)), caption->size());
        EXPECT_GE(distinctColours(splash, r), 3) << caption->text().toStdString();
    }

    const struct {
        int w, h;
        const char *tag;
    } sizes[] = {{kDesignWidth, kDesignHeight, "design"}, {2 * kDesignWidth, 2 * kDesignHeight, "double"}};
    ASSERT_TRUE(start());
    for (const auto &s : sizes) {
        form->resize(s.w, s.h);
        QTest::qWait(30);
        form->layoutWindow();
        const QString tag = QString::fromLatin1(s.tag);
        form->resource->selectEntry(2);
        ASSERT_EQ(form->Picture1->CardTitle(), QStringLiteral("张三"));
        const QImage started = shot(*form, QStringLiteral("form1_started_") + tag);
        // The window keeps its smallest size; the image is the whole window.
        ASSERT_EQ(started.size(), form->size());
        const int W = form->width(), H = form->height();
        // The splash is gone and the window is drawn to its edges.
        EXPECT_GT(changed(splash, started, QRect(0, 0, kDesignWidth, kDesignHeight)), 0.2);
        const QRect list(form->resource->VList1->mapTo(form.get(), QPoint(0, 0)), form->resource->VList1->size());
        EXPECT_GT(list.right(), W - 10) << tag.toStdString();
        EXPECT_GE(distinctColours(started, list), 3) << tag.toStdString();
        // Each value of the card is drawn in its field type's colour where its hit area is.
        const auto areas = form->Picture1->HitAreas();
        ASSERT_EQ(areas.size(), 5);
        const auto valueAt = [&](const content::HitArea &a) {
            return QRect(form->Picture1->mapTo(form.get(), QPoint(a.X, a.Y)), QSize(40, 16));
        };
        for (const content::HitArea &a : areas)
            EXPECT_TRUE(hasColour(started, valueAt(a), a.Colour)) << a.ShownValue.toStdString() << " " << tag.toStdString();

        // Each page covers the content area and leaves the list; no two pages look alike.
        const QRect body(0, 95, W - 165, H - 100);
        Command *buttons[] = {form->pages->Command9, form->pages->Command5, form->pages->Command6,
                              form->pages->Command4};
        QImage pages[4];
        for (int page = 0; page < 4; ++page) {
            QTest::mouseClick(buttons[page], Qt::LeftButton);
            ASSERT_EQ(form->shownPage(), page);
            pages[page] = shot(*form, QStringLiteral("form1_page%1_").arg(page) + tag);
            EXPECT_GT(changed(started, pages[page], body), 0.05) << page << " " << tag.toStdString();
            for (const content::HitArea &a : areas)
                EXPECT_FALSE(hasColour(pages[page], valueAt(a), a.Colour)) << page << " " << a.ShownValue.toStdString();
            EXPECT_LT(changed(started, pages[page], list), 0.01) << page << " " << tag.toStdString();
            for (int other = 0; other < page; ++other)
                EXPECT_GT(changed(pages[other], pages[page], body), 0.02) << other << " " << page;
        }
        QTest::mouseClick(form->pages->Command1, Qt::LeftButton);
        ASSERT_EQ(form->shownPage(), -1);
        EXPECT_LT(changed(started, shot(*form, QStringLiteral("form1_home_") + tag), body), 0.01);
    }
    // The window as a screen at twice the pixel density shows it, at the design size.
    const QSize shown = form->size();
    form->resize(kDesignWidth, kDesignHeight);
    form->layoutWindow();
    QImage sharp(form->size() * 2, QImage::Format_ARGB32_Premultiplied);
    sharp.setDevicePixelRatio(2);
    sharp.fill(Qt::white);
    form->render(&sharp);
    ASSERT_TRUE(sharp.save(test::screenshotDir() + QStringLiteral("/form1_started_2x.png")));
    form->resize(shown);
    form->layoutWindow();
    // The folder list in each of its styles, each drawn differently.
    const QRect list(form->resource->VList1->mapTo(form.get(), QPoint(0, 0)), form->resource->VList1->size());
    QImage styles[3];
    for (int i = 0; i < 3; ++i) {
        styles[i] = shot(*form, QStringLiteral("form1_list_style%1").arg(form->resource->listStyle()));
        for (int other = 0; other < i; ++other)
            EXPECT_GT(changed(styles[other], styles[i], list), 0.01) << other << " " << i;
        form->resource->stepStyle();
    }
    // The busy strip lies along the bottom edge while busy, over nothing of the card, and is gone after.
    const QRect strip(0, form->height() - BusyStrip::kHeight, form->width(), BusyStrip::kHeight);
    const QImage before = shot(*form, QStringLiteral("form1_idle_double"));
    form->ShowBusy();
    const QImage busy = shot(*form, QStringLiteral("form1_busy_double"));
    EXPECT_GT(changed(before, busy, strip), 0.3);
    EXPECT_LT(changed(before, busy, QRect(0, 95, form->width() - 165, form->height() - 95 - BusyStrip::kHeight)), 0.01);
    form->HideBusy();
    EXPECT_LT(changed(before, shot(*form, QStringLiteral("form1_idle_again_double")), strip), 0.01);
}
