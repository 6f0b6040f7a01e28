/*
 * Implements a flat push or toggle button whose borders are drawn as single or double line pairs
 * in application palette colours. FlatButtonBehaviour holds enabled, the press and hover state and
 * the toggle value, and look() folds them into one of five FlatLook values that paintEvent draws.
 * The widget's mouse, key and enabled-change handlers feed the behaviour, repaint and emit the
 * button's signals. A 10 ms timer, started by hover moves, polls m_cursorInside, which leaveEvent
 * clears, to find out when the cursor has gone. An Alt shortcut, rebuilt on each caption change,
 * toggles and clicks without going through press and release.
 */
#include "controls/flatbutton.h"

#include "controls/command.h"
#include "controls/fonts.h"
#include "platform/ui.h"

#include <QApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

namespace qjb
{

void FlatButtonBehaviour::press()
{
    // A disabled button ignores the press, so its state stays as it was.
    if (enabled)
        state = Pressed;
}

bool FlatButtonBehaviour::move(bool buttonDown, bool inside)
{
    if (!enabled || !inside)
        return false;
    // Any held mouse button counts as pressed here, not only the left one.
    state = buttonDown ? Pressed : Hovered;
    return true;
}

bool FlatButtonBehaviour::release(bool inside)
{
    if (!enabled)
        return false;
    // A release anywhere returns to Normal; only a release inside flips the value, and it flips
    // even with toggleMode off, where look() does not show it.
    state = Normal;
    if (inside)
        flip();
    return inside;
}

bool FlatButtonBehaviour::leaveTick(bool inside)
{
    if (inside)
        return false;
    // Returns true once the cursor is outside, even when the button is disabled, so the timer
    // stops either way.
    if (enabled)
        state = Normal;
    return true;
}

FlatLook FlatButtonBehaviour::look() const
{
    if (!enabled)
        return FlatLook::Disabled;
    // In toggle mode with value 1 the looks are inverted: the button rests sunken, a press shows
    // one raised line, and hover shows the double sunken border.
    const bool down = toggleMode && toggleValue == 1;
    switch (state) {
    case Pressed:
        return down ? FlatLook::OneRaised : FlatLook::OneSunken;
    case Hovered:
        return down ? FlatLook::TwoSunken : FlatLook::TwoRaised;
    default:
        // Normal and any other state, including the Disabled value, draw as at rest.
        return down ? FlatLook::OneSunken : FlatLook::OneRaised;
    }
}

FlatButton::FlatButton(QWidget *parent) : QWidget(parent)
{
    m_colour = QApplication::palette().color(QPalette::Button);
    setFont(宋体(9));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_timer1.setInterval(10);
    connect(&m_timer1, &QTimer::timeout, this, &FlatButton::leaveTick);
    resize(155, 21);
}

void FlatButton::set标题(const QString &caption)
{
    m_caption = caption;
    updateShortcut();
    update();
}

void FlatButton::set色彩(const QColor &c)
{
    m_colour = c;
    update();
}

void FlatButton::set图形(const QPixmap &p)
{
    m_picture = p;
    update();
}

bool FlatButton::load图形(const QString &file)
{
    QImageReader reader(file);
    QImage img = reader.read();
    if (img.isNull()) {
        MsgBox(QStringLiteral("不支持这个文件"), vbExclamation);
        set图形(QPixmap());
        return false;
    }
    set图形(QPixmap::fromImage(img));
    return true;
}

void FlatButton::set类型(int arrangement)
{
    m_arrangement = arrangement;
    update();
}

void FlatButton::setMousePointer(int pointer)
{
    m_mousePointer = pointer;
    setCursor(pointer == 99 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void FlatButton::set模式(bool on)
{
    m_behaviour.toggleMode = on;
    update();
}

void FlatButton::set模值(int value)
{
    m_behaviour.toggleValue = value ? 1 : 0;
    update();
}

void FlatButton::updateShortcut()
{
    // The old shortcut is deleted before a new one is made, so a caption change never leaves two
    // Alt keys active; a caption with no access key leaves m_shortcut null.
    delete m_shortcut;
    m_shortcut = nullptr;
    m_shortcut = makeAccessShortcut(this, m_caption);
    if (!m_shortcut)
        return;
    // Flips the value directly, so no mouse signals go out, only 单击.
    connect(m_shortcut, &QShortcut::activated, this, [this] {
        if (!isEnabled())
            return;
        m_behaviour.flip();
        update();
        emit 单击();
    });
}

void FlatButton::leaveTick()
{
    if (!m_behaviour.leaveTick(m_cursorInside))
        return;
    m_timer1.stop();
    update();
    emit 鼠标移出();
}

void FlatButton::changeEvent(QEvent *e)
{
    if (e->type() == QEvent::EnabledChange) {
        m_behaviour.enabled = isEnabled();
        // Enabling or disabling drops any press or hover state so that the button redraws at rest.
        m_behaviour.state = FlatButtonBehaviour::Normal;
        update();
    }
    QWidget::changeEvent(e);
}

void FlatButton::mousePressEvent(QMouseEvent *e)
{
    m_behaviour.press();
    update();
    emit 鼠标按下(commandMouseButton(e->button()), commandShiftState(e->modifiers()), e->position().x(),
                  e->position().y());
}

void FlatButton::mouseMoveEvent(QMouseEvent *e)
{
    // Kept for leaveTick, which polls this flag rather than the cursor position.
    m_cursorInside = rect().contains(e->position().toPoint());
    // Every enabled move inside restarts the leave timer and repaints; the move signal goes out on
    // every move.
    if (m_behaviour.move(e->buttons() != Qt::NoButton, m_cursorInside)) {
        m_timer1.start();
        update();
    }
    emit 鼠标移动(commandMouseButtons(e->buttons()), commandShiftState(e->modifiers()), e->position().x(),
                  e->position().y());
}

void FlatButton::mouseReleaseEvent(QMouseEvent *e)
{
    const bool inside = rect().contains(e->position().toPoint());
    // The release runs for every button, so a right release inside also toggles, but only a left
    // release counts as a click; 单击 is emitted after 鼠标松开.
    const bool clicked = m_behaviour.release(inside) && e->button() == Qt::LeftButton;
    update();
    emit 鼠标松开(commandMouseButton(e->button()), commandShiftState(e->modifiers()), e->position().x(),
                  e->position().y());
    if (clicked)
        emit 单击();
}

void FlatButton::leaveEvent(QEvent *e)
{
    m_cursorInside = false;
    QWidget::leaveEvent(e);
}

void FlatButton::keyPressEvent(QKeyEvent *e)
{
    emit 键按下(e->key(), commandShiftState(e->modifiers()));
    if (!e->text().isEmpty())
        emit KeyPress(e->text().at(0).unicode());
    // Auto-repeat is ignored so that holding space presses once.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        m_behaviour.press();
        update();
    }
}

void FlatButton::keyReleaseEvent(QKeyEvent *e)
{
    // Repeated releases are dropped before any signal, so 键松开 fires once per real release, while
    // 键按下 fires for repeats too.
    if (e->isAutoRepeat())
        return;
    emit 键松开(e->key(), commandShiftState(e->modifiers()));
    // Space clicks only if the press reached Pressed, which needs the button enabled when space
    // went down; the release counts as inside.
    if (e->key() == Qt::Key_Space && m_behaviour.state == FlatButtonBehaviour::Pressed) {
        m_behaviour.release(true);
        update();
        emit 单击();
    }
}

void FlatButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette sys = QApplication::palette();
    const QColor highlight = sys.color(QPalette::Light);
    const QColor light = sys.color(QPalette::Midlight);
    const QColor shadow = sys.color(QPalette::Dark);
    const QColor dark = sys.color(QPalette::Shadow);
    const int w = width(), h = height();
    // The face uses m_colour, while borders and text use the application palette.
    p.fillRect(rect(), m_colour);

    const FlatLook look = m_behaviour.look();
    // Draws a one-pixel frame at the given inset, top and left in the first colour, bottom and
    // right in the second.
    auto border = [&](const QColor &tl, const QColor &br, int inset) {
        p.setPen(tl);
        p.drawLine(inset, inset, w - 1 - inset, inset);
        p.drawLine(inset, inset, inset, h - 1 - inset);
        p.setPen(br);
        p.drawLine(inset, h - 1 - inset, w - 1 - inset, h - 1 - inset);
        p.drawLine(w - 1 - inset, inset, w - 1 - inset, h - 1 - inset);
    };
    switch (look) {
    case FlatLook::OneRaised:
    case FlatLook::Disabled:
        border(highlight, shadow, 0);
        break;
    case FlatLook::OneSunken:
        border(shadow, highlight, 0);
        break;
    case FlatLook::TwoRaised:
        border(highlight, dark, 0);
        border(light, shadow, 1);
        break;
    case FlatLook::TwoSunken:
        border(dark, highlight, 0);
        border(shadow, light, 1);
        break;
    }

    const bool sunken = look == FlatLook::OneSunken || look == FlatLook::TwoSunken;
    // Sunken looks shift the picture and caption one pixel down and right.
    const QPoint shift = sunken ? QPoint(1, 1) : QPoint(0, 0);
    QRect textArea = rect();
    // Arrangement 0 never draws the picture, and the caption then centres in the whole button.
    if (!m_picture.isNull() && m_arrangement != 0) {
        QPixmap pic = m_picture;
        if (look == FlatLook::Disabled) {
            // The disabled picture is made grey by copying each pixel's green channel into red and
            // blue, keeping alpha.
            QImage img = pic.toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QRgb c = img.pixel(x, y);
                    img.setPixel(x, y, qRgba(qGreen(c), qGreen(c), qGreen(c), qAlpha(c)));
                }
            pic = QPixmap::fromImage(img);
        }
        const QFontMetrics fm(font());
        const QSize text = fm.size(Qt::TextShowMnemonic, m_caption);
        QPoint at;
        // Arrangement 1 stacks the picture over the text with a 2-pixel gap; any other nonzero
        // value sets them side by side with a 4-pixel gap, and w = 155 with a picture 16 wide and
        // text 60 wide gives total 80, the picture at x 37 and the text at x 57.
        if (m_arrangement == 1) {
            const int total = pic.height() + 2 + text.height();
            at = QPoint((w - pic.width()) / 2, (h - total) / 2);
            textArea = QRect(0, at.y() + pic.height() + 2, w, text.height());
        } else {
            const int total = pic.width() + 4 + text.width();
            at = QPoint((w - total) / 2, (h - pic.height()) / 2);
            textArea = QRect(at.x() + pic.width() + 4, 0, text.width(), h);
        }
        p.drawPixmap(at + shift, pic);
    }
    const int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    // Disabled captions are embossed, with a highlight copy one pixel down and right and the
    // disabled text colour drawn on top.
    if (look == FlatLook::Disabled) {
        p.setPen(highlight);
        p.drawText(textArea.translated(1, 1), flags, m_caption);
        p.setPen(sys.color(QPalette::Disabled, QPalette::WindowText));
        p.drawText(textArea, flags, m_caption);
    } else {
        p.setPen(sys.color(QPalette::ButtonText));
        p.drawText(textArea.translated(shift), flags, m_caption);
    }
}

} // namespace qjb
