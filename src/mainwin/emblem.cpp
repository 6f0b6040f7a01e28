#include "mainwin/emblem.h"

#include "mainwin/emblem_cycle.h"

#include <QPaintEngine>
#include <QPainter>

static void initEmblemImages()
{
    Q_INIT_RESOURCE(emblem);
}

namespace qjb {

Emblem::Emblem(QWidget *picture1) : QWidget(picture1)
{
    initEmblemImages();
    Image1.load(QStringLiteral(":/images/emblem.png"));
    setGeometry(10, 1, kEmblemFrameSize, kEmblemFrameSize);
    // Clicks belong to the drawing area below: its logo region opens the about window.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Timer1.setInterval(100);
    connect(&Timer1, &QTimer::timeout, this, &Emblem::tick);
    Timer1.start();
}

void Emblem::tick()
{
    const int f = emblemTick(Tag);
    if (f >= 0 && f != shown_) {
        shown_ = f;
        update();
    }
}

void Emblem::paintEvent(QPaintEvent *)
{
    if (shown_ < 0 || Image1.isNull())
        return;
    QPainter p(this);
    const QPoint o = emblemFrameOrigin(shown_);
    // On a dense device the frame comes from the sheet drawn at twice the size, not enlarged.
    // The engine's device is the image when the emblem is rendered into one.
    const QPaintDevice *device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    const bool dense = (device ? device : this)->devicePixelRatio() >= 1.5;
    // The large sheet is read only where it is drawn from.
    if (dense && Image2.isNull() && !triedImage2_) {
        triedImage2_ = true;
        Image2.load(QStringLiteral(":/images/emblem_2x.png"));
    }
    if (dense && Image2.size() == Image1.size() * 2) {
        p.drawPixmap(QRect(0, 0, kEmblemFrameSize, kEmblemFrameSize), Image2,
                     QRect(o * 2, QSize(kEmblemFrameSize, kEmblemFrameSize) * 2));
        return;
    }
    p.drawPixmap(0, 0, Image1, o.x(), o.y(), kEmblemFrameSize, kEmblemFrameSize);
}

} // namespace qjb
