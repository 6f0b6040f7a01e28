/*
 * Paints the scroll bar from a sprite and passes mouse input to the VScrollState it owns, which
 * holds the value, the range and the look. The constructor routes the state's redraw hook to
 * update() and its change hook to the Change signal, so every decision the state makes reaches the
 * screen and listeners through those two callbacks. A press on an arrow or double arrow starts the
 * repeat timer, each timeout calls repeatTick and then reloads the interval, and a release stops
 * it. Before the state reads its geometry, the widget brings the state's height in line with its
 * own.
 */
#include "controls/vscroll.h"

#include "controls/graphics.h"

#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>

namespace qjb
{

namespace
{

// Sprite layout: one column of 17 pixels per look, parts stacked downwards.
constexpr int kNormal = 0, kHover = 17, kPressed = 34, kDisabled = 51;
// Rows inside each column: the track slice is 15 pixels high and stretched, the thumb row holds a
// top cap, a middle and a bottom cap at offsets 0, 3 and 14, and the grip is 5 pixels.
constexpr int kUpY = 0, kDownY = 17, kUpUpY = 34, kDownDownY = 51, kTrackY = 70, kThumbY = 85, kGripY = 102;

QPixmap loadSprite()
{
    initControlImages();
    // The static pixmap is loaded once per process, and each call returns a shared copy of it.
    static const QPixmap sprite(QStringLiteral(":/images/vscroll.png"));
    return sprite;
}

QPixmap loadSprite2x()
{
    initControlImages();
    static const QPixmap sprite(QStringLiteral(":/images/vscroll_2x.png"));
    return sprite;
}

} // namespace

VScroll::VScroll(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(17);
    setMinimumHeight(34);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The state starts at 100 ms and goes back to 500 ms on release, so the timer always reads its
    // interval from the state.
    repeat_.setInterval(state_.repeatInterval());
    connect(&repeat_, &QTimer::timeout, this, [this] {
        state_.repeatTick();
        // After the first tick the state has lowered its interval to 50 ms, so a held button
        // repeats faster from then on.
        repeat_.setInterval(state_.repeatInterval());
    });
    state_.onRedraw = [this] { update(); };
    state_.onChange = [this] { emit Change(); };
    state_.setHeight(height());
}

void VScroll::syncHeight()
{
    // The state raises any height below 34 to 34, so the comparison uses the same floor. Without
    // this check every paint would call setHeight, whose redraw calls update() and schedules yet
    // another paint.
    if (state_.height() != std::max(height(), 34))
        state_.setHeight(height());
}

void VScroll::paintEvent(QPaintEvent *)
{
    syncHeight();
    QPainter p(this);
    const ScrollGeometry g = state_.geometry();
    const int s = g.height;
    const QString &st = state_.visualState();
    // Picks the sprite column: disabled comes first, then the part's pressed name, then its hover
    // name, each compared with the single look string the state keeps.
    auto column = [&](ScrollPart part) {
        if (!state_.Enabled())
            return kDisabled;
        if (st == pressedName(part))
            return kPressed;
        if (st == hoverName(part))
            return kHover;
        return kNormal;
    };
    // On a dense device the parts come from the sprite drawn at twice the size. The engine's
    // device is the image when the bar is rendered into one.
    const QPaintDevice *device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    // A ratio of 1.5 or more counts as dense, so 2.0 takes the large sprite and 1.25 the normal
    // one.
    const bool denseDevice = (device ? device : this)->devicePixelRatio() >= 1.5;
    // The sprites are read when a bar is first drawn, the large one only for a dense device.
    if (sprite_.isNull())
        sprite_ = loadSprite();
    if (denseDevice && sprite2x_.isNull())
        sprite2x_ = loadSprite2x();
    // The large sprite is used only when it is exactly twice the normal one, so the doubled source
    // rectangles land on the same parts. A missing or mismatched file falls back to the normal
    // sprite.
    const bool dense = denseDevice && sprite2x_.size() == sprite_.size() * 2;
    // Draws a source slice srcH high into a rectangle 17 wide and h high; in the dense case every
    // source coordinate is doubled.
    auto blit = [&](ScrollPart part, int y, int srcY, int srcH, int h) {
        if (dense)
            p.drawPixmap(QRect(0, y, 17, h), sprite2x_, QRect(2 * column(part), 2 * srcY, 34, 2 * srcH));
        else
            p.drawPixmap(QRect(0, y, 17, h), sprite_, QRect(column(part), srcY, 17, srcH));
    };
    // The track goes first over the whole height, so the buttons and the thumb are drawn on top of
    // it.
    blit(ScrollPart::Track, 0, kTrackY, 15, s);
    blit(ScrollPart::Up, 0, kUpY, 17, 17);
    blit(ScrollPart::Down, s - 17, kDownY, 17, 17);
    if (g.fourButtons) {
        blit(ScrollPart::UpUp, 17, kUpUpY, 17, 17);
        blit(ScrollPart::DownDown, s - 34, kDownDownY, 17, 17);
    }
    // Bars shorter than 51 pixels show the buttons only.
    if (!g.showThumb)
        return;
    // A value's cell taller than 16 pixels gets a thumb that fills it. For example, unit 40 and
    // cellTop 17 give a top cap at 18, a middle at 21 stretched to 34, and a bottom cap at 54.
    if (g.fillingThumb) {
        const int top = clng(g.cellTop + 1);
        const int bottom = clng(g.cellTop + g.unit - 3);
        const int middle = clng(g.cellTop + 4);
        blit(ScrollPart::Thumb, middle, kThumbY + 3, 11, clng(g.unit - 6));
        blit(ScrollPart::Thumb, top, kThumbY, 3, 3);
        blit(ScrollPart::Thumb, bottom, kThumbY + 14, 3, 3);
    } else {
        blit(ScrollPart::Thumb, g.thumbTop, kThumbY, 17, 17);
    }
    // The grip is drawn last, over the thumb.
    blit(ScrollPart::Thumb, g.gripTop, kGripY, 5, 5);
}

void VScroll::pressAt(const QPoint &pos)
{
    if (!rect().contains(pos))
        return;
    syncHeight();
    state_.press(pos.y());
    // Only arrow and double-arrow presses set repeating, and a timer that is already running is
    // not restarted.
    if (state_.repeating() && !repeat_.isActive())
        repeat_.start(state_.repeatInterval());
}

void VScroll::mousePressEvent(QMouseEvent *e)
{
    pressAt(e->position().toPoint());
}

void VScroll::mouseMoveEvent(QMouseEvent *e)
{
    syncHeight();
    // The left button alone decides whether the track drags, while any held button chooses the
    // pressed look over the hover look.
    state_.move(e->position().toPoint().y(), e->buttons() & Qt::LeftButton, e->buttons() != Qt::NoButton);
}

void VScroll::mouseReleaseEvent(QMouseEvent *)
{
    // Stopping the timer first means no tick runs after the release. Reloading afterwards picks up
    // the 500 ms the state has just set, which is how long the next hold waits.
    repeat_.stop();
    state_.release();
    repeat_.setInterval(state_.repeatInterval());
}

void VScroll::mouseDoubleClickEvent(QMouseEvent *e)
{
    // A double click counts as another press, so a quick second click on an arrow still steps.
    pressAt(e->position().toPoint());
}

void VScroll::leaveEvent(QEvent *)
{
    state_.hoverLeft();
}

void VScroll::resizeEvent(QResizeEvent *)
{
    // A hidden widget gets no resize event, so syncHeight covers that case.
    state_.setHeight(height());
}

} // namespace qjb
