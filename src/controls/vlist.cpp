/*
 * Draws and drives a list widget whose entries, layout, selection and mouse and key logic live in
 * a model built on a child scroll bar's state. The widget supplies text measures and the surface
 * size, paints the cells the model reports as visible, and turns Qt events into model calls and
 * the signals those calls ask for. syncSize pushes the widget size, minus a two-pixel edge when
 * bordered, into the model and re-lays it out. It runs again before painting and index changes,
 * because a hidden widget gets no resize. Icon strips are keyed on magenta, kept at full and half
 * size, and read from a file only when needed.
 */
#include "controls/vlist.h"

#include "controls/fonts.h"
#include "controls/graphics.h"
#include "controls/vscroll.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace qjb
{

namespace
{

constexpr int kBorder = 2; // a single border is the sunken two-pixel edge

// Every pixel whose colour is 255,0,255 becomes fully transparent; alpha is forced opaque before
// the comparison, so the pixel's own alpha does not matter.
QImage keyedStrip(const QPixmap &strip)
{
    QImage img = strip.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(255, 0, 255);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if ((line[x] | 0xFF000000u) == key)
                line[x] = 0;
        }
    }
    return img;
}

} // namespace

int vbKeyCode(int k)
{
    // Letters and digits keep their Qt key values, F1 to F16 map to 112 through 127, and unlisted
    // keys give 0.
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        return k;
    if (k >= Qt::Key_F1 && k <= Qt::Key_F16)
        return 112 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_Tab:
        return 9;
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_End:
        return 35;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    default:
        return 0;
    }
}

int vbShift(Qt::KeyboardModifiers m)
{
    return (m & Qt::ShiftModifier ? vbShiftMask : 0) | (m & Qt::ControlModifier ? vbCtrlMask : 0) |
           (m & Qt::AltModifier ? vbAltMask : 0);
}

int vbButtons(Qt::MouseButtons b)
{
    return (b & Qt::LeftButton ? vbLeftButton : 0) | (b & Qt::RightButton ? vbRightButton : 0) |
           (b & Qt::MiddleButton ? vbMiddleButton : 0);
}

VList::VList(QWidget *parent)
    : QWidget(parent), scroll_(new VScroll(this)), model_(scroll_->state()), font_(qjb::宋体(9))
{
    initControlImages();
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The scroll bar stays hidden until the model asks for it through onScrollShown.
    scroll_->hide();
    // A new list starts at its first item, not at the scroll bar's own first value.
    scroll_->Min(0);
    scroll_->Value(0);
    // The model reports through these callbacks, each turned into a repaint, a signal, the scroll
    // bar's visibility or the move cursor.
    model_.onRedraw = [this] { update(); };
    model_.on单击 = [this] { emit 单击(); };
    model_.on移动位置 = [this](int a, int b) { emit 移动位置(a, b); };
    model_.onScrollShown = [this](bool on) { scroll_->setVisible(on); };
    model_.onSizeAllCursor = [this](bool on) {
        if (on)
            setCursor(Qt::SizeAllCursor);
        else
            unsetCursor();
    };
    // Moving the scroll bar only repaints; paintEvent then asks the model again for the visible
    // cells.
    connect(scroll_, &VScroll::Change, this, [this] { update(); });
    updateMeasures();
    syncSize();
}

void VList::updateMeasures()
{
    const QFontMetrics fm(font_);
    // The lambda keeps its own copy of the metrics, so measures follow the font set at this call
    // until updateMeasures runs again.
    model_.setTextMeasure(fm.height(), [fm](const QString &s) { return fm.horizontalAdvance(s); });
}

void VList::placeScrollBar()
{
    // When bordered, the bar is 17 pixels wide, sits inside the two-pixel edge and is 4 pixels
    // shorter than the widget; its height never drops below 34.
    if (model_.bordered())
        scroll_->setGeometry(width() - 21, kBorder, 17, std::max(height() - 4, 34));
    else
        scroll_->setGeometry(width() - 17, 0, 17, std::max(height(), 34));
}

// A hidden widget hears of its size only when shown; the layout follows the size at once.
void VList::syncSize()
{
    // applied_ is the size last given to the model; the font, border and style setters clear it to
    // force a new layout at an unchanged size.
    if (applied_ == size())
        return;
    applied_ = size();
    // Example: a bordered 200 by 100 list gives the model a 196 by 96 surface.
    const int inset = model_.bordered() ? 2 * kBorder : 0;
    model_.setSurface(width() - inset, height() - inset);
    placeScrollBar();
    model_.relayout();
}

void VList::显示()
{
    syncSize();
    update();
}

void VList::Enabled(bool on)
{
    model_.setEnabled(on);
    update();
}

void VList::Font(const QFont &f)
{
    font_ = f;
    updateMeasures();
    applied_ = QSize();
    syncSize();
}

void VList::底色(qint32 colour)
{
    back_ = colour;
    update();
}

void VList::BorderStyle(int style)
{
    model_.setBordered(style == 1);
    applied_ = QSize();
    syncSize();
}

void VList::图形(const QPixmap &picture)
{
    picture_ = picture;
    update();
}

void VList::头像(const QPixmap &strip)
{
    stripFile_.clear();
    strip_ = strip;
    if (strip.isNull()) {
        icons32_ = icons16_ = QPixmap();
    } else {
        const QImage img = keyedStrip(strip);
        icons32_ = QPixmap::fromImage(img);
        icons16_ = QPixmap::fromImage(
            img.scaled(img.width() / 2, img.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // The model learns only whether a strip exists, which decides whether the layout leaves room
    // for icons.
    model_.setHasIconStrip(!strip.isNull());
}

void VList::头像(const QString &file)
{
    // The file is not read here; loadStrip reads it when painting first needs an icon or when the
    // getter is called.
    strip_ = icons32_ = icons16_ = QPixmap();
    stripFile_ = file;
    // The layout leaves room for icons by whether there is a strip, before it is read.
    model_.setHasIconStrip(!file.isEmpty() && QFileInfo::exists(file));
    update();
}

QPixmap VList::头像() const
{
    loadStrip();
    return strip_;
}

void VList::loadStrip() const
{
    if (stripFile_.isEmpty())
        return;
    // The name is taken and cleared before the read, so a file that fails to load is tried only
    // once and leaves the strip empty, and the model then learns that there is no strip.
    const QPixmap strip(std::exchange(stripFile_, QString()));
    // Lazy loading runs from the const getter and from paint, so the pixmap setter is reached
    // through const_cast.
    const_cast<VList *>(this)->头像(strip);
}

void VList::头像2x(const QPixmap &strip)
{
    strip2xFile_.clear();
    // The double-size strip is only keyed, never scaled; small icons on a dense screen come from
    // the 32-pixel strip.
    icons64_ = strip.isNull() ? QPixmap() : QPixmap::fromImage(keyedStrip(strip));
    update();
}

void VList::头像2x(const QString &file)
{
    icons64_ = QPixmap();
    strip2xFile_ = file;
    update();
}

void VList::loadStrip2x() const
{
    if (strip2xFile_.isEmpty())
        return;
    const QPixmap strip(std::exchange(strip2xFile_, QString()));
    icons64_ = strip.isNull() ? QPixmap() : QPixmap::fromImage(keyedStrip(strip));
}

void VList::样式(int style)
{
    model_.setStyle(style);
    applied_ = QSize();
    syncSize();
}

void VList::AddItem(const QString &内容, qint32 图标)
{
    model_.addItem(内容, 图标);
}

void VList::Set图标(int A, qint32 图标)
{
    model_.setIcon(A, 图标);
}

// Sizes first, so the model places the chosen entry against the current surface.
void VList::ListIndex(int A)
{
    syncSize();
    model_.setListIndex(A);
}

void VList::文本色(qint32 colour)
{
    fore_ = colour;
    update();
}

void VList::刷新()
{
    syncSize();
    model_.refresh();
}

QPoint VList::surfacePoint(const QPointF &p) const
{
    const int inset = model_.bordered() ? kBorder : 0;
    // Mouse positions are shifted into surface coordinates, which begin inside the border.
    return QPoint(qFloor(p.x()) - inset, qFloor(p.y()) - inset);
}

void VList::paintEvent(QPaintEvent *)
{
    syncSize();
    QPainter p(this);
    const int w = model_.surfaceWidth(), h = model_.surfaceHeight();
    if (model_.bordered()) {
        // A bordered list paints its background and a two-pixel sunken edge, then moves the origin
        // and the clip inside that edge so the rest draws in surface coordinates.
        图形操作::Rectangle(p, 0, 0, width(), height(), back_, 图形操作::PS_NULL, 0);
        p.setPen(QColor(128, 128, 128));
        p.drawLine(0, 0, width() - 1, 0);
        p.drawLine(0, 0, 0, height() - 1);
        p.setPen(QColor(64, 64, 64));
        p.drawLine(1, 1, width() - 2, 1);
        p.drawLine(1, 1, 1, height() - 2);
        p.setPen(QColor(255, 255, 255));
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
        p.drawLine(width() - 1, 0, width() - 1, height() - 1);
        p.setPen(QColor(212, 208, 200));
        p.drawLine(1, height() - 2, width() - 2, height() - 2);
        p.drawLine(width() - 2, 1, width() - 2, height() - 2);
        p.translate(kBorder, kBorder);
        p.setClipRect(0, 0, w, h);
    }
    // The background overdraws the surface by 2 and 3 pixels; in bordered mode the clip keeps it
    // inside the edge.
    图形操作::Rectangle(p, 0, 0, w + 2, h + 3, back_, 图形操作::PS_NULL, 0);
    if (!picture_.isNull()) {
        // Tiles step one pixel less than the picture's size, so neighbours overlap by a pixel; a
        // one-pixel picture still steps by 1, and no tile starts in the bottom 4 pixels.
        const int sx = std::max(picture_.width() - 1, 1), sy = std::max(picture_.height() - 1, 1);
        for (int y = 0; y < h - 4; y += sy)
            for (int x = 0; x < w; x += sx)
                p.drawPixmap(x, y, picture_);
    }
    const std::vector<VListCell> cells = model_.visibleCells();
    // With no visible cells, only the background and the picture are drawn.
    if (cells.empty())
        return;
    p.setFont(font_);
    const QFontMetrics fm(font_);
    const QColor text = toQColor(fore_);
    // On a screen of 1.5x density and more the icons come from the strip of twice the size
    // (the 32-pixel strip serves the small icons there), not from an enlargement.
    // The engine's device is the image when the list is rendered into one.
    const QPaintDevice *device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    const bool denseDevice = (device ? device : this)->devicePixelRatio() >= 1.5;
    // Strips are read only when a visible cell carries an icon, and the double-size strip only on
    // a dense device.
    if (std::any_of(cells.begin(), cells.end(), [](const VListCell &c) { return c.icon; })) {
        loadStrip();
        if (denseDevice)
            loadStrip2x();
    }
    // The double-size strip is used only when it is exactly twice as wide as the 32-pixel strip;
    // otherwise a dense screen falls back to the normal strips.
    const bool dense = denseDevice && icons64_.width() == 2 * icons32_.width();
    for (const VListCell &c : cells) {
        // A negative colour means the cell has no highlight box.
        if (c.colour >= 0)
            图形操作::Rectangle(p, c.highlight.left(), c.highlight.top(), c.highlight.right() + 1,
                                c.highlight.bottom() + 1, c.colour, 图形操作::PS_SOLID, kOutlineColour);
        if (c.icon) {
            const qint32 k = model_.items()[c.index].icon;
            // Icon k sits in a strip ten cells wide: k = 23 is column 3, row 2, at 96,64 in the
            // 32-pixel strip, at 48,32 in the 16-pixel one and at 192,128 in the double-size one.
            const QRect cell((k % 10) * 32, (k / 10) * 32, 32, 32);
            if (dense && c.iconSize == 16)
                p.drawPixmap(QRect(c.iconPos, QSize(16, 16)), icons32_, cell);
            else if (dense)
                p.drawPixmap(QRect(c.iconPos, QSize(32, 32)), icons64_,
                             QRect(cell.topLeft() * 2, cell.size() * 2));
            else if (c.iconSize == 16)
                p.drawPixmap(c.iconPos, icons16_, QRect(cell.x() / 2, cell.y() / 2, 16, 16));
            else
                p.drawPixmap(c.iconPos, icons32_, cell);
        }
        p.setPen(text);
        // textPos is the top of the text, so the ascent is added to reach the baseline.
        p.drawText(c.textPos.x(), c.textPos.y() + fm.ascent(), c.text);
        // Drawn only while the list has focus, which is why gaining and losing focus repaint.
        if (hasFocus() && c.index == model_.listIndex()) {
            // The keyboard's mark: a dotted frame just inside the selected entry.
            p.setPen(QPen(text, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(c.highlight.adjusted(1, 1, -2, -2));
        }
    }
}

void VList::resizeEvent(QResizeEvent *)
{
    syncSize();
}

void VList::showEvent(QShowEvent *)
{
    // The filter follows whichever top-level window holds the list now, so blocked_ counts the
    // modal windows opened over that window.
    if (watchedWindow_ != window()) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        watchedWindow_->installEventFilter(this);
    }
    syncSize();
    update();
}

void VList::afterMouse()
{
    if (toolTip() != model_.tooltip())
        setToolTip(model_.tooltip());
}

bool VList::eventFilter(QObject *watched, QEvent *e)
{
    // blocked_ only grows; mouseReleaseEvent compares it before and after the release to see
    // whether a modal window opened in between.
    if (watched == watchedWindow_ && e->type() == QEvent::WindowBlocked)
        ++blocked_;
    return QWidget::eventFilter(watched, e);
}

void VList::mousePressEvent(QMouseEvent *e)
{
    // Each press starts a fresh gesture; only a double-click event sets the flag again.
    endsDoubleClick_ = false;
    const QPoint pt = surfacePoint(e->position());
    const int button = vbButtons(e->button()), shift = vbShift(e->modifiers());
    const bool raise = model_.press(pt.x(), pt.y(), button, shift);
    afterMouse();
    if (raise)
        emit 鼠标按下(button, shift, float(pt.x()), float(pt.y()));
}

void VList::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pt = surfacePoint(e->position());
    const int buttons = vbButtons(e->buttons()), shift = vbShift(e->modifiers());
    const bool raise = model_.move(pt.x(), pt.y(), buttons, rect().contains(e->position().toPoint()));
    afterMouse();
    if (raise)
        emit 鼠标移动(buttons, shift, float(pt.x()), float(pt.y()));
}

void VList::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint pt = surfacePoint(e->position());
    const int button = vbButtons(e->button()), shift = vbShift(e->modifiers());
    const int blockedBefore = blocked_;
    // The release's 单击 may have opened a modal window (a password prompt); the mouse is
    // elsewhere by now, and the release belongs to no click on the list any more.
    if (model_.release(pt.x(), pt.y()) && blocked_ == blockedBefore)
        emit 鼠标松开(button, shift, float(pt.x()), float(pt.y()));
    // The click that follows a left-button release inside the control; the release that ends
    // a double-click has none.
    const bool doubleClick = std::exchange(endsDoubleClick_, false);
    // A left release inside the widget runs the model's click after the release signal; a release
    // outside the widget, or one that ends a double-click, does not.
    if (e->button() == Qt::LeftButton && !doubleClick && rect().contains(e->position().toPoint()))
        model_.click();
}

void VList::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Only a left double-click suppresses the click of the release that follows, while 双击 is
    // raised for any button.
    endsDoubleClick_ = e->button() == Qt::LeftButton;
    emit 双击();
}

void VList::leaveEvent(QEvent *)
{
    // The model decides whether leaving changes anything; if nothing changes, the tooltip and 鼠标移出
    // stay untouched.
    if (!model_.leave())
        return;
    afterMouse();
    emit 鼠标移出();
}

QRect VList::itemRect(int index) const
{
    // The model's rectangles are in surface coordinates, and adding the border inset gives widget
    // coordinates; an index that is not visible gives an empty rect.
    const int inset = model_.bordered() ? kBorder : 0;
    for (const VListCell &c : model_.visibleCells()) {
        if (c.index == index)
            return QRect(c.highlight.left(), c.highlight.top(), c.highlight.width(), c.highlight.height())
                .translated(inset, inset);
    }
    return {};
}

void VList::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    update();
}

void VList::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    update();
}

int VList::keyTarget(int key) const
{
    const int n = model_.count(), at = model_.listIndex();
    if (n == 0)
        return -1;
    // A page is what the list shows at once: rows times the cells of a row in the first style.
    const int page = std::max(model_.visibleRows() * (model_.style() == 0 ? model_.gridColumns() : 1) - 1, 1);
    switch (key) {
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return n - 1;
    case Qt::Key_PageUp:
        return std::max(at - page, 0);
    case Qt::Key_PageDown:
        // With no selection (index -1), Page Down counts from entry 0.
        return std::min(std::max(at, 0) + page, n - 1);
    default:
        return -1;
    }
}

void VList::keyPressEvent(QKeyEvent *e)
{
    const int code = vbKeyCode(e->key()), shift = vbShift(e->modifiers());
    // Home, End, Page Up and Page Down move the selection only when the list is enabled and no
    // modifier is held; any other key gives -1 and leaves the selection alone.
    const int target = model_.enabled() && e->modifiers() == Qt::NoModifier ? keyTarget(e->key()) : -1;
    if (target >= 0 && target != model_.listIndex()) {
        // The old entry is deselected before ListIndex selects the new one.
        if (model_.listIndex() >= 0)
            model_.setSelected(model_.listIndex(), false);
        ListIndex(target); // scrolls, redraws and raises the click as the arrow keys do
    }
    // In the icon grid the entries left and right are the ones before and after.
    int move = code;
    if (model_.style() == 0 && e->modifiers() == Qt::NoModifier) {
        if (e->key() == Qt::Key_Left)
            move = vbKeyCode(Qt::Key_Up);
        else if (e->key() == Qt::Key_Right)
            move = vbKeyCode(Qt::Key_Down);
    }
    // The model receives every key, enabled or not; the signals below are raised only while
    // enabled.
    model_.keyDown(move);
    if (!model_.enabled())
        return;
    emit 键按下(code, shift);
    const QString t = e->text();
    // KeyPress carries only the first character of the text, and only when its code is below 256.
    if (!t.isEmpty() && t[0].unicode() < 256)
        emit KeyPress(t[0].unicode());
}

void VList::keyReleaseEvent(QKeyEvent *e)
{
    if (model_.enabled())
        emit 键松开(vbKeyCode(e->key()), vbShift(e->modifiers()));
}

} // namespace qjb
