// The in-place edit box, its keys, the quick-name menu and text mode of ContentArea.

#include "content/content_area.h"

#include "content/content_host.h"
#include "content/line_ops.h"
#include "controls/command.h"
#include "controls/fonts.h"
#include "controls/vscroll.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "engine/engine.h"
#include "store/record_ops.h"

#include <QAction>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

using namespace content;
using qjb::CRLF;

namespace
{

QString nowText()
{
    return dao::generalDateText(dao::nowLocal());
}

// A key that would change the box's text (typing, deleting, breaking or joining lines, cutting,
// pasting, undoing); moving the caret, selecting and copying change nothing.
bool changesText(const QKeyEvent *k)
{
    switch (k->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        break;
    }
    for (auto seq : {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
                     QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine,
                     QKeySequence::DeleteCompleteLine})
        if (k->matches(seq))
            return true;
    const QString text = k->text();
    return !text.isEmpty() && text.at(0).isPrint() && !(k->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
}

} // namespace

bool ContentArea::storeContent(const QString &text)
{
    // The edits ask mayChangeData() before they change anything; nothing reaches a read-only file.
    if (qjb::readOnlyData())
        return false;
    QString why;
    // The store keeps an empty text as one blank; an empty argument would leave the old content.
    冲突副本 copy;
    if (保存卡片内容(currentCardId_, text.isEmpty() ? QStringLiteral(" ") : text, &storedContent_, &copy, &why) != 0) {
        unsavedCardId_ = 0;
        unsavedReason_.clear();
        if (copy.id) {
            if (host_)
                host_->entryAdded(copy.id);
            qjb::MsgBox(QStringLiteral("卡片“") + cardTitle_ + QStringLiteral("”已在别处被修改（另一个程序或另一台电脑）。") +
                            CRLF + QStringLiteral("你的修改已保存；另一份内容保存在旁边的卡片“") + copy.name +
                            QStringLiteral("”里。"),
                        qjb::vbInformation);
        }
        return true;
    }
    // Said once: the edit stays in the card, and the next save or the close tries again.
    if (unsavedCardId_ != currentCardId_)
        qjb::MsgBox(QStringLiteral("无法保存修改！") + CRLF + QStringLiteral("错误原因如下： ") + CRLF + CRLF + why + CRLF +
                        CRLF + QStringLiteral("修改仍保留在卡片上，下次保存或关闭时会再试。"),
                    qjb::vbCritical);
    unsavedCardId_ = currentCardId_;
    unsavedReason_ = why;
    return false;
}

void ContentArea::保存()
{
    if (cardTitle_.isEmpty())
        return;
    if (TextTag != QStringLiteral("名称") || Text->isHidden()) {
        const int j = TextTag.toInt();
        const bool changed = !Text->isHidden() && TextTag != QStringLiteral("名称") && j >= 1 &&
                             j < cardLines_.size() && Text->text() != cardLines_[j];
        if (changed)
            cardLines_[j] = Text->text();
        if (changed || 有未保存修改()) {
            if (storeContent(joinContent(cardLines_)))
                cardLines_[0] = nowText();
            显示();
        }
        Text->hide();
        return;
    }
    const QString t = Text->text();
    // Hidden first: the messages and the list's click below may come back here.
    Text->hide();
    if (t.isEmpty()) {
        qjb::MsgBox(QStringLiteral("你没有输入的名字"), qjb::vbCritical);
    } else if (t.contains(u'\\')) {
        qjb::MsgBox(QStringLiteral("你输入的名字有“\\”") + CRLF + t, qjb::vbCritical);
    } else if (t == cardTitle_) {
        // unchanged
    } else if (host_ && host_->hasListEntryWithText(t)) {
        // The name is taken: the user is told why, then that entry is selected (and opened).
        qjb::MsgBox(QStringLiteral("“") + t + QStringLiteral(" ”已存在,请用其它名字"));
        host_->selectListEntryWithText(t);
    } else if (更新文件(currentCardId_, t, -1, QString()) != 0) {
        cardLines_[0] = nowText();
        if (host_)
            host_->setListEntryText(currentCardId_, t);
        cardTitle_ = t;
        显示();
    }
}

void ContentArea::保存内容()
{
    if (cardTitle_.isEmpty())
        return;
    if (storeContent(joinContent(cardLines_)))
        cardLines_[0] = nowText();
}

void ContentArea::placeBoxOnLine(int j)
{
    // On read-only data the box still shows the line for selecting and copying.
    Text->setReadOnly(qjb::readOnlyData());
    Text->setFont(qjb::宋体(9));
    const int left = VScroll1->x();
    Text->setGeometry(10, 91 + 20 * (j - VScroll1->Value()), VScroll1->isHidden() ? left + 5 : left - 12, 15);
}

void ContentArea::placeBoxOnTitle()
{
    Text->setReadOnly(qjb::readOnlyData());
    Text->setFont(qjb::黑体(19));
    // Tall enough to cover the drawn title, so that none of it shows below the box.
    const int bottom = 57 + QFontMetrics(Text->font()).height() + 1;
    Text->setGeometry(15, 52, VScroll1->x() - 5, std::min(bottom, 92) - 52);
}

bool ContentArea::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == Text || watched == Text4) && event->type() == QEvent::KeyPress && qjb::readOnlyData() &&
        changesText(static_cast<QKeyEvent *>(event))) {
        qjb::mayChangeData();
        return true;
    }
    if (watched == Text && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (handleEditKey(k->key()))
            return true;
        // Enter never reaches the box, Esc always opens the menu.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ContentArea::showBoxOn(int j, int caret)
{
    TextTag = QString::number(j);
    placeBoxOnLine(j);
    Text->setText(cardLines_[j]);
    Text->show();
    Text->setFocus();
    Text->setCursorPosition(caret);
}

bool ContentArea::handleEditKey(int key)
{
    if (key == Qt::Key_Escape) {
        快捷->popup(Text->mapToGlobal(QPoint(0, 0)));
        return true;
    }
    const bool titleEdit = TextTag == QStringLiteral("名称");
    if (titleEdit) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            保存();
            return true;
        }
        return false;
    }
    bool numeric = false;
    const int j = TextTag.toInt(&numeric);
    const int n = static_cast<int>(cardLines_.size()) - 1;
    if (!numeric || j < 1 || j > n || cardTitle_.isEmpty())
        return false;
    const int R = areaGeometry().R();
    const int caret = Text->cursorPosition();
    switch (key) {
    case Qt::Key_Backspace: {
        if (j <= 1 || caret != 0 || Text->hasSelectedText())
            return false;
        const int at = joinWithPrevious(cardLines_, j, Text->text());
        TextTag = QString::number(j - 1);
        保存内容();
        if (j - 1 >= VScroll1->Value() + R - 2)
            VScroll1->Value(VScroll1->Value() + 1);
        滚动条();
        显示();
        showBoxOn(j - 1, at);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (j > 999)
            return true;
        splitLine(cardLines_, j, Text->text(), caret);
        TextTag = QString::number(j + 1);
        保存内容();
        滚动条();
        VScroll1->Value(valueAfterDown(VScroll1->Value(), j + 1, R));
        显示();
        showBoxOn(j + 1, 0);
        return true;
    }
    case Qt::Key_Up: {
        if (j <= 1)
            return false;
        保存();
        VScroll1->Value(valueAfterUp(VScroll1->Value(), j - 1));
        showBoxOn(j - 1, caret);
        return true;
    }
    case Qt::Key_Down: {
        if (j >= n)
            return false;
        保存();
        VScroll1->Value(valueAfterDown(VScroll1->Value(), j + 1, R));
        showBoxOn(j + 1, std::max(caret, 0));
        return true;
    }
    case Qt::Key_Delete: {
        if (j >= n)
            return false;
        const QString text = Text->text();
        if (!text.isEmpty()) {
            if (caret != text.size() || Text->hasSelectedText())
                return false;
            const int at = joinWithNext(cardLines_, j, text);
            滚动条();
            显示();
            showBoxOn(j, at);
            保存内容();
            return true;
        }
        removeLine(cardLines_, j);
        保存内容();
        滚动条();
        显示();
        showBoxOn(j, 0);
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- quick names

void ContentArea::buildQuickMenu()
{
    快捷->clear();
    if (fieldTypes_.isEmpty()) {
        // Nothing to insert yet: the item only names the menu.
        快捷->addAction(QStringLiteral("快捷"))->setEnabled(false);
    }
    for (const FieldType &ft : fieldTypes_) {
        QString caption = ft.原名;
        const QString name = ft.原名;
        QAction *a = 快捷->addAction(caption.replace(u'&', QStringLiteral("&&")));
        connect(a, &QAction::triggered, this, [this, name] { insertQuickName(name); });
    }
    快捷->addSeparator();
    快捷->addAction(QStringLiteral("取消"));
}

void ContentArea::insertQuickName(const QString &caption)
{
    if (Text->isHidden() || !qjb::mayChangeData())
        return;
    const bool selected = Text->hasSelectedText();
    const int start = selected ? Text->selectionStart() : Text->cursorPosition();
    const int length = selected ? static_cast<int>(Text->selectedText().size()) : 0;
    int caret = 0;
    Text->setText(insertName(Text->text(), start, length, caption, &caret));
    Text->setCursorPosition(caret);
    Text->setFocus();
}

// ---------------------------------------------------------------- text mode

QString ContentArea::textModeContent() const
{
    // The box ends its lines with LF; the card's lines are separated by CR LF.
    return Text4->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
}

bool ContentArea::textModeShown() const
{
    return !Frame1->isHidden();
}

void ContentArea::enterTextMode()
{
    保存();
    // On read-only data text mode shows the whole card for reading and copying.
    Text4->setReadOnly(qjb::readOnlyData());
    Frame1->show();
    打开内容(currentCardId_);
    显示();
    // The keys go on in the text box, where the text is.
    Text4->setFocus(Qt::OtherFocusReason);
}

void ContentArea::文本保存()
{
    if (cardTitle_.isEmpty() || currentCardId_ == -1 || !qjb::mayChangeData())
        return;
    // A text that could not be stored stays in the box, to be saved again.
    if (!storeContent(textModeContent()))
        return;
    Command18[0]->setEnabled(false);
    文本关闭();
}

void ContentArea::文本关闭()
{
    // Hiding the box with the keyboard in it would pass the keyboard on down the tab chain: it
    // comes back to the card instead.
    const bool hadKeys = Frame1->isAncestorOf(window()->focusWidget());
    打开内容(currentCardId_);
    Frame1->hide();
    显示();
    if (hadKeys)
        setFocus(Qt::OtherFocusReason);
}
