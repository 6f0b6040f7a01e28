/*
 * Holds the list's rules apart from any widget: items, selection, the current index, hover state,
 * scroll range and where each shown cell is drawn, in pixels of a surface the host sizes with
 * setSurface. The host feeds mouse and key input to press, move, release, click, keyDown and
 * leave, and draws the result of visibleCells. Changes reach the host through the optional
 * callbacks onRedraw, on单击, onScrollShown, onSizeAllCursor and on移动位置, each called only when set.
 * The scroll position and range live in the VScrollState passed to the constructor, shared with
 * the host's scroll bar. Text width is measured by a replaceable function.
 */
#include "controls/vlist_model.h"

#include "platform/cp936.h"

#include <QStringList>

#include <algorithm>

namespace qjb
{

namespace
{

// Division that rounds toward minus infinity, unlike C++ which rounds toward zero: floorDiv(-7, 2)
// starts at -3, the remainder -1 is non-zero and the signs differ, so it returns -4. Layout code
// relies on this so that a point left of or above the surface maps to row or column -1.
int floorDiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Reads a leading whole number the way the stored definitions were written ("10", " 110").
int leadingNumber(const QString &s)
{
    const QString t = s.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    long long v = 0;
    // Only ASCII digits are read and the value stops growing at 1 << 20, so a long run of digits
    // cannot overflow; " 110" gives 110, "-5x" gives -5, and text with no digits gives 0.
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i)
        v = std::min<long long>(v * 10 + (t[i].unicode() - '0'), 1 << 20);
    return int(negative ? -v : v);
}

} // namespace

// Fits a string to 长度 bytes of its cp936 encoding, so double-byte characters count as two columns.
// Shorter text is padded with spaces: 对齐 0 pads on the right, 1 splits the padding with the extra
// space on the right, any other value pads on the left. Example: "ab" in 5 with 对齐 1 has pad 3 and
// gives one space, "ab", two spaces.
QString 定长字符串(const QString &字符串, int 长度, int 对齐)
{
    const int l = cp936::byteLength(字符串);
    if (l > 长度) {
        // Below 4 bytes there is no room for text plus "...", so the result is dots only, and a
        // negative length gives an empty string.
        if (长度 < 4)
            return QString(std::max(长度, 0), u'.');
        const QByteArray bytes = cp936::encode(字符串);
        // Keeps 长度 - 3 bytes so the three dots bring the result back to exactly 长度: "abcdefgh" in
        // 6 becomes "abc...".
        const QByteArray cut = cp936::truncateBytes(bytes, 长度 - 3);
        if (cut.size() == 长度 - 3)
            return cp936::decode(cut) + QStringLiteral("...");
        // The cut fell inside a double-byte character: one byte more of text, one dot less.
        return cp936::decode(cp936::truncateBytes(bytes, 长度 - 2)) + QStringLiteral("..");
    }
    const int pad = 长度 - l;
    if (对齐 == 0)
        return 字符串 + QString(pad, u' ');
    if (对齐 == 1)
        return QString(pad / 2, u' ') + 字符串 + QString(pad - pad / 2, u' ');
    return QString(pad, u' ') + 字符串;
}

// Reads a header definition as title,width pairs separated by commas. A width of 101 or more sets
// align to 1 and drops 100, so "名称,10,大小, 110" gives two columns of width 10, the second with
// align 1. Widths are raised to at least 3, and a title with no width after it is ignored.
std::vector<VListColumn> parseColumns(const QString &definition)
{
    std::vector<VListColumn> columns;
    if (definition.isEmpty())
        return columns;
    const QStringList fields = definition.split(u',');
    for (int i = 0; i + 1 < fields.size(); i += 2) {
        VListColumn c;
        c.title = fields[i];
        int w = leadingNumber(fields[i + 1]);
        if (w >= 101) {
            c.align = 1;
            w -= 100;
        }
        c.width = std::max(w, 3);
        columns.push_back(c);
    }
    return columns;
}

VListModel::VListModel(VScrollState &scroll) : scroll_(scroll)
{
    // Until the host supplies a measure, each cp936 byte counts as 6 pixels.
    width_ = [](const QString &s) { return 6 * cp936::byteLength(s); };
}

void VListModel::setSurface(int w, int h)
{
    w_ = w;
    h_ = h;
}

// An empty function leaves the current width measure in place; the height is always replaced.
void VListModel::setTextMeasure(int heightOfA, std::function<int(const QString &)> width)
{
    heightA_ = heightOfA;
    if (width)
        width_ = std::move(width);
}

void VListModel::setHeader(const QString &definition)
{
    header_ = definition;
    columns_ = parseColumns(definition);
}

int VListModel::textWidth(const QString &s) const
{
    return width_(s);
}

void VListModel::redraw()
{
    if (onRedraw)
        onRedraw();
}

void VListModel::clicked()
{
    if (on单击)
        on单击();
}

// Records whether the scroll bar is shown, which layout reads back through scrollVisible_, and
// tells the host so it can show or hide its bar.
void VListModel::showScroll(bool on)
{
    scrollVisible_ = on;
    if (onScrollShown)
        onScrollShown(on);
}

void VListModel::clearSelection()
{
    for (VListItem &it : items_)
        it.selected = false;
}

// ---------------------------------------------------------------- items

void VListModel::addItem(const QString &text, qint32 icon)
{
    // A list that was empty has no current item yet; adding an item otherwise leaves the current
    // index, the scroll range and the drawing unchanged.
    if (items_.empty())
        listIndex_ = -1;
    items_.push_back(VListItem{icon, text, false, 0});
}

void VListModel::setIcon(int index, qint32 icon)
{
    if (!valid(index))
        return;
    items_[index].icon = icon;
    redraw();
}

qint32 VListModel::icon(int index) const
{
    return valid(index) ? items_[index].icon : 0;
}

void VListModel::remove(int index)
{
    if (!valid(index))
        return;
    items_.erase(items_.begin() + index);
    // Indices after the removed item shift down by one, so the current and pressed items are
    // dropped rather than left pointing at a different item; the hover item is kept unless it now
    // lies past the end.
    listIndex_ = -1;
    pressed_ = -1;
    if (hot_ >= count())
        hot_ = -1;
    refresh();
    redraw();
}

void VListModel::clear()
{
    items_.clear();
    // Clearing also returns the scroll position to 0 and hides the scroll bar.
    scroll_.setValue(0);
    showScroll(false);
    listIndex_ = -1;
    pressed_ = -1;
    hot_ = -1;
    hotState_ = 0;
    redraw();
}

QString VListModel::text(int index) const
{
    return valid(index) ? items_[index].text : QString();
}

void VListModel::setText(int index, const QString &text)
{
    if (!valid(index))
        return;
    items_[index].text = text;
    redraw();
}

qint32 VListModel::itemData(int index) const
{
    return valid(index) ? items_[index].data : 0;
}

void VListModel::setItemData(int index, qint32 data)
{
    if (valid(index))
        items_[index].data = data;
}

bool VListModel::selected(int index) const
{
    return valid(index) && items_[index].selected;
}

void VListModel::setSelected(int index, bool on)
{
    if (!valid(index))
        return;
    items_[index].selected = on;
    // Redraws only when the item is in the shown window. In the grid style with v = 2, three
    // columns and two rows, that window is items 6 to 11.
    const int v = scroll_.Value(), r = visibleRows();
    bool shown;
    if (style_ == 0) {
        const int c = std::max(gridColumns(), 1);
        shown = v * c <= index && index < (v + r) * c;
    } else {
        shown = v <= index && index < v + r;
    }
    if (shown)
        redraw();
}

int VListModel::selectedCount() const
{
    return int(std::count_if(items_.begin(), items_.end(), [](const VListItem &i) { return i.selected; }));
}

// Sets the current item, brings it near the top when the scroll bar shows, then fires the click
// callback; an index outside the list does nothing and fires nothing.
void VListModel::setListIndex(int index)
{
    if (!valid(index))
        return;
    listIndex_ = index;
    if (scrollVisible_) {
        if (style_ == 0) {
            const int c = std::max((w_ - 20) / 75, 1);
            scroll_.setValue(floorDiv(index - 1, c));
        } else {
            scroll_.setValue(index - 1); // the scroll bar clamps -1 to its Min
        }
    }
    redraw();
    clicked();
}

// Builds one "title:value  " part per column from the tab-separated item text; columns with no
// value get an empty value, and values beyond the last column are not shown.
QString VListModel::itemTooltip(int index) const
{
    if (columns_.empty() || !valid(index))
        return QString();
    const QStringList values = items_[index].text.split(u'\t');
    QString tip;
    for (size_t k = 0; k < columns_.size(); ++k) {
        const QString value = int(k) < values.size() ? values[int(k)] : QString();
        tip += columns_[k].title + u':' + value + QStringLiteral("  ");
    }
    return tip;
}

// ---------------------------------------------------------------- scroll range and layout

void VListModel::setScrollValue(int v)
{
    // Out-of-range values are ignored rather than clamped, and nothing changes while the scroll
    // bar is hidden.
    if (scrollVisible_ && v >= 0 && v <= scroll_.Max())
        scroll_.setValue(v);
}

// Recomputes the scroll range after the item count changes. In the grid style the fit test uses
// the full width; once the bar is needed columns are counted on the width less 20. Example: width
// 300 and height 224 give 4 columns and 4 rows; 20 items exceed 16, so columns become 3 and Max is
// 20 / 3 + 1 + 1 = 8.
void VListModel::refresh()
{
    scroll_.setMin(0);
    const int n = count();
    if (style_ == 0) {
        int c = std::max(w_ / 75, 1);
        if (n > visibleRows() * c) {
            c = std::max((w_ - 20) / 75, 1);
            scroll_.setMax(n / c + 1 + (n % c != 0 ? 1 : 0));
            showScroll(true);
        } else {
            showScroll(false);
        }
        return;
    }
    if (n > visibleRows()) {
        scroll_.setMax(n - 1 > 1 ? n - 2 : n - 1);
        showScroll(true);
    } else {
        showScroll(false);
    }
}

// Recomputes the scroll range, page size and bar visibility after the surface size or style
// changes. Grid example at width 300 with 20 items: 4 columns give 20 / 4 + 1 = 6, reduced by 4 to
// 2; if the items overflow, 3 columns give 6 + 1 + 1 = 8, reduced by 3 to 5. When everything fits,
// the position returns to 0.
void VListModel::relayout()
{
    const int n = count();
    if (style_ == 0) {
        const int r = std::max(floorDiv(h_ - 4, 55), 0);
        auto range = [&](int c) {
            int m = n / c + 1 + (n % c != 0 ? 1 : 0);
            if (m > c)
                m -= c;
            scroll_.setMax(m);
        };
        int c = w_ / 75;
        if (c > 0) {
            range(c);
            scroll_.setLargeChange(r);
            if (n > r * c) {
                showScroll(true);
                c = (w_ - 20) / 75;
                if (c > 0)
                    range(c);
            } else {
                scroll_.setValue(0);
                showScroll(false);
            }
        }
    } else {
        const int r = visibleRows();
        scroll_.setMax(n > 1 ? n - 1 : n);
        scroll_.setLargeChange(r);
        if (n > r) {
            showScroll(true);
        } else {
            scroll_.setValue(0);
            showScroll(false);
        }
    }
    redraw();
}

// Grid rows are 55 pixels tall, style 2 rows 38, other list rows 22.
int VListModel::rowHeight() const
{
    return style_ == 0 ? 55 : (style_ == 2 ? 38 : 22);
}

// The surface keeps 4 pixels of margin. In the grid style a partly shown row counts when more than
// 40 of its 55 pixels show: height 104 leaves 100, one full row plus 45 pixels, so 2 rows.
int VListModel::visibleRows() const
{
    if (h_ - 4 < 0)
        return 0;
    if (style_ == 0)
        return (h_ - 4) / 55 + ((h_ - 4) % 55 > 40 ? 1 : 0);
    return (h_ - 4) / rowHeight();
}

// Grid cells are 75 pixels wide and the scroll bar takes 20 pixels: width 300 gives 4 columns, or
// 3 while the bar shows.
int VListModel::gridColumns() const
{
    return std::max(scrollVisible_ ? (w_ - 20) / 75 : w_ / 75, 0);
}

// Maps a surface point to an item index, or -1 outside the drawn rows, past the last column or
// past the end. Grid example: v = 1, 3 columns, point (160, 60) gives 3 + 2 + 1 * 3 = 8. List
// example: v = 5, row height 22, y = 50 gives 5 + floorDiv(48, 22) = 7.
int VListModel::itemAt(int x, int y) const
{
    const int v = scroll_.Value();
    int item;
    if (style_ == 0) {
        const int c = gridColumns();
        if (y > visibleRows() * 55 - 2 || x > c * 75 - 2)
            return -1;
        item = v * c + floorDiv(x, 75) + floorDiv(y, 55) * c;
    } else {
        const int r = rowHeight();
        if (y - 2 > visibleRows() * r)
            return -1;
        item = v + floorDiv(y - 2, r);
    }
    return valid(item) ? item : -1;
}

// Hover or press colour wins over selection colour for the hot item; -1 means no highlight.
qint32 VListModel::highlightColour(int index) const
{
    if (index == hot_ && hotState_ > 0)
        return hotState_ == 1 ? kHoverColour : kHeldColour;
    if (selected(index) || index == listIndex_)
        return kSelectedColour;
    return -1;
}

// The grid shows only the first tab-separated field. Style 2 with a header pads each field to its
// column through 定长字符串 and drops fields beyond the last column; other cases show the text as it
// is.
QString VListModel::displayText(int index) const
{
    if (!valid(index))
        return QString();
    const QString &t = items_[index].text;
    if (style_ == 0)
        return t.section(u'\t', 0, 0);
    if (style_ == 2 && !columns_.empty()) {
        const QStringList values = t.split(u'\t');
        QString s;
        for (int k = 0; k < values.size() && k < int(columns_.size()); ++k)
            s += 定长字符串(values[k], columns_[k].width, columns_[k].align) + QStringLiteral("  ");
        return s;
    }
    return t;
}

// Binary search for the longest prefix that fits with the mark. A prefix ending on a high
// surrogate is shortened by one so a surrogate pair is never split. If no character fits, the bare
// mark is returned, or an empty string when even the mark does not fit.
QString VListModel::fitText(const QString &text, int room) const
{
    if (textWidth(text) <= room)
        return text;
    const QString mark = QStringLiteral("…");
    // The longest start that fits with the mark; widths grow with the length.
    qsizetype lo = 0, hi = text.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (textWidth(text.left(mid) + mark) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    if (lo > 0 && text[lo - 1].isHighSurrogate())
        --lo;
    if (lo > 0)
        return text.left(lo) + mark;
    return textWidth(mark) <= room ? mark : QString();
}

std::vector<VListCell> VListModel::visibleCells() const
{
    std::vector<VListCell> cells;
    const int v = scroll_.Value();
    // A position of -1 yields no cells at all.
    if (v == -1)
        return cells;
    const int n = count();
    auto fill = [&](VListCell &c) {
        c.colour = highlightColour(c.index);
        // A cell shows an icon only when a strip is present and the item's icon number is not
        // negative.
        c.icon = hasIcons_ && items_[c.index].icon >= 0;
        c.text = displayText(c.index);
    };
    if (style_ == 0) {
        const int cols = gridColumns(), rows = visibleRows();
        int i = v * cols;
        for (int k = 1; k <= rows && i < n; ++k) {
            for (int l = 1; l <= cols && i < n; ++l, ++i) {
                if (i < 0)
                    continue;
                VListCell c;
                c.index = i;
                // Cell k, l of the grid has its top left at (75 * l - 71, 55 * k - 51), so the
                // first cell sits at (4, 4) and the next at (79, 4); the text is centred near the
                // cell's middle, 38 pixels in.
                c.x = 75 * l - 71;
                c.y = 55 * k - 51;
                c.highlight = QRect(QPoint(c.x - 3, c.y - 3), QPoint(c.x + 75 - 1, c.y + 55 - 1));
                fill(c);
                c.text = fitText(c.text, kGridTextRoom);
                c.iconPos = QPoint(c.x + 22, c.y);
                c.textPos = QPoint(c.x + 38 - textWidth(c.text) / 2, c.y + 35);
                cells.push_back(c);
            }
        }
        return cells;
    }
    const int r = rowHeight(), rows = visibleRows();
    // Highlights end before the scroll bar when it shows and 3 pixels earlier for a border; the
    // text is cut to fit between its start and that edge.
    const int right = (scrollVisible_ ? w_ - 19 : w_ - 2) - (bordered_ ? 3 : 0);
    const int offset = style_ == 2 ? 34 : 18;
    const int bottom = style_ == 2 ? 38 : 20;
    for (int j = 1; j <= rows; ++j) {
        const int i = v + j - 1;
        if (i >= n)
            break;
        if (i < 0)
            continue;
        VListCell c;
        c.index = i;
        c.x = 0;
        // Both list styles put the first row's top at 4: 22 - 18 in style 1, 38 - 34 in style 2.
        c.y = r * j - offset;
        c.highlight = QRect(QPoint(1, c.y - 3), QPoint(right - 1, c.y + bottom - 1));
        fill(c);
        c.iconPos = QPoint(4, c.y);
        c.iconSize = style_ == 2 ? 32 : 16;
        // Text starts after the icon, or 6 pixels in without one, and sits heightA_ above the
        // icon's bottom edge.
        c.textPos = QPoint(c.icon ? (style_ == 2 ? 38 : 22) : 6, c.y + (style_ == 2 ? 32 : 16) - heightA_);
        c.text = fitText(c.text, c.highlight.right() - 2 - c.textPos.x());
        cells.push_back(c);
    }
    return cells;
}

// ---------------------------------------------------------------- input

void VListModel::hotUpdate(int mode, int item)
{
    if (mode == HotNone || item < 0) {
        // With nothing under the pointer the tooltip gives the item count; otherwise it gives the
        // item's column values. hotState_ is 1 for hover and 2 while a button is held.
        tooltip_ = QString::number(count()) + QStringLiteral(" 个对象");
        hot_ = -1;
        hotState_ = 0;
    } else {
        tooltip_ = itemTooltip(item);
        hot_ = item;
        hotState_ = mode == HotHeld ? 2 : 1;
    }
    redraw();
}

bool VListModel::press(int x, int y, int button, int shift)
{
    (void)button;
    if (!enabled_)
        return false;
    if (y < 3) {
        pressed_ = -1;
        hotUpdate(HotNone, -1);
        return false;
    }
    const int item = itemAt(x, y);
    if (item < 0) {
        pressed_ = -1;
        hotUpdate(HotNone, -1);
        return true;
    }
    pressed_ = item;
    // Ctrl toggles one item and Shift selects the range from the current item to the clicked one,
    // both only in multi-select. With no current item, Shift selects from item 0. Either clears
    // pressed_, so the release neither clicks nor reorders.
    if (shift == vbCtrlMask && multi_) {
        items_[item].selected = !items_[item].selected;
        redraw();
        pressed_ = -1;
    } else if (shift == vbShiftMask && multi_) {
        const int a = std::min(listIndex_, item), b = std::max(listIndex_, item);
        for (int i = 0; i < count(); ++i)
            items_[i].selected = i >= a && i <= b;
        redraw();
        pressed_ = -1;
    }
    hotUpdate(HotHeld, item);
    return true;
}

bool VListModel::move(int x, int y, int buttons, bool inside)
{
    if (!enabled_ || !inside)
        return false;
    tracking_ = true;
    // Reordering is armed only when the pressed item is the current one, the left button is held
    // and reordering is on; while armed the host is asked for the move-all cursor.
    if (pressed_ >= 0 && pressed_ == listIndex_ && (buttons & vbLeftButton) && reorder_) {
        if (onSizeAllCursor)
            onSizeAllCursor(true);
        const int m = style_ == 1 ? 8 : (style_ == 2 ? 5 : 6);
        const int t = style_ == 1 ? 4 : 3;
        // Dragging to an edge scrolls the list, one unit per move.
        if (y >= h_ - m && scrollVisible_ && scroll_.Value() < scroll_.Max()) {
            scroll_.setValue(scroll_.Value() + 1);
            return false;
        }
        if (y < t && scrollVisible_ && scroll_.Value() > 0) {
            scroll_.setValue(scroll_.Value() - 1);
            return false;
        }
    } else if (onSizeAllCursor) {
        onSizeAllCursor(false);
    }
    // In the list styles, points within 35 pixels of the right edge while the bar shows are
    // treated as outside any item.
    if (y < 3 || (style_ != 0 && scrollVisible_ && x > w_ - 35)) {
        hotUpdate(HotNone, -1);
        return false;
    }
    const int item = itemAt(x, y);
    if (item < 0)
        hotUpdate(HotNone, -1);
    else
        hotUpdate(buttons ? HotHeld : HotHover, item);
    return true;
}

bool VListModel::release(int x, int y)
{
    // Marks a click as owed; when release fires the click itself it clears the mark, so a later
    // click() does not fire it twice.
    clickPending_ = true;
    if (y < 3) {
        if (pressed_ == -1) {
            listIndex_ = -1;
            clearSelection();
            redraw();
        }
        return false;
    }
    const int item = itemAt(x, y);
    if (item < 0) {
        if (pressed_ == -1) {
            listIndex_ = -1;
            clearSelection();
        }
        if (style_ == 1) {
            clickPending_ = false;
            clicked();
        }
        redraw();
    } else if (item == pressed_) {
        listIndex_ = item;
        redraw();
        clickPending_ = false;
        clicked();
    } else if (reorder_ && listIndex_ >= 0 && pressed_ == listIndex_) {
        const int from = pressed_;
        VListItem moved = items_[from];
        items_.erase(items_.begin() + from);
        items_.insert(items_.begin() + item, moved);
        listIndex_ = item;
        if (on移动位置)
            on移动位置(item, item < from ? item + 1 : item - 1);
        redraw();
    }
    return true;
}

void VListModel::click()
{
    if (!clickPending_)
        return;
    clickPending_ = false;
    clicked();
}

// Never below 1, so floorDiv in keyDown never divides by zero.
int VListModel::keyColumns() const
{
    return std::max(gridColumns(), 1);
}

// Down and Up move the current item by one, unselect the item left, redraw and fire the click
// callback. g starts as one step down. In the list styles an item outside the window becomes the
// top row; otherwise the view steps down only when the item reaches the last rows, e - 1 or e, and
// up only when it reaches the top row. Example: v = 0, 5 rows, moving from 3 to 4 hits e - 1 and
// scrolls to 1.
void VListModel::keyDown(int keyCode)
{
    const int a = listIndex_, v = scroll_.Value(), r = visibleRows(), c = keyColumns();
    const int e = v + r, f = c * e;
    int g = v + 1;
    if (keyCode == vbKeyDown && a >= 0 && a < count() - 1) {
        items_[a].selected = false;
        const int h = a + 1;
        listIndex_ = h;
        if (scrollVisible_ && v < scroll_.Max()) {
            if (style_ != 0) {
                if (h < v || h > e) {
                    g = h;
                } else {
                    redraw();
                    if (h != e - 1 && h != e)
                        g = v;
                }
            } else if (h < v * c || h > f) {
                g = floorDiv(h, c);
            } else {
                redraw();
                if (h != f)
                    g = v;
            }
            scroll_.setValue(g);
        } else {
            redraw();
        }
        clicked();
    } else if (keyCode == vbKeyUp && a > 0) {
        if (a < count())
            items_[a].selected = false;
        const int h = a - 1;
        listIndex_ = h;
        if (v > 0 && scrollVisible_) {
            if (style_ != 0) {
                if (h < v || h > e) {
                    g = h;
                } else if (h == v) {
                    g = v - 1;
                } else {
                    redraw();
                    g = v;
                }
            } else if (h < v * c || h > f) {
                g = floorDiv(h, c);
            } else {
                redraw();
                if (h != f - 1)
                    g = v;
            }
            scroll_.setValue(g);
        } else {
            redraw();
        }
        clicked();
    }
}

bool VListModel::leave()
{
    // Only a move made while enabled starts the hover tracking that reports the leaving.
    if (!tracking_)
        return false;
    tracking_ = false;
    if (enabled_)
        hotUpdate(HotNone, -1);
    // Returns whether hover tracking was on, so the host can report the pointer leaving only once
    // per tracked hover.
    return true;
}

} // namespace qjb
