// 打印 of the modify menu, through the menu entry, into a PDF file: the pages, the text on them,
// and the lock rule asked first.
#include "mainwin/card_printer.h"
#include "mainwin/folder_locks.h"
#include "mainwin/modify_ops.h"
#include "mainwin/print_cards.h"
#include "platform/passworddigest.h"
#include "platform/paths.h"
#include "crypto/folder_lock.h"
#include "store/record_ops.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "resource_area_fixture.h"

namespace
{

// Counts page objects in the raw file, read as Latin-1 so every byte stays one character; -1 when
// the file can't be opened.
int pdfPages(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Every page object says "/Type /Page"; the page tree says "/Type /Pages".
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s])"));
    return int(QString::fromLatin1(f.readAll()).count(page));
}

// The PDF's text as pdftotext reads it; empty when the tool is missing.
QString pdfText(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty())
        return QString();
    QProcess p;
    p.start(tool, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // Waits up to 30 seconds for the tool, then takes what it wrote to standard output.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Sets up a temporary folder for the PDF and 名片夹 with three cards, one of 120 lines, plus a
// subfolder whose card must not print. choosePrinter is replaced so the print goes to the PDF with
// no dialog, and chosen counts how often it was asked.
class PrintTest : public ResourceAreaTest
{
  protected:
    void SetUp() override
    {
        ResourceAreaTest::SetUp();
        ASSERT_TRUE(out.isValid());
        pdf = out.filePath(QStringLiteral("卡片.pdf"));
        box = folder(0, QStringLiteral("名片夹"));
        file(box, QStringLiteral("张三"), QStringLiteral("电话:13800001111\r\n备注 老同学"));
        QStringList many;
        for (int i = 1; i <= 120; ++i)
            many << QStringLiteral("第%1行").arg(i);
        file(box, QStringLiteral("李四"), many.join(QStringLiteral("\r\n")));
        file(box, QStringLiteral("王五"), QStringLiteral("邮件:wang@example.com"));
        const int sub = folder(box, QStringLiteral("子夹"));
        file(sub, QStringLiteral("不在其中"), QStringLiteral("下一层"));
        show(0);
        area->modifyMenu()->choosePrinter = [this](QPrinter &printer) {
            ++chosen;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        // Messages from the setup are dropped so each test sees only its own.
        ui.clear();
    }

    QTemporaryDir out;
    QString pdf;
    int box = 0;
    int chosen = 0;
};

} // namespace

// Printing the folder asks for the printer once and shows no message; the file's pages must match
// a layout computed separately.
TEST_F(PrintTest, AFolderPrintsItsCardsIntoAPdf)
{
    area->selectEntry(indexOf(QStringLiteral("名片夹")));
    ASSERT_TRUE(entry(ModifyMenu::Print)->isEnabled());
    trigger(ModifyMenu::Print);
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text.toStdString();
    ASSERT_TRUE(QFile::exists(pdf));

    // As many pages as the layout gives on that printer; 120 lines need more than one.
    const QVector<content::PrintCard> cards = cardsToPrint(box);
    ASSERT_EQ(cards.size(), 3);
    // A high-resolution PDF printer laid out with the same cards gives the page count the file is
    // expected to have.
    QPrinter same(QPrinter::HighResolution);
    same.setOutputFormat(QPrinter::PdfFormat);
    same.setOutputFileName(out.filePath(QStringLiteral("unused.pdf")));
    const int pages = int(layoutOn(same, same.width(), same.height(), cards, {}).size());
    EXPECT_GE(pages, 2);
    EXPECT_EQ(pdfPages(pdf), pages);

    const QString text = pdfText(pdf);
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed (scripts/deps.sh installs it)";
    // The footer checked is the last page's, page pages of pages.
    for (const QString &want :
         {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("13800001111"),
          QStringLiteral("备注 老同学"), QStringLiteral("第1行"), QStringLiteral("第120行"),
          QStringLiteral("wang@example.com"), QStringLiteral("修改时间"), content::pageFooter(pages, pages)})
        EXPECT_TRUE(text.contains(want)) << want.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("不在其中"))) << "a subfolder's cards are not printed";
}

TEST_F(PrintTest, ACardPrintsAlone)
{
    show(box);
    area->selectEntry(indexOf(QStringLiteral("张三")));
    trigger(ModifyMenu::Print);
    EXPECT_EQ(chosen, 1);
    // The single card's two lines fit on one page, and no other card's text is printed.
    EXPECT_EQ(pdfPages(pdf), 1);
    const QString text = pdfText(pdf);
    if (text.isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    EXPECT_TRUE(text.contains(QStringLiteral("13800001111")));
    EXPECT_FALSE(text.contains(QStringLiteral("李四")));
}

// The print dialog cancelled, over a printer it had already set up (as a default printer is):
// nothing is printed and nothing is said.
TEST_F(PrintTest, CancellingThePrintDialogPrintsAndSaysNothing)
{
    // The printer is set up before false is returned, so a missing file shows nothing was written
    // to it.
    area->modifyMenu()->choosePrinter = [this](QPrinter &printer) {
        ++chosen;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return false;
    };
    area->selectEntry(indexOf(QStringLiteral("名片夹")));
    trigger(ModifyMenu::Print);
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text.toStdString();
}

TEST_F(PrintTest, ALockedFolderCancelledAtThePromptPrintsNothing)
{
    ASSERT_TRUE(modify::lockFolder(box, QStringLiteral("芝麻")));
    show(0);
    area->selectEntry(indexOf(QStringLiteral("名片夹")));
    ui.clear();
    trigger(ModifyMenu::Print); // the prompt is cancelled
    EXPECT_EQ(ui.prompts.size(), 1);
    // The password is asked before the printer, so a cancelled prompt leaves the printer unasked
    // and shows no message.
    EXPECT_EQ(chosen, 0);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(ui.messages.empty());

    // The right password prints it.
    ui.passwordAnswers = {文件夹密码期望值(contentOf(box))};
    trigger(ModifyMenu::Print);
    EXPECT_EQ(chosen, 1);
    // With the right password the same trigger asks for the printer and writes the file.
    EXPECT_TRUE(QFile::exists(pdf));
}

TEST_F(PrintTest, AnEmptyFolderIsToldAndNothingIsAsked)
{
    folder(0, QStringLiteral("空"));
    show(0);
    area->selectEntry(indexOf(QStringLiteral("空")));
    trigger(ModifyMenu::Print);
    // An empty folder is reported by name before any printer is asked for.
    EXPECT_EQ(chosen, 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("“空”里没有可以打印的卡片。"));
}

TEST_F(PrintTest, APageLooksRightAsAnImage)
{
    const QVector<content::PrintCard> cards = cardsToPrint(box);
    // Field types give 电话 blue and 邮件 green, 0x008000, whose green of 128 passes the test below.
    const QVector<content::FieldType> table = {
        {QStringLiteral("电话"), QStringLiteral("电话"), 0x0000FF, 0, QStringLiteral("电话")},
        {QStringLiteral("邮件"), QStringLiteral("邮件"), 0x008000, 0, QStringLiteral("邮件")}};
    const QImage page = renderPrintPage(cards, table, QSize(827, 1169), 0);
    ASSERT_FALSE(page.isNull());
    EXPECT_TRUE(page.save(qjb::test::screenshotDir() + QStringLiteral("/print_page1.png")));
    // Text is drawn, and the first card's mail address is in its type's colour (green).
    bool green = false, dark = false;
    // Every pixel is scanned for a green one (green over 100, red and blue under 60) and a dark
    // one (all three under 60).
    for (int y = 0; y < page.height(); y += 1)
        for (int x = 0; x < page.width(); x += 1) {
            const QColor c = page.pixelColor(x, y);
            green = green || (c.green() > 100 && c.red() < 60 && c.blue() < 60);
            dark = dark || (c.red() < 60 && c.green() < 60 && c.blue() < 60);
        }
    EXPECT_TRUE(green);
    EXPECT_TRUE(dark);
}

TEST_F(PrintTest, PrintingWorksOnReadOnlyData)
{
    // The read-only flag is turned off right after the print, before the checks, so it lasts only
    // for this one action.
    qjb::setReadOnlyData(true);
    area->selectEntry(indexOf(QStringLiteral("名片夹")));
    trigger(ModifyMenu::Print);
    qjb::setReadOnlyData(false);
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text.toStdString();
    EXPECT_TRUE(QFile::exists(pdf));
}
