// The card from the keyboard: Up and Down choose a line, Return or F2 opens the edit box on it
// as a click does, Ctrl+E opens text mode as the marker does.
#include "content/content_area.h"

#include "controls/vscroll.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

void ContentArea::keyPressEvent(QKeyEvent *e)
{
    // Keys the search box or the list left unused come here too: only the card's own count.
    const bool open = hasFocus() && !cardTitle_.isEmpty() && Frame1->isHidden();
    if (!open) {
        QWidget::keyPressEvent(e);
        return;
    }
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::ControlModifier && e->key() == Qt::Key_E) {
        enterTextMode();
        return;
    }
    if (mods != Qt::NoModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Up:
        moveKeyLine(-1);
        return;
    case Qt::Key_Down:
        moveKeyLine(1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        editKeyLine();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void ContentArea::moveKeyLine(int step)
{
    const int last = int(cardLines_.size()) - 1;
    keyLine_ = std::clamp(keyLine_ + step, 0, std::max(last, 0));
    // Keep the line in view: the body shows R lines from the scroll bar's value.
    if (keyLine_ > 0 && !VScroll1->isHidden()) {
        const int rows = std::max(areaGeometry().R(), 1);
        const int top = VScroll1->Value();
        if (keyLine_ < top)
            VScroll1->Value(keyLine_);
        else if (keyLine_ >= top + rows)
            VScroll1->Value(keyLine_ - rows + 1);
    }
    update();
}

void ContentArea::editKeyLine()
{
    if (cardTitle_.isEmpty() || !Frame1->isHidden())
        return;
    const int last = int(cardLines_.size()) - 1;
    keyLine_ = std::clamp(keyLine_, 0, std::max(last, 0));
    保存();
    if (keyLine_ == 0) {
        placeBoxOnTitle();
        Text->setText(cardTitle_);
        TextTag = QStringLiteral("名称");
        Text->show();
        Text->setFocus();
        return;
    }
    // The edit box has room only on a shown line.
    const int top = VScroll1->Value();
    if (keyLine_ < top || keyLine_ >= top + std::max(areaGeometry().R(), 1))
        return;
    showBoxOn(keyLine_, int(cardLines_[keyLine_].size()));
}

void ContentArea::paintKeyMark(QPainter &p)
{
    if (!hasFocus() || cardTitle_.isEmpty() || !Frame1->isHidden() || !Text->isHidden())
        return;
    QRect r;
    if (keyLine_ == 0) {
        r = QRect(14, 55, VScroll1->x() - 16, 28);
    } else {
        const int k = keyLine_ - VScroll1->Value();
        if (k < 0 || k >= areaGeometry().R())
            return;
        const int right = VScroll1->isHidden() ? width() - 8 : VScroll1->x() - 2;
        r = QRect(8, 92 + 20 * k, right - 8, 17);
    }
    p.setPen(QPen(QColor(0, 0, 0), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

void ContentArea::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    update();
}

void ContentArea::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    update();
}
