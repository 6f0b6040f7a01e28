/*
 * Computes the bar's layout from its height and range, maps a mouse height to a part or a value,
 * and keeps the state that presses, drags and the repeat timer change. The geometry is rebuilt
 * from height, min, max and value on each call rather than stored. The look is a single string
 * holding a part's hover or pressed name, and press, move and repeatTick branch on it. Changes to
 * the look or the value notify through onRedraw, and changes to the value through onChange. Min
 * stays below max, and the value stays between them.
 */
#include "controls/vscroll_model.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace qjb
{

int clng(double x)
{
    // For example, 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(x)); // the default rounding mode sends halves to even
}

int intFloor(double x)
{
    // Rounds toward negative infinity, so -0.5 gives -1, where a plain cast would give 0.
    return static_cast<int>(std::floor(x));
}

QString hoverName(ScrollPart part)
{
    switch (part) {
    case ScrollPart::Up:
        return QStringLiteral("上");
    case ScrollPart::Down:
        return QStringLiteral("下");
    case ScrollPart::UpUp:
        return QStringLiteral("上上");
    case ScrollPart::DownDown:
        return QStringLiteral("下下");
    case ScrollPart::Thumb:
        return QStringLiteral("值");
    case ScrollPart::Track:
        return QStringLiteral("底");
    case ScrollPart::None:
        break;
    }
    return QString();
}

QString pressedName(ScrollPart part)
{
    const QString h = hoverName(part);
    // None has an empty hover name and so an empty pressed name, which no part's name equals.
    return h.isEmpty() ? h : h + QStringLiteral("按");
}

ScrollGeometry scrollGeometry(int height, int min, int max, int value)
{
    ScrollGeometry g;
    g.height = height;
    // From 86 pixels up there is room for the double-arrow buttons. The travel then starts at 34
    // and loses 68 pixels; otherwise it starts at 17 and loses 34.
    g.fourButtons = height >= 86;
    g.travelTop = g.fourButtons ? 34 : 17;
    g.travelLength = height - (g.fourButtons ? 68 : 34);
    // Each value from min to max owns an equal cell of the travel, computed in double so that max
    // - min + 1 cannot overflow. For example, height 86 with range 1 to 9 gives a travel of 18 and
    // a unit of 2.
    g.unit = double(g.travelLength) / (double(max) - double(min) + 1.0);
    g.cellTop = g.travelTop + g.unit * (double(value) - double(min));
    g.fillingThumb = g.unit > 16;
    if (g.fillingThumb) {
        g.thumbTop = clng(g.cellTop + 1);
        g.thumbHeight = clng(g.unit);
    } else {
        // The 17-pixel thumb is centred on the cell and then kept inside the travel. For example,
        // height 100 with range 1 to 100 at value 100 gives a cellTop of 65.68 and a raw top of
        // 58, which is cut to 66 - 17 = 49.
        int top = clng(g.cellTop + g.unit / 2 - 8);
        top = std::min(top, g.travelBottom() - 17);
        g.thumbTop = std::max(top, g.travelTop);
        g.thumbHeight = 17;
    }
    // The 5-pixel grip is centred on the cell in the same way and kept between travelTop + 5 and
    // travelBottom - 11.
    int grip = clng(g.cellTop + g.unit / 2 - 2);
    grip = std::min(grip, g.travelBottom() - 11);
    g.gripTop = std::max(grip, g.travelTop + 5);
    g.showThumb = height >= 51;
    return g;
}

ScrollPart scrollPartAt(const ScrollGeometry &g, int y)
{
    const int s = g.height;
    // Buttons are tested before the thumb, so they win wherever the two overlap. The double
    // buttons exist only above 85 pixels, which matches fourButtons.
    if (y < 17)
        return ScrollPart::Up;
    if (y > s - 17)
        return ScrollPart::Down;
    if (s > 85) {
        if (y > 16 && y < 34)
            return ScrollPart::UpUp;
        if (y > s - 34 && y < s - 17)
            return ScrollPart::DownDown;
    }
    if (g.fillingThumb) {
        if (y >= g.thumbTop && y <= g.thumbTop + g.unit)
            return ScrollPart::Thumb;
    } else if (y >= g.thumbTop && y <= g.thumbTop + 17) {
        return ScrollPart::Thumb;
    }
    return ScrollPart::Track;
}

int scrollValueAt(const ScrollGeometry &g, int y, int min)
{
    // Bars too short for a thumb map every height to 0, and the callers then clamp that to the
    // range.
    if (!g.fourButtons && g.height < 51)
        return 0;
    // Whole cells from the top of the travel, plus min. For example, travelTop 34, unit 2 and y 40
    // give floor(3) + 1 = 4. The result is clamped before the cast, because a tiny unit can push
    // it past int.
    const double v = std::floor((y - g.travelTop) / g.unit) + min;
    return static_cast<int>(std::clamp(v, double(INT_MIN), double(INT_MAX)));
}

void VScrollState::setMin(int v)
{
    // Min may rise only to INT_MAX - 1, so that max can stay one above it. A min above max drags
    // max along, so min 150 with max 100 makes max 151.
    min_ = std::min(v, INT_MAX - 1);
    if (max_ < min_ + 1)
        max_ = min_ + 1;
    clampValue();
    redraw();
}

void VScrollState::setMax(int v)
{
    max_ = std::max(v, INT_MIN + 1);
    // Likewise, max 0 with min 1 moves min to -1.
    if (max_ < min_ + 1)
        min_ = max_ - 1;
    clampValue();
    redraw();
}

void VScrollState::setValue(int v)
{
    if (v == value_)
        return;
    value_ = clamp(v);
    redraw();
    changed(); // also when clamping brought it back to where it was
}

void VScrollState::setEnabled(bool on)
{
    enabled_ = on;
    redraw();
}

void VScrollState::setHeight(int h)
{
    height_ = std::max(h, 34);
    redraw();
}

// Arrow and double-arrow presses step by the small or large change in 64 bits, so value plus step
// cannot overflow before the clamp. A thumb press only changes the look, so that a following move
// drags. A track press jumps to the value under the cursor.
void VScrollState::press(int y)
{
    if (!enabled_)
        return;
    const ScrollGeometry g = geometry();
    const ScrollPart part = scrollPartAt(g, y);
    long long target = value_;
    switch (part) {
    case ScrollPart::Up:
        target -= small_;
        repeating_ = true;
        break;
    case ScrollPart::Down:
        target += small_;
        repeating_ = true;
        break;
    case ScrollPart::UpUp:
        target -= large_;
        repeating_ = true;
        break;
    case ScrollPart::DownDown:
        target += large_;
        repeating_ = true;
        break;
    case ScrollPart::Thumb:
        setState(pressedName(part));
        return;
    case ScrollPart::Track:
        target = scrollValueAt(g, y, min_);
        break;
    case ScrollPart::None:
        return;
    }
    const int t = int(std::clamp<long long>(target, min_, max_));
    const QString s = pressedName(part);
    // Redraws when either the value or the look changed, but raises Change only when the value
    // moved. For example, pressing Up at the minimum redraws once for the pressed look and raises
    // nothing.
    const bool moved = t != value_, restyled = s != state_;
    value_ = t;
    state_ = s;
    if (moved || restyled)
        redraw();
    if (moved)
        changed();
}

void VScrollState::move(int y, bool leftDown, bool anyDown)
{
    if (!enabled_)
        return;
    // Drags while the thumb is pressed, or while the track is pressed with the left button held.
    // The value then follows the cell under y.
    if (state_ == QStringLiteral("值按") || (state_ == QStringLiteral("底按") && leftDown)) {
        const ScrollGeometry g = geometry();
        const int t = clamp(scrollValueAt(g, y, min_));
        if (t != value_) {
            value_ = t;
            changed();
        }
        redraw();
    }
    const ScrollPart part = scrollPartAt(geometry(), y);
    // After any drag the look follows the part under the cursor: its pressed name while a button
    // is held, otherwise its hover name.
    setState(anyDown ? pressedName(part) : hoverName(part));
}

void VScrollState::release()
{
    // The look is left as it is. The next first repeat waits 500 ms.
    repeating_ = false;
    interval_ = 500;
}

void VScrollState::repeatTick()
{
    interval_ = 50;
    long long v = value_;
    if (state_ == QStringLiteral("上按"))
        v -= small_;
    else if (state_ == QStringLiteral("下按"))
        v += small_;
    else if (state_ == QStringLiteral("上上按"))
        v -= large_;
    else if (state_ == QStringLiteral("下下按"))
        v += large_;
    else {
        // Once a move has taken the look off the pressed button, a tick only redraws and steps
        // nothing.
        redraw();
        return;
    }
    value_ = int(std::clamp<long long>(v, min_, max_));
    // A tick on a pressed arrow raises Change every time, even at either end where the value stays
    // put.
    changed(); // also at either end, where the value stays
    redraw();
}

void VScrollState::hoverLeft()
{
    if (!enabled_)
        return;
    state_.clear();
    redraw();
}

void VScrollState::clampValue()
{
    value_ = clamp(value_);
}

void VScrollState::changed()
{
    if (onChange)
        onChange();
}

void VScrollState::redraw()
{
    if (onRedraw)
        onRedraw();
}

void VScrollState::setState(const QString &s)
{
    if (s == state_)
        return;
    state_ = s;
    redraw();
}

} // namespace qjb
