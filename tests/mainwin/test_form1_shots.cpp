// Screenshots of the whole main window for a person to look at: the splash, the started window
// with a folder and a card, and each page, at the design size and at twice that size.
#include "form1_fixture.h"

#include "content/content_area.h"
#include "controls/command.h"
#include "mainwin/pages.h"
#include "mainwin/resource_area.h"
#include "mainwin/startup_steps.h"
#include "store/record_ops.h"

#include <QDir>

using namespace qjb;

namespace {

bool save(QWidget &w, const QString &name)
{
    const QString path = test::screenshotDir() + u'/' + name + QStringLiteral(".png");
    QCoreApplication::processEvents(); // layouts the window would have done before painting
    return w.grab().save(path);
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
    ASSERT_TRUE(save(*form, QStringLiteral("form1_splash")));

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
        ASSERT_TRUE(save(*form, QStringLiteral("form1_started_") + tag));
        Command *buttons[] = {form->pages->Command9, form->pages->Command5, form->pages->Command6,
                              form->pages->Command4};
        for (int page = 0; page < 4; ++page) {
            QTest::mouseClick(buttons[page], Qt::LeftButton);
            ASSERT_EQ(form->shownPage(), page);
            ASSERT_TRUE(save(*form, QStringLiteral("form1_page%1_").arg(page) + tag));
        }
        QTest::mouseClick(form->pages->Command1, Qt::LeftButton);
        ASSERT_EQ(form->shownPage(), -1);
    }
    // The folder list in each of its styles.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(save(*form, QStringLiteral("form1_list_style%1").arg(form->resource->listStyle())));
        form->resource->stepStyle();
    }
    form->ShowBusy();
    ASSERT_TRUE(save(*form, QStringLiteral("form1_busy_double")));
    form->HideBusy();
}
