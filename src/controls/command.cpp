/*
 * Push button widget whose input state lives in a CommandBehaviour, its geometry in a
 * CommandLayout and its colours in what computeCommandColours returns. Setters store a value, run
 * relayout first when the type, caption, picture or picture position changes the geometry, and
 * schedule a repaint. Mouse, key and focus events feed m_behaviour, which decides presses, clicks
 * and hover, and the widget echoes each event as a signal. paintEvent chooses paintType3 for type
 * 3 and paintFlat otherwise; both draw face, frame, picture, then caption. A 3 ms timer, started
 * when hover begins, polls until the cursor has left and then emits MouseOut.
 */
#include "controls/command.h"

#include "controls/fonts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QShortcut>

namespace qjb
{

int commandMouseButton(Qt::MouseButton b)
{
    // Only left, right and middle map to behaviour numbers; any other button becomes NoButton.
    switch (b) {
    case Qt::LeftButton:
        return CommandBehaviour::Left;
    case Qt::RightButton:
        return CommandBehaviour::Right;
    case Qt::MiddleButton:
        return CommandBehaviour::Middle;
    default:
        return CommandBehaviour::NoButton;
    }
}

int commandMouseButtons(Qt::MouseButtons b)
{
    // Held buttons as a bit set: left 1, right 2, middle 4, so left and middle together give 5.
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

int commandShiftState(Qt::KeyboardModifiers m)
{
    // Shift 1, Ctrl 2, Alt 4, so Ctrl+Alt gives 6; other modifiers are dropped.
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

Command::Command(QWidget *parent) : QWidget(parent)
{
    // Colours start from the application palette's active button colours until the setters change
    // them.
    const QPalette sys = QApplication::palette();
    m_背景色 = sys.color(QPalette::Active, QPalette::Button);
    m_前景色 = sys.color(QPalette::Active, QPalette::ButtonText);
    setFont(宋体(9));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover, false);
    m_overTimer.setInterval(3);
    connect(&m_overTimer, &QTimer::timeout, this, &Command::overTick);
    // Resized before relayout so the first layout and the type-3 corner mask match 75 by 25.
    resize(75, 25);
    relayout();
    updateCursor();
}

Command::~Command() = default;

void Command::set背景色(const QColor &c)
{
    m_背景色 = c;
    redraw();
}

void Command::set背景提示色(const QColor &c)
{
    m_背景提示色 = c;
    redraw();
}

void Command::set前景色(const QColor &c)
{
    m_前景色 = c;
    redraw();
}

void Command::set前景提示色(const QColor &c)
{
    m_前景提示色 = c;
    redraw();
}

void Command::set文字色(const QColor &c)
{
    m_文字色 = c;
    redraw();
}

void Command::set按钮类型(int type)
{
    // The type decides both the layout and whether the corner mask applies.
    m_type = type;
    relayout();
    redraw();
}

void Command::setCaption(const QString &caption)
{
    m_caption = caption;
    // The caption carries the access key, so the shortcut is rebuilt along with the layout.
    updateShortcut();
    relayout();
    redraw();
}

void Command::set色彩配置(int scheme)
{
    m_scheme = scheme;
    redraw();
}

void Command::set显示焦点框(bool on)
{
    m_showFocus = on;
    redraw();
}

void Command::setMousePointer(int pointer)
{
    m_mousePointer = pointer;
    updateCursor();
}

void Command::setMouseIcon(const QPixmap &icon)
{
    m_mouseIcon = icon;
    updateCursor();
}

void Command::set手形指针(bool on)
{
    m_hand = on;
    updateCursor();
}

void Command::set软斜角(bool on)
{
    m_soft = on;
    redraw();
}

void Command::set正常图(const QPixmap &p)
{
    m_picture = p;
    relayout();
    redraw();
}

void Command::set正常图2x(const QPixmap &p)
{
    m_picture2x = p;
    redraw();
}

void Command::set之上图(const QPixmap &p)
{
    m_hoverPicture = p;
    redraw();
}

void Command::set图的位置(int position)
{
    m_picturePosition = position;
    relayout();
    redraw();
}

void Command::set使用黑白图(bool on)
{
    m_greyUntilHover = on;
    redraw();
}

void Command::set特殊效果(int effect)
{
    m_effect = effect;
    redraw();
}

void Command::set复选(bool on)
{
    m_behaviour.check = on;
    redraw();
}

void Command::set复选值(bool on)
{
    m_behaviour.value = on;
    redraw();
}

void Command::set默认按钮(bool on)
{
    m_default = on;
    redraw();
}

void Command::DisableRefresh()
{
    // While off, paintEvent draws nothing; setters still store values and relayout, so Refresh
    // shows everything set in between.
    m_drawing = false;
}

void Command::Refresh()
{
    m_drawing = true;
    relayout();
    update();
}

void Command::clickByKey()
{
    // The visibility test comes first, so a hidden button never reaches keyClick and emits
    // nothing.
    if (!isVisible() || !m_behaviour.keyClick())
        return;
    redraw();
    emit Click();
}

CommandColours Command::colours() const
{
    CommandColourInput in;
    in.scheme = m_scheme;
    in.soft = m_soft;
    in.hovered = m_behaviour.hovered;
    in.背景色 = m_背景色;
    // The hint colour getters fall back to the plain colours when no hint colour is set.
    in.背景提示色 = 背景提示色();
    in.前景色 = m_前景色;
    in.前景提示色 = 前景提示色();
    in.system = QApplication::palette();
    // A button with no parent takes the parent colours from its own palette.
    const QWidget *host = parentWidget() ? parentWidget() : this;
    in.parentBackground = host->palette().color(host->backgroundRole());
    in.parentText = host->palette().color(host->foregroundRole());
    return computeCommandColours(in);
}

QRegion Command::shapeFor(QSize size, int type)
{
    // Only type 3 of at least 7 by 7 gets a shape; the empty region tells relayout to clear the
    // mask.
    if (type != 3 || size.width() < 7 || size.height() < 7)
        return QRegion();
    // Three pixels off each corner: the corner itself and its two neighbours on the edges.
    const int w = size.width(), h = size.height();
    QRegion r(0, 0, w, h);
    // dx and dy point inwards: for corner (w - 1, 0) they are -1 and 1, removing (w - 1, 0), (w -
    // 2, 0) and (w - 1, 1); a 75 by 25 button loses 12 pixels.
    for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)}) {
        const int dx = corner.x() == 0 ? 1 : -1;
        const int dy = corner.y() == 0 ? 1 : -1;
        r -= QRegion(corner.x(), corner.y(), 1, 1);
        r -= QRegion(corner.x() + dx, corner.y(), 1, 1);
        r -= QRegion(corner.x(), corner.y() + dy, 1, 1);
    }
    return r;
}

void Command::relayout()
{
    m_layout = layoutCommand(size(), m_type, m_caption, font(), m_picture.size(), m_picturePosition);
    const QRegion shape = shapeFor(size(), m_type);
    // Clearing on an empty shape restores the full rectangle when the type leaves 3 or the button
    // shrinks below 7 pixels.
    if (shape.isEmpty())
        clearMask();
    else
        setMask(shape);
}

void Command::updateCursor()
{
    // Pointer 99 acts like 手形指针; a set MouseIcon replaces the pointing hand in both cases.
    if (m_hand || m_mousePointer == 99)
        setCursor(m_mouseIcon.isNull() ? QCursor(Qt::PointingHandCursor) : QCursor(m_mouseIcon));
    else
        setCursor(Qt::ArrowCursor);
}

void Command::updateShortcut()
{
    // The old shortcut is deleted before a new one is made, so a changed caption never leaves two
    // access keys; when none is returned the button has no shortcut until the next caption.
    delete m_shortcut;
    m_shortcut = nullptr;
    m_shortcut = makeAccessShortcut(this, m_caption);
    if (!m_shortcut)
        return;
    connect(m_shortcut, &QShortcut::activated, this, &Command::clickByKey);
}

void Command::redraw()
{
    update();
}

void Command::overTick()
{
    // hoverTick gets whether the cursor is still inside and returns true once hover has ended;
    // until then the timer keeps polling.
    if (!m_behaviour.hoverTick(m_cursorInside))
        return;
    m_overTimer.stop();
    redraw();
    emit MouseOut();
}

void Command::resizeEvent(QResizeEvent *)
{
    relayout();
    update();
}

void Command::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange) {
        m_behaviour.enabled = isEnabled();
        // Dropping pressed look and hover keeps a re-enabled button from coming back pressed or
        // lit.
        if (!isEnabled()) {
            m_behaviour.pressedLook = false;
            m_behaviour.hovered = false;
        }
        update();
    } else if (e->type() == QEvent::FontChange) {
        // The caption's size depends on the font, so the layout is recomputed.
        relayout();
        update();
    } else if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ParentChange) {
        update();
    }
    QWidget::changeEvent(e);
}

void Command::mousePressEvent(QMouseEvent *e)
{
    // The press is recorded before the signal, so MouseDown handlers see the pressed state.
    m_behaviour.press(commandMouseButton(e->button()));
    redraw();
    emit MouseDown(commandMouseButton(e->button()), commandShiftState(e->modifiers()), e->position().x(),
                   e->position().y());
}

void Command::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The second press of a double-click counts as a press of its own.
    if (e->button() == Qt::LeftButton)
        mousePressEvent(e);
}

void Command::mouseReleaseEvent(QMouseEvent *e)
{
    const bool inside = rect().contains(e->position().toPoint());
    // m_behaviour decides from the button and whether the pointer is still over the widget if the
    // release is a click.
    const bool click = m_behaviour.release(commandMouseButton(e->button()), inside);
    redraw();
    emit MouseUp(commandMouseButton(e->button()), commandShiftState(e->modifiers()), e->position().x(),
                 e->position().y());
    if (click) {
        // repaint draws the released look at once, before a Click handler that may block or open a
        // window.
        repaint();
        emit Click();
    }
}

void Command::mouseMoveEvent(QMouseEvent *e)
{
    m_cursorInside = rect().contains(e->position().toPoint());
    // Taken before move so a change of look without a new hover, such as dragging a pressed button
    // out and back, still repaints.
    const int before = m_behaviour.drawState();
    if (m_behaviour.move(commandMouseButtons(e->buttons()), m_cursorInside)) {
        m_overTimer.start();
        redraw();
        emit MouseOver();
    } else if (before != m_behaviour.drawState()) {
        redraw();
    }
    emit MouseMove(commandMouseButtons(e->buttons()), commandShiftState(e->modifiers()), e->position().x(),
                   e->position().y());
}

void Command::enterEvent(QEnterEvent *e)
{
    // m_cursorInside is what overTick hands to hoverTick.
    m_cursorInside = true;
    QWidget::enterEvent(e);
}

void Command::leaveEvent(QEvent *e)
{
    m_cursorInside = false;
    QWidget::leaveEvent(e);
}

void Command::keyPressEvent(QKeyEvent *e)
{
    // KeyDown goes out for every key, before Space or the arrows act.
    emit KeyDown(e->key(), commandShiftState(e->modifiers()));
    switch (e->key()) {
    case Qt::Key_Space:
        // Auto-repeat is ignored, so holding Space presses once.
        if (!e->isAutoRepeat()) {
            m_behaviour.spacePress();
            redraw();
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Arrow keys move the focus along the tab order: Left and Up back, Right and Down forward.
        focusNextPrevChild(false);
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusNextPrevChild(true);
        break;
    default:
        break;
    }
    // KeyPress carries the first character's code; keys with no text emit none.
    if (!e->text().isEmpty())
        emit KeyPress(e->text().at(0).unicode());
}

void Command::keyReleaseEvent(QKeyEvent *e)
{
    if (e->isAutoRepeat())
        return;
    emit KeyUp(e->key(), commandShiftState(e->modifiers()));
    // spaceRelease says whether the Space press becomes a click; repaint shows the released look
    // before Click.
    if (e->key() == Qt::Key_Space && m_behaviour.spaceRelease()) {
        repaint();
        emit Click();
    }
}

void Command::focusInEvent(QFocusEvent *e)
{
    m_behaviour.focused = true;
    redraw();
    QWidget::focusInEvent(e);
}

void Command::focusOutEvent(QFocusEvent *e)
{
    m_behaviour.focused = false;
    // A Space held while the focus leaves must not click later.
    m_behaviour.spaceDown = false;
    m_behaviour.pressedLook = false;
    redraw();
    QWidget::focusOutEvent(e);
}

// ---- painting ----

void Command::paintEvent(QPaintEvent *)
{
    if (!m_drawing || width() == 0 || height() == 0)
        return;
    QPainter p(this);
    p.setFont(font());
    const CommandColours k = colours();
    const int state = m_behaviour.drawState();
    if (m_type == 3)
        paintType3(p, k, state);
    else
        paintFlat(p, k, state);
}

namespace
{

void hline(QPainter &p, int x1, int x2, int y, const QColor &c)
{
    // Ends are inclusive: hline(p, 2, w - 3, …) on a 75-wide button fills x 2 to 72; a reversed
    // span on a tiny button draws nothing.
    if (x2 < x1)
        return;
    p.fillRect(QRect(x1, y, x2 - x1 + 1, 1), c);
}

void vline(QPainter &p, int x, int y1, int y2, const QColor &c)
{
    if (y2 < y1)
        return;
    p.fillRect(QRect(x, y1, 1, y2 - y1 + 1), c);
}

QImage maskedImage(const QPixmap &pic, const QColor &mask, bool grey)
{
    QImage img = pic.toImage().convertToFormat(QImage::Format_ARGB32);
    // Only RGB is compared, so a pixel of the key colour becomes fully transparent whatever its
    // alpha; the rest are greyed through 灰度 when asked.
    const QRgb key = mask.rgb() & 0xFFFFFF;
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
            else if (grey)
                line[x] = 灰度(QColor::fromRgba(line[x])).rgba();
        }
    }
    return img;
}

} // namespace

void Command::paintType3(QPainter &p, const CommandColours &k, int state)
{
    const int w = width(), h = height();
    const bool soft = m_soft;
    const QColor base = k.base;
    // off(n) shifts the base colour by n, honouring the soft-bevel setting.
    auto off = [&](int n) { return 色偏(base, n, soft); };
    const QColor frame(0, 60, 115), corner(16, 78, 123);
    const bool enabled = isEnabled();
    const bool hovered = m_behaviour.hovered;

    p.fillRect(rect(), k.face);
    if (!enabled) {
        p.fillRect(rect(), off(-24));
    } else if (state == 2) {
        for (int i = 0; i < h; ++i)
            hline(p, 0, w - 1, h - 1 - i, 色偏(off(-32), -25 * i / h, soft));
    } else {
        for (int i = 0; i < h; ++i)
            hline(p, 0, w - 1, i, off(-25 * i / h));
    }

    // Outer frame with the corners left open, and the four pixels just inside them.
    const QColor frameColour = enabled ? frame : off(-84);
    const QColor cornerColour = enabled ? corner : off(-72);
    // The frame stops two pixels short of each end, matching the three pixels the mask removes at
    // each corner.
    hline(p, 2, w - 3, 0, frameColour);
    hline(p, 2, w - 3, h - 1, frameColour);
    vline(p, 0, 2, h - 3, frameColour);
    vline(p, w - 1, 2, h - 3, frameColour);
    for (const QPoint pt : {QPoint(1, 1), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2)})
        p.fillRect(QRect(pt, QSize(1, 1)), cornerColour);

    // Pressed: dark inner lines at top and left, light ones at bottom and right, the reverse of
    // the resting bevel.
    if (enabled && state == 2) {
        hline(p, 2, w - 3, h - 2, off(16));
        hline(p, 2, w - 3, h - 3, off(10));
        vline(p, w - 2, 2, h - 3, off(5));
        vline(p, w - 3, 2, h - 3, base);
        hline(p, 2, w - 3, 1, off(-32));
        hline(p, 2, w - 3, 2, off(-24));
        vline(p, 1, 2, h - 3, off(-32));
        vline(p, 2, 3, h - 3, off(-22));
    } else if (enabled) {
        // The focus look needs 显示焦点框 and either the focus or the default-button flag; the orange
        // hover set wins over the blue one.
        const bool focusLook = (m_behaviour.focused || m_default) && m_showFocus;
        if (hovered || focusLook) {
            struct Set {
                QColor frame, bottom, top, second, sides;
            };
            const Set orange{{255, 178, 49}, {231, 150, 0}, {255, 243, 206}, {255, 219, 140}, {255, 203, 107}};
            const Set blue{{140, 174, 231}, {107, 130, 239}, {206, 231, 255}, {189, 215, 247}, {181, 209, 240}};
            const Set &s = hovered ? orange : blue;
            p.setPen(s.frame);
            p.drawRect(1, 2, w - 3, h - 5);
            hline(p, 2, w - 3, h - 2, s.bottom);
            hline(p, 2, w - 3, 1, s.top);
            hline(p, 2, w - 3, 2, s.second);
            vline(p, 2, 3, h - 3, s.sides);
            vline(p, w - 3, 3, h - 3, s.sides);
        } else {
            hline(p, 2, w - 3, h - 2, off(-48));
            hline(p, 2, w - 3, h - 3, off(-32));
            vline(p, w - 2, 2, h - 3, off(-36));
            vline(p, w - 3, 2, h - 4, off(-24));
            hline(p, 2, w - 3, 1, off(16));
            hline(p, 2, w - 3, 2, off(10));
            vline(p, 1, 2, h - 3, off(-5));
            vline(p, 2, 3, h - 4, off(-10));
        }
    }

    const QPoint shift = state == 2 && enabled ? QPoint(1, 1) : QPoint(0, 0);
    paintPicture(p, shift);
    QColor captionColour = hovered || state == 2 ? k.hoverCaption : k.caption;
    // Disabled captions ignore the hint colours and take a darkened base.
    if (!enabled)
        captionColour = off(-104);
    paintCaption(p, captionColour, base, shift);
}

void Command::paintFlat(QPainter &p, const CommandColours &k, int state)
{
    const int w = width(), h = height();
    const bool enabled = isEnabled();
    // A disabled button never draws hovered or pressed, whatever m_behaviour holds.
    const bool hovered = m_behaviour.hovered && enabled;
    const bool pressed = state == 2 && enabled;
    p.fillRect(rect(), k.face);
    const QRect frame(0, 0, w - 1, h - 1);

    if (m_type == 9) {
        if (pressed) {
            // A pressed tab under the cursor is filled darker: scheme 2 darkens the light
            // selection by 32, others lighten the selection by 128; pressed alone draws only the
            // frame.
            if (hovered)
                p.fillRect(rect(), m_scheme == 2 ? 色偏(k.selectionLight, -32, m_soft) : 提亮(k.selection, 128));
            p.setPen(k.selection);
            p.drawRect(frame);
        } else if (hovered) {
            p.fillRect(QRect(1, 1, w - 1, h - 1), k.selectionLight);
            p.setPen(k.selection);
            p.drawRect(frame);
        }
    } else {
        // Type 8, and the unused types drawn the same way but always raised.
        const bool raised = hovered || m_type != 8;
        if (pressed || raised) {
            // Pressed swaps highlight and shadow, so the same four lines draw sunken instead of
            // raised.
            const QColor tl = pressed ? k.shadow : k.highlight;
            const QColor br = pressed ? k.highlight : k.shadow;
            hline(p, 0, w - 1, 0, tl);
            vline(p, 0, 0, h - 1, tl);
            hline(p, 0, w - 1, h - 1, br);
            vline(p, w - 1, 0, h - 1, br);
        }
    }

    const QPoint shift = pressed ? QPoint(1, 1) : QPoint(0, 0);
    paintPicture(p, shift);
    if (!enabled) {
        if (m_type == 9) {
            paintCaption(p, k.shadow, QColor(), shift);
        } else {
            // A highlight copy one pixel down-right lies under the shadow text, ignoring the
            // pressed shift.
            paintCaption(p, k.highlight, QColor(), QPoint(1, 1));
            paintCaption(p, k.shadow, QColor(), QPoint(0, 0));
        }
    } else {
        // Passing the face as reference enables the caption effects; disabled captions pass an
        // invalid colour and get none.
        paintCaption(p, hovered || pressed ? k.hoverCaption : k.caption, k.face, shift);
    }
    if (m_behaviour.focused && m_showFocus)
        paintFocus(p);
}

void Command::paintCaption(QPainter &p, const QColor &colour, const QColor &reference, QPoint shift)
{
    if (m_caption.isEmpty())
        return;
    const QRect r = m_layout.caption.translated(shift);
    const int flags = commandTextFlags();
    // Effect 1 puts the darker copy down-right and the lighter up-left, effect 2 the reverse,
    // effect 3 only the darker copy down-right; other values draw the plain caption.
    if (reference.isValid() && m_effect >= 1 && m_effect <= 3) {
        const QColor dark = 色偏(reference, -40, m_soft);
        const QColor light = 色偏(reference, 40, m_soft);
        if (m_effect == 3) {
            p.setPen(dark);
            p.drawText(r.translated(1, 1), flags, m_caption);
        } else {
            p.setPen(m_effect == 1 ? dark : light);
            p.drawText(r.translated(1, 1), flags, m_caption);
            p.setPen(m_effect == 1 ? light : dark);
            p.drawText(r.translated(-1, -1), flags, m_caption);
        }
    }
    p.setPen(colour);
    p.drawText(r, flags, m_caption);
}

void Command::paintPicture(QPainter &p, QPoint shift)
{
    // Without a normal picture nothing is drawn, even when a hover picture is set.
    if (m_picture.isNull())
        return;
    const bool hovered = m_behaviour.hovered && isEnabled();
    // The layout keeps the 1x picture's size; on a dense device the 2x picture fills it with
    // its own pixels. The engine's device is the image when the button is rendered into one.
    const QPaintDevice *device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    // The 2x picture is used only when it is exactly twice the 1x size.
    const bool dense = (device ? device : this)->devicePixelRatio() >= 1.5 && m_picture2x.size() == m_picture.size() * 2;
    // A hover picture wins over the 2x one while hovered.
    const QPixmap &pic = hovered && !m_hoverPicture.isNull() ? m_hoverPicture : dense ? m_picture2x : m_picture;
    // Grey when disabled, or when 使用黑白图 is on and the pointer is not over the button.
    const bool grey = !isEnabled() || (m_greyUntilHover && !hovered);
    const QImage img = maskedImage(pic, m_文字色, grey);
    // The target keeps the layout's size, so a 2x picture is drawn into half its pixel size.
    p.drawImage(QRect(m_layout.picture.topLeft() + shift, m_layout.picture.size()), img);
}

void Command::paintFocus(QPainter &p)
{
    QPen pen(colours().caption);
    pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Shrunk by one because a pen-drawn rectangle covers one pixel more than its size, keeping the
    // dotted outline inside m_layout.focus.
    p.drawRect(m_layout.focus.adjusted(0, 0, -1, -1));
}

} // namespace qjb
