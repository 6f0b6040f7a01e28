#include "controls/focus_keeper.h"

#include <QApplication>
#include <QEvent>

namespace qjb {

FocusKeeper::FocusKeeper(QWidget *near)
{
    QWidget *window = near ? near->window() : QApplication::activeWindow();
    if (!window && QApplication::focusWidget())
        window = QApplication::focusWidget()->window();
    if (window)
        widget_ = window->focusWidget();
}

void FocusKeeper::restore()
{
    if (!widget_ || !widget_->isVisible() || !widget_->isEnabled())
        return;
    // In an inactive window this only notes the widget, which then gets the focus when the
    // window is activated again.
    widget_->setFocus(Qt::OtherFocusReason);
}

DialogFocus::~DialogFocus()
{
    // Nothing is given back from here: the windows may be going too.
    for (FocusKeeper *k : std::as_const(open_)) {
        k->release();
        delete k;
    }
}

bool DialogFocus::eventFilter(QObject *watched, QEvent *e)
{
    const QEvent::Type type = e->type();
    if ((type != QEvent::Show && type != QEvent::Hide) || !watched->isWidgetType())
        return false;
    auto *w = static_cast<QWidget *>(watched);
    if (!w->isWindow() || !w->isModal() || w->windowType() == Qt::Popup)
        return false;
    if (type == QEvent::Hide) {
        closed(w);
        return false;
    }
    if (open_.contains(w))
        return false;
    // The owner is the window it opens over: its parent's, else the one active until now.
    QWidget *owner = w->parentWidget() ? w->parentWidget()->window() : QApplication::activeWindow();
    if (!owner || owner == w)
        return false;
    open_.insert(w, new FocusKeeper(owner));
    connect(w, &QObject::destroyed, this, &DialogFocus::closed, Qt::UniqueConnection);
    return false;
}

void DialogFocus::closed(QObject *dialog)
{
    // At once where the owner is still active, else when it is activated again.
    delete open_.take(dialog);
}

} // namespace qjb
