/*
 * Hooks one target widget with an event filter, turns its vertical wheel events into WheelScroll,
 * and consumes them so that the widget never gets them. The m_installed flag makes repeated enable
 * and disable calls harmless. Switching to a new target first removes the filter from the old one,
 * and the destructor removes it too.
 */
#include "controls/wheel.h"

#include <QWheelEvent>

namespace qjb
{

MouseWheel::MouseWheel(QObject *parent) : QObject(parent) {}

MouseWheel::~MouseWheel()
{
    DisableWheel();
}

void MouseWheel::sethWndCapture(QWidget *window)
{
    // The hook belongs to the window it was installed on; a new target starts uninstalled.
    if (window != m_target)
        DisableWheel();
    m_target = window;
}

void MouseWheel::EnableWheel()
{
    // Does nothing without a target or when the filter is already installed.
    if (!m_target || m_installed)
        return;
    m_target->installEventFilter(this);
    m_installed = true;
}

void MouseWheel::DisableWheel()
{
    if (!m_installed)
        return;
    // The target is a QPointer, so a destroyed widget reads as null and only the flag is reset.
    if (m_target)
        m_target->removeEventFilter(this);
    m_installed = false;
}

int MouseWheel::keyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    int k = 0;
    if (buttons & Qt::LeftButton)
        k |= 0x1;
    if (buttons & Qt::RightButton)
        k |= 0x2;
    if (modifiers & Qt::ShiftModifier)
        k |= 0x4;
    if (modifiers & Qt::ControlModifier)
        k |= 0x8;
    if (buttons & Qt::MiddleButton)
        k |= 0x10;
    return k;
}

bool MouseWheel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_target || event->type() != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    auto *w = static_cast<QWheelEvent *>(event);
    // Only the vertical wheel; a tilt sideways is another message and passes on.
    const int delta = w->angleDelta().y();
    if (delta == 0)
        return QObject::eventFilter(watched, event);
    const QPoint global = w->globalPosition().toPoint();
    // The delta and the screen position are cut to 16 bits before being widened to the signal's
    // parameter types.
    emit WheelScroll(keyState(w->buttons(), w->modifiers()), qint16(delta), qint16(global.x()), qint16(global.y()));
    // Returning true consumes the event, so the target never sees it.
    return true;
}

} // namespace qjb
