/*
 * Builds the busy strip at the bottom of the window. Each Timer2 timeout advances the mark number
 * kept in Tag and repaints the centred message with the new mark. The strip starts hidden, and its
 * timer is not started here.
 */
#include "mainwin/busy.h"

#include "controls/fonts.h"
#include "mainwin/busy_mark.h"

#include <QPainter>

namespace qjb {

BusyStrip::BusyStrip(QWidget *window) : QWidget(window)
{
    setFont(宋体(9));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(236, 246, 252));
    setPalette(pal);
    Timer2.setInterval(300);
    connect(&Timer2, &QTimer::timeout, this, &BusyStrip::tick);
    hide();
}

void BusyStrip::tick()
{
    text_ = busyText(busyTick(Tag));
    update();
}

void BusyStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(QColor(0, 90, 140));
    p.drawLine(0, 0, width(), 0);
    p.setPen(Qt::black);
    p.setFont(font());
    const QFontMetrics fm(font());
    // Centred horizontally: a text wider than the strip gets a negative x and is cut off at both
    // ends.
    const int x = (width() - fm.horizontalAdvance(text_)) / 2;
    p.drawText(x, 10 + fm.ascent(), text_);
}

} // namespace qjb
