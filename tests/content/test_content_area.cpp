// The content area on a real database: opening, drawing state, editing by key events on the
// real edit box, renaming, text mode, scrolling and opening values.

#include "content_fixture.h"

#include "controls/command.h"
#include "controls/vscroll.h"
#include "platform/passworddigest.h"

#include <QApplication>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QWheelEvent>

namespace
{

// Cards store line breaks as CR LF; tests build and compare content with it.
const QString CRLF = QStringLiteral("\r\n");

TEST_F(ContentTest, OpensACardIntoLinesAndHitAreas)
{
    const int id =
        newCard(QStringLiteral("名片"), QStringLiteral("电话:123 手机:456") + CRLF + QStringLiteral("第二行"));
    open(id);
    EXPECT_EQ(area->CurrentCardId(), id);
    EXPECT_EQ(area->CardTitle(), QStringLiteral("名片"));
    // Three lines: the header at index 0 and the two content lines.
    ASSERT_EQ(area->CardLines().size(), 3);
    EXPECT_FALSE(area->CardLines()[0].isEmpty());
    EXPECT_EQ(area->CardLines()[2], QStringLiteral("第二行"));
    ASSERT_EQ(area->HitAreas().size(), 2);
    EXPECT_EQ(area->HitAreas()[0].FullValue, QStringLiteral("123"));
    // Both values sit on the first content line, drawn in the first body row at y 93.
    EXPECT_EQ(area->HitAreas()[1].Y, 93);
    EXPECT_GT(area->HitAreas()[1].X, area->HitAreas()[0].X);
    // Two lines fit in the fifteen rows, so the bar stays hidden.
    EXPECT_TRUE(area->VScroll1->isHidden());

    // A missing record keeps what was shown; 清除 leaves nothing clickable.
    open(id + 1000);
    EXPECT_EQ(area->CurrentCardId(), id);
    area->清除();
    EXPECT_TRUE(area->CardTitle().isEmpty());
    EXPECT_TRUE(area->HitAreas().isEmpty());
}

// One key press on one line, with the stored content expected afterwards, the TextTag naming the
// edited line, and the edit box's caret and text.
struct EditCase {
    const char *name;
    QString content;
    int line;  // clicked line, 1-based
    int caret; // -1: the end
    int key;
    QString stored;
    QString tag;
    int boxCaret;
    QString boxText;
};

class EditKeys : public ContentTest, public ::testing::WithParamInterface<EditCase>
{
};

TEST_P(EditKeys, ChangeLinesAndStoreAtOnce)
{
    const EditCase &c = GetParam();
    const int id = newCard(QStringLiteral("卡"), c.content);
    open(id);
    const QVariant before = column(id, QStringLiteral("修改日期"));
    clickRow(c.line - 1);
    ASSERT_FALSE(area->Text->isHidden());
    // TextTag names the edited line by its 1-based number as text; while the title is edited it
    // holds 名称 instead.
    ASSERT_EQ(area->TextTag, QString::number(c.line));
    // -1 puts the caret at the end of the box's text.
    area->Text->setCursorPosition(c.caret < 0 ? static_cast<int>(area->Text->text().size()) : c.caret);
    key(c.key);
    EXPECT_EQ(stored(id), c.stored) << c.name;
    EXPECT_EQ(area->TextTag, c.tag) << c.name;
    EXPECT_EQ(area->Text->text(), c.boxText) << c.name;
    EXPECT_EQ(area->Text->cursorPosition(), c.boxCaret) << c.name;
    EXPECT_FALSE(area->Text->isHidden()) << c.name;
    // A key that leaves the content as it was must not write the record, so its 修改日期 stays.
    if (c.stored == c.content) {
        EXPECT_EQ(column(id, QStringLiteral("修改日期")), before) << c.name;
    }
    // The lines in memory are what was stored.
    QStringList lines = area->CardLines().mid(1);
    // An empty card is stored as one blank while its only line in memory is empty, so " " is
    // compared with an empty join.
    EXPECT_EQ(lines.join(CRLF), stored(id) == QStringLiteral(" ") ? QString() : stored(id)) << c.name;
}

// backspace_joins: caret 0 on "cd" joins it to "ab" with a blank, the caret then at 3, the old
// start. delete_joins: Delete at the end of "ab" adds "cd" without a blank, caret 2. Keys at the
// very start or end of the card change nothing, and Up and Down keep the caret column.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditKeys,
    ::testing::Values(EditCase{"split", QStringLiteral("abcdef"), 1, 3, Qt::Key_Return, QStringLiteral("abc\r\ndef"),
                               QStringLiteral("2"), 0, QStringLiteral("def")},
                      EditCase{"backspace_joins", QStringLiteral("x\r\nab\r\ncd"), 3, 0, Qt::Key_Backspace,
                               QStringLiteral("x\r\nab cd"), QStringLiteral("2"), 3, QStringLiteral("ab cd")},
                      EditCase{"delete_joins", QStringLiteral("ab\r\ncd\r\ne"), 1, -1, Qt::Key_Delete,
                               QStringLiteral("abcd\r\ne"), QStringLiteral("1"), 2, QStringLiteral("abcd")},
                      EditCase{"delete_removes_empty", QStringLiteral("a\r\n\r\nb"), 2, 0, Qt::Key_Delete,
                               QStringLiteral("a\r\nb"), QStringLiteral("2"), 0, QStringLiteral("b")},
                      EditCase{"delete_on_empty_last_line", QStringLiteral("a\r\n"), 2, 0, Qt::Key_Delete,
                               QStringLiteral("a\r\n"), QStringLiteral("2"), 0, QString()},
                      EditCase{"backspace_on_first_line", QStringLiteral("ab\r\ncd"), 1, 0, Qt::Key_Backspace,
                               QStringLiteral("ab\r\ncd"), QStringLiteral("1"), 0, QStringLiteral("ab")},
                      EditCase{"down_moves", QStringLiteral("ab\r\ncd"), 1, 1, Qt::Key_Down, QStringLiteral("ab\r\ncd"),
                               QStringLiteral("2"), 1, QStringLiteral("cd")},
                      EditCase{"up_moves", QStringLiteral("ab\r\ncd"), 2, 2, Qt::Key_Up, QStringLiteral("ab\r\ncd"),
                               QStringLiteral("1"), 2, QStringLiteral("ab")}),
    [](const ::testing::TestParamInfo<EditCase> &i) { return std::string(i.param.name); });

TEST_F(ContentTest, TypedTextIsStoredWhenAnotherLineIsClicked)
{
    const int id = newCard(QStringLiteral("卡"), QStringLiteral("ab\r\ncd"));
    open(id);
    clickRow(0);
    area->Text->end(false);
    QTest::keyClicks(area->Text, QStringLiteral("XY"));
    EXPECT_EQ(stored(id), QStringLiteral("ab\r\ncd")); // not before the line is left
    clickRow(1);
    EXPECT_EQ(stored(id), QStringLiteral("abXY\r\ncd"));
    EXPECT_EQ(area->TextTag, QStringLiteral("2"));
    // Delete at the end of what was typed joins the next line without a blank.
    const int id2 = newCard(QStringLiteral("卡2"), QStringLiteral("\r\ncd"));
    open(id2);
    clickRow(0);
    QTest::keyClicks(area->Text, QStringLiteral("ab"));
    key(Qt::Key_Delete);
    EXPECT_EQ(stored(id2), QStringLiteral("abcd"));
    EXPECT_EQ(area->Text->cursorPosition(), 2);
}

// A new card's content is two blanks: what the user types on its first line replaces them.
TEST_F(ContentTest, TypingOnALineOfBlanksReplacesThem)
{
    const int id = 新建文件记录(0, QStringLiteral("新卡"), 2, QStringLiteral(" "));
    ASSERT_EQ(stored(id), QStringLiteral("  "));
    open(id);
    clickRow(0);
    ASSERT_FALSE(area->Text->isHidden());
    // Chinese comes from the input method, the digits from the keys.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("电话:"));
    QApplication::sendEvent(area->Text, &typed);
    QTest::keyClicks(area->Text, QStringLiteral("123"));
    area->保存();
    // Nothing of the two blanks is left in what is stored.
    EXPECT_EQ(stored(id), QStringLiteral("电话:123"));

    // Text with blanks around it is edited where the caret is, as always.
    const int other = newCard(QStringLiteral("卡"), QStringLiteral("  ab"));
    open(other);
    clickRow(0);
    // Clicking into the line selects nothing, so typing does not replace the blanks; the click
    // right of the text leaves the caret at the end.
    EXPECT_FALSE(area->Text->hasSelectedText());
    QTest::keyClicks(area->Text, QStringLiteral("c"));
    area->保存();
    EXPECT_EQ(stored(other), QStringLiteral("  abc"));
}

TEST_F(ContentTest, UnchangedEditStoresNothing)
{
    const int id = newCard(QStringLiteral("卡"), QStringLiteral("ab\r\ncd"));
    open(id);
    const QVariant before = column(id, QStringLiteral("修改日期"));
    // The header shown must not change either when nothing was edited.
    const QString shownDate = area->CardLines()[0];
    clickRow(0);
    clickRow(1);
    area->保存();
    // 保存 ends the edit and hides the box even with nothing to store.
    EXPECT_TRUE(area->Text->isHidden());
    EXPECT_EQ(column(id, QStringLiteral("修改日期")), before);
    EXPECT_EQ(area->CardLines()[0], shownDate);
}

TEST_F(ContentTest, RowBelowTheLastLineAppendsOneLine)
{
    const int id = newCard(QStringLiteral("卡"), QStringLiteral("a"));
    open(id);
    // The card has one line, in row 0; only the row right under the last line adds a line.
    clickRow(2); // two rows below: nothing
    EXPECT_TRUE(area->Text->isHidden());
    EXPECT_EQ(area->CardLines().size(), 2);
    clickRow(1);
    ASSERT_EQ(area->CardLines().size(), 3);
    EXPECT_EQ(area->TextTag, QStringLiteral("2"));
    QTest::keyClicks(area->Text, QStringLiteral("b"));
    clickRow(0);
    EXPECT_EQ(stored(id), QStringLiteral("a\r\nb"));
}

TEST_F(ContentTest, ClearingTheOnlyLineStoresTheEmptyCard)
{
    const int id = newCard(QStringLiteral("卡"), QStringLiteral("abc"));
    open(id);
    clickRow(0);
    area->Text->clear();
    area->保存();
    // An emptied card is stored as one blank, while memory keeps the header and one empty line.
    EXPECT_EQ(stored(id), QStringLiteral(" "));
    EXPECT_EQ(area->CardLines().size(), 2);
}

TEST_F(ContentTest, EditIsSavedBeforeAnotherCardOpens)
{
    const int a = newCard(QStringLiteral("甲"), QStringLiteral("one"));
    const int b = newCard(QStringLiteral("乙"), QStringLiteral("two"));
    open(a);
    clickRow(0);
    area->Text->setText(QStringLiteral("uno"));
    open(b); // without the caller's 保存
    EXPECT_EQ(stored(a), QStringLiteral("uno"));
    // Only the edited card is written; the card being opened keeps its content.
    EXPECT_EQ(stored(b), QStringLiteral("two"));
    EXPECT_EQ(area->CardTitle(), QStringLiteral("乙"));
    // Opening another card ends the edit.
    EXPECT_TRUE(area->Text->isHidden());
    // As the window does when it closes.
    clickRow(0);
    area->Text->setText(QStringLiteral("dos"));
    area->保存();
    EXPECT_EQ(stored(b), QStringLiteral("dos"));
}

TEST_F(ContentTest, QuickNameInsertsTheStoredLabel)
{
    const int id = newCard(QStringLiteral("卡"), QStringLiteral("abcd"));
    open(id);
    clickRow(0);
    area->Text->setSelection(1, 2);
    // Escape with text selected opens the 快捷 menu; the selection "bc" stays, to be replaced.
    key(Qt::Key_Escape);
    EXPECT_TRUE(area->快捷->isVisible());
    QAction *mail = nullptr;
    QStringList captions;
    for (QAction *a : area->快捷->actions()) {
        captions << a->text();
        if (a->text() == QStringLiteral("E-mail:"))
            mail = a;
    }
    // 17 name actions plus two more; with no field types, as below, a single disabled action
    // stands in for the names.
    EXPECT_EQ(captions.size(), 17 + 2);
    EXPECT_EQ(captions.last(), QStringLiteral("取消"));
    ASSERT_NE(mail, nullptr);
    mail->trigger();
    // Triggering an action does not close the popup, so the test hides it.
    area->快捷->hide();
    EXPECT_EQ(area->Text->text(), QStringLiteral("aE-mail:d"));
    // The caret follows the inserted label: 1 + 7 = 8.
    EXPECT_EQ(area->Text->cursorPosition(), 8);
    // The change is only in the box until 保存.
    EXPECT_EQ(stored(id), QStringLiteral("abcd"));
    area->保存();
    EXPECT_EQ(stored(id), QStringLiteral("aE-mail:d"));

    // Without field types the menu has nothing to insert.
    area->setFieldTypes({});
    ASSERT_EQ(area->快捷->actions().size(), 3);
    EXPECT_FALSE(area->快捷->actions()[0]->isEnabled());
}

TEST_F(ContentTest, MarkerOfTheEditedLinePopsUpTheMenu)
{
    const int id = newCard(QStringLiteral("卡"), QStringLiteral("ab\r\ncd"));
    open(id);
    clickRow(1);
    // (8, 121) is on the marker left of row 1, the line being edited.
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(8, 93 + 20 + 8));
    EXPECT_TRUE(area->快捷->isVisible());
    area->快捷->hide();
    EXPECT_EQ(area->TextTag, QStringLiteral("2"));
}

TEST_F(ContentTest, RenameInPlace)
{
    const int id = newCard(QStringLiteral("旧名"), QStringLiteral("a"));
    // A second card makes "其它" a name already in the host's list.
    newCard(QStringLiteral("其它"), QStringLiteral("b"));
    open(id);
    struct Case {
        QString typed, message, name;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("你没有输入的名字"), QStringLiteral("旧名")},
        {QStringLiteral("a\\b"), QStringLiteral("你输入的名字有“\\”\r\na\\b"), QStringLiteral("旧名")},
        {QStringLiteral("其它"), QStringLiteral("“其它 ”已存在,请用其它名字"), QStringLiteral("旧名")},
        {QStringLiteral("新名"), QString(), QStringLiteral("新名")},
    };
    for (const Case &c : cases) {
        ui.clear();
        // The click at (200, 68), above the first body row at 93, starts editing the card's name:
        // the box shows CardTitle and TextTag becomes 名称.
        QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(200, 68));
        ASSERT_EQ(area->TextTag, QStringLiteral("名称"));
        ASSERT_FALSE(area->Text->isHidden());
        EXPECT_EQ(area->Text->text(), area->CardTitle());
        area->Text->setText(c.typed);
        key(Qt::Key_Return);
        // Return ends the rename whether the name is taken or refused.
        EXPECT_TRUE(area->Text->isHidden()) << c.typed.toStdString();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(ui.messages.empty());
        } else {
            ASSERT_EQ(ui.messages.size(), 1u);
        }
        if (!c.message.isEmpty()) {
            EXPECT_EQ(ui.messages[0].text, c.message);
        }
        // Only the last case changes the 名称 column; each refused name is explained in one message.
        EXPECT_EQ(column(id, QStringLiteral("名称")).toString(), c.name);
    }
    // Only the duplicate name made the area select the existing entry in the list.
    EXPECT_EQ(host.selected, QStringList{QStringLiteral("其它")});
    // The accepted name is also written into the host's list entry and the title.
    EXPECT_EQ(host.entries[id], QStringLiteral("新名"));
    EXPECT_EQ(area->CardTitle(), QStringLiteral("新名"));
}

TEST_F(ContentTest, TextModeAsksBeforeDroppingChanges)
{
    const int id = newCard(QStringLiteral("名片"), QStringLiteral("a\r\nb"));
    open(id);
    // (8, 65) switches to text mode, where Text4 shows the content lines joined by LF.
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(8, 65));
    ASSERT_TRUE(area->textModeShown());
    EXPECT_EQ(area->Text4->toPlainText(), QStringLiteral("a\nb"));
    // Command18[0] stays disabled until Text4 changes.
    EXPECT_FALSE(area->Command18[0]->isEnabled());
    area->Text4->setPlainText(QStringLiteral("changed"));
    EXPECT_TRUE(area->Command18[0]->isEnabled());

    // 关闭 after a change asks; No keeps the stored text.
    ui.answers = {qjb::vbNo};
    QTest::mouseClick(area->Command18[1], Qt::LeftButton, {}, QPoint(10, 10));
    // The question is recorded as one message and answered with the vbNo set above.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("内存已经改变，是否要保存\r\n\r\n名片"));
    // No still leaves text mode.
    EXPECT_FALSE(area->textModeShown());
    EXPECT_EQ(stored(id), QStringLiteral("a\r\nb"));

    // 保存 stores and leaves without asking.
    ui.clear();
    area->enterTextMode();
    area->Text4->setPlainText(QStringLiteral("x\ny"));
    QTest::mouseClick(area->Command18[0], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(area->textModeShown());
    EXPECT_EQ(stored(id), QStringLiteral("x\r\ny")); // lines of the text box are stored with CR LF
    // The stored lines are read back: header, x and y.
    EXPECT_EQ(area->CardLines().size(), 3);

    // Switching cards in text mode with changes: Yes stores into the card that was open.
    const int other = newCard(QStringLiteral("乙"), QStringLiteral("z"));
    area->enterTextMode();
    area->Text4->setPlainText(QStringLiteral("q"));
    // Yes writes Text4 into the card that was open before switching.
    ui.answers = {qjb::vbYes};
    open(other);
    EXPECT_EQ(stored(id), QStringLiteral("q"));
    // Text4 then holds the new card's content.
    EXPECT_EQ(area->Text4->toPlainText(), QStringLiteral("z"));
}

TEST_F(ContentTest, ScrollBarAndWheel)
{
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QStringLiteral("行%1 电话:%1").arg(i);
    const int id = newCard(QStringLiteral("长"), lines.join(CRLF));
    open(id);
    ASSERT_FALSE(area->VScroll1->isHidden());
    // Max 37 = 40 − 3 and LargeChange 15 = R; each line holds one 电话 value, so fifteen rows give
    // fifteen areas.
    EXPECT_EQ(area->VScroll1->Max(), 37);
    EXPECT_EQ(area->VScroll1->LargeChange(), 15);
    EXPECT_EQ(area->HitAreas().size(), 15);

    area->wheelAt(-120, QPoint(100, 200));
    EXPECT_EQ(area->VScroll1->Value(), 2);
    EXPECT_EQ(area->HitAreas()[0].FullValue, QStringLiteral("2"));
    area->wheelAt(120, QPoint(100, 200));
    area->wheelAt(120, QPoint(100, 200));
    // Two notches up from 2 stop at 1.
    EXPECT_EQ(area->VScroll1->Value(), 1);
    area->VScroll1->Value(37);
    area->wheelAt(-360, QPoint(100, 200));
    EXPECT_EQ(area->VScroll1->Value(), 37);
    EXPECT_EQ(area->HitAreas().size(), 4); // the last screen is not full
    area->wheelAt(-120, QPoint(100, 50));  // above the body: nothing
    EXPECT_EQ(area->VScroll1->Value(), 37);

    // Right of the body, at kW − 100, the wheel goes to the host's list, -120 as step +1.
    area->wheelAt(-120, QPoint(kW - 100, 200));
    host.page = 1;
    // With page 1 a wheel over the body goes to the help page instead, +120 as step -1, and the
    // bar stays at 37.
    area->wheelAt(120, QPoint(100, 200));
    EXPECT_EQ(host.listSteps, QList<int>{1});
    EXPECT_EQ(host.helpSteps, QList<int>{-1});
    EXPECT_EQ(area->VScroll1->Value(), 37);
}

TEST_F(ContentTest, ResizeRefitsTheScrollBarAndTheEditBox)
{
    QStringList lines;
    for (int i = 1; i <= 20; ++i)
        lines << QString::number(i);
    open(newCard(QStringLiteral("长"), lines.join(CRLF)));
    ASSERT_FALSE(area->VScroll1->isHidden()); // R = 15 < 20 + 2
    // With kW 600 and kH 413 the bar is at (424, 90, 17, 321) and the frame at (0, 88, 441, 324).
    EXPECT_EQ(area->VScroll1->geometry(), QRect(kW - 176, 90, 17, kH - 92));
    EXPECT_EQ(area->Frame1->geometry(), QRect(0, 88, kW - 159, kH - 89));
    clickRow(3);
    // The box is 412 wide with the bar shown, 17 pixels less than kW − 171 without it: the bar's
    // width.
    EXPECT_EQ(area->Text->width(), kW - 188);

    area->resize(700, 603); // R = 25: everything fits
    EXPECT_TRUE(area->VScroll1->isHidden());
    // Hiding the bar resets Value to 1.
    EXPECT_EQ(area->VScroll1->Value(), 1);
    EXPECT_EQ(area->Text->width(), 700 - 171);
    EXPECT_EQ(area->Text->y(), 91 + 20 * 3);

    area->resize(340, 300); // too small: the controls stay
    // The bar stays at x 524, where the 700-wide layout put it.
    EXPECT_EQ(area->VScroll1->x(), 700 - 176);

    area->resize(kW, kH);
    EXPECT_FALSE(area->VScroll1->isHidden());
    // Back at the old size: Max 17 = 20 − 3.
    EXPECT_EQ(area->VScroll1->Max(), 17);
    EXPECT_EQ(area->Text->width(), kW - 188);

    // A wheel event on the body scrolls by one line whatever its size.
    QWheelEvent wheel(QPointF(100, 200), area->mapToGlobal(QPointF(100, 200)), QPoint(), QPoint(0, -360), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area, &wheel);
    EXPECT_EQ(area->VScroll1->Value(), 2);
}

TEST_F(ContentTest, DownKeyScrollsNearTheBottomRow)
{
    QStringList lines;
    for (int i = 1; i <= 40; ++i)
        lines << QString::number(i);
    open(newCard(QStringLiteral("长"), lines.join(CRLF)));
    clickRow(11);      // line 12
    key(Qt::Key_Down); // line 13 < Value + R - 2
    EXPECT_EQ(area->VScroll1->Value(), 1);
    key(Qt::Key_Down); // line 14 = Value + R - 2
    EXPECT_EQ(area->VScroll1->Value(), 2);
    EXPECT_EQ(area->Text->y(), 91 + 20 * 12);
    key(Qt::Key_Up);
    EXPECT_EQ(area->VScroll1->Value(), 2);
    area->VScroll1->Value(20); // the line edited is above the view now
    // Above the view the box is moved to y -400.
    EXPECT_EQ(area->Text->y(), -400);
    area->VScroll1->Value(5);
    EXPECT_EQ(area->Text->y(), 91 + 20 * 8);
}

TEST_F(ContentTest, HoverAndClickOnAValue)
{
    open(newCard(QStringLiteral("卡"), QStringLiteral("网址:WWW.A.COM 电话:1")));
    ASSERT_EQ(area->HitAreas().size(), 2);
    const content::HitArea v = area->HitAreas()[0];
    QTest::mouseMove(area, QPoint(v.X + 3, v.Y + 7));
    // HoverIndex counts areas from 1; 0 means none.
    EXPECT_EQ(area->HoverIndex(), 1);
    EXPECT_NE(area->cursor().shape(), Qt::ArrowCursor); // the hand
    // 30 pixels lower is outside the value's row.
    QTest::mouseMove(area, QPoint(v.X + 3, v.Y + 30));
    EXPECT_EQ(area->HoverIndex(), 0);
    EXPECT_EQ(area->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseMove(area, QPoint(30, 20)); // the logo
    EXPECT_NE(area->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(v.X + 3, v.Y + 7));
    EXPECT_EQ(opener->urls, QStringList{QStringLiteral("http://www.a.com")});
    EXPECT_TRUE(area->Text->isHidden()); // opening a value does not start an edit

    QSignalSpy logo(area, &ContentArea::logoClicked);
    QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(30, 20));
    // The logo gives logoClicked rather than opening anything.
    EXPECT_EQ(logo.count(), 1);
}

TEST_F(ContentTest, BadInputShowsAndEditsWithoutLoss)
{
    QStringList lines;
    lines << QString(5000, u'x');
    lines << QStringLiteral("cr\ronly\ttab") + QChar(0) + QStringLiteral("nul");
    lines << QString::fromUtf8("\xF0\x9F\x98\x80 straße 电话:\xF0\x9F\x98\x80");
    for (int i = 0; i < 4200; ++i)
        lines << QStringLiteral("第%1行 电话:%1 QQ:%1").arg(i);
    // Over 100000 characters: a 5000-character line, one with CR, tab and NUL, one with characters
    // outside the code page, and 4200 labelled lines.
    const QString content = lines.join(CRLF);
    ASSERT_GT(content.size(), 100000);
    const int id = newCard(QStringLiteral("大"), content);
    open(id);
    // One more than the content lines, for the header.
    ASSERT_EQ(area->CardLines().size(), lines.size() + 1);
    EXPECT_TRUE(area->HitAreas()[0].FullValue == QString::fromUtf8("\xF0\x9F\x98\x80"));
    clickRow(0);
    EXPECT_EQ(area->Text->text(), QString(5000, u'x'));
    area->Text->end(false);
    QTest::keyClicks(area->Text, QStringLiteral("Z"));
    clickRow(1);
    lines[0] += u'Z';
    // The whole card, long lines and control characters included, is written back with only the Z
    // added.
    EXPECT_EQ(stored(id), lines.join(CRLF));
    // A line longer than a line edit usually holds is neither cut nor stored when unchanged.
    const QString huge = QString(40000, u'y');
    const int id2 = newCard(QStringLiteral("巨"), huge + CRLF + QStringLiteral("b"));
    open(id2);
    const QVariant before = column(id2, QStringLiteral("修改日期"));
    clickRow(0);
    clickRow(1);
    // The 40000-character line is not counted as changed by just entering and leaving it.
    EXPECT_EQ(column(id2, QStringLiteral("修改日期")), before);
    clickRow(0);
    area->Text->end(false);
    QTest::keyClicks(area->Text, QStringLiteral("!"));
    area->保存();
    EXPECT_EQ(stored(id2), huge + u'!' + CRLF + QStringLiteral("b"));
    // An empty field-type table draws plain text only.
    area->setFieldTypes({});
    area->显示();
    // With no field types the same lines give no hit areas.
    EXPECT_TRUE(area->HitAreas().isEmpty());
}

} // namespace

// A save the database will not take keeps the edit in the card, says so once, and is tried
// again by the next save; the card is not reloaded over it, and opening another card asks first.
TEST_F(ContentTest, AFailedSaveKeepsTheEditAndTriesAgain)
{
    const int a = newCard(QStringLiteral("甲"), QStringLiteral("one\r\ntwo"));
    const int b = newCard(QStringLiteral("乙"), QStringLiteral("other"));
    open(a);
    // The same file name SetUp created and opened.
    const QString path = dir.filePath(QStringLiteral("通讯数据.TX5"));
    const QString away = dir.filePath(QStringLiteral("away.TX5"));
    // The file is taken away from under the open database: no write can reach it.
    ASSERT_TRUE(QFile::rename(path, away));
    ui.clear();
    clickRow(0);
    area->Text->setText(QStringLiteral("uno"));
    area->保存();
    // The failed save says so once, and the edit stays in memory as pending.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("已被删除或移走"))) << ui.messages[0].text.toStdString();
    EXPECT_TRUE(area->有未保存修改());
    EXPECT_EQ(area->CardLines()[1], QStringLiteral("uno"));
    // A second line edited while it still fails: kept too, and not said again.
    clickRow(1);
    area->Text->setText(QStringLiteral("dos"));
    area->保存();
    // Still failing, but no second message.
    EXPECT_EQ(ui.messages.size(), 1u);
    // Reopening the same card does not put the stored text over the edit.
    area->打开内容(a);
    EXPECT_EQ(area->CardLines()[1], QStringLiteral("uno"));
    // Another card: the user is asked, and saying no keeps the edit and the card.
    ui.answers = {qjb::vbNo};
    area->打开内容(b);
    // Switching to another card with changes pending adds one question.
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_TRUE(ui.messages[1].text.contains(QStringLiteral("放弃这些修改吗"))) << ui.messages[1].text.toStdString();
    EXPECT_EQ(area->CardTitle(), QStringLiteral("甲"));
    EXPECT_EQ(area->CardLines()[2], QStringLiteral("dos"));

    // The file is back: the next save stores both lines.
    ASSERT_TRUE(QFile::rename(away, path));
    area->保存();
    // With the file back, 保存 writes both pending lines and clears the pending state.
    EXPECT_FALSE(area->有未保存修改());
    EXPECT_EQ(stored(a), QStringLiteral("uno\r\ndos"));
    area->打开内容(b);
    EXPECT_EQ(area->CardTitle(), QStringLiteral("乙"));
    // Nothing is pending now, so 乙 opens without a question and the count stays 2.
    EXPECT_EQ(ui.messages.size(), 2u);
}
