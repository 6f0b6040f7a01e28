#pragma once
// Items, layout, selection and input rules of the list control, apart from painting,
// so that they can be checked without a window.

#include "controls/vscroll_model.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

namespace qjb
{

struct VListItem {
    qint32 icon = -1; // cell of the icon strip; negative: none
    QString text;     // column values separated by Tab
    bool selected = false;
    qint32 data = 0;
};

struct VListColumn {
    QString title;
    int width = 3; // bytes of the code page 936 form
    int align = 0; // 0 left, 1 centred
};

// Fits a text to exactly `长度` bytes: cut with dots, or padded with spaces.
QString 定长字符串(const QString &字符串, int 长度, int 对齐);

// "title,width,title,width,..."; an empty result means no column definition.
std::vector<VListColumn> parseColumns(const QString &definition);

// Highlight colours of an item (0x00BBGGRR).
constexpr qint32 kHoverColour = 0xFAF3E9;    // RGB(233,243,250)
constexpr qint32 kHeldColour = 0x9DF9FF;     // RGB(255,249,157)
constexpr qint32 kSelectedColour = 0xEED2C1; // RGB(193,210,238)
constexpr qint32 kOutlineColour = 0xD3973B;  // RGB(59,151,211)

// Mouse buttons and shift keys in the form the events carry.
enum : int { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
enum : int { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };
enum : int { vbKeyUp = 38, vbKeyDown = 40 };

// What paint needs for one visible item.
struct VListCell {
    int index = 0;
    int x = 0, y = 0;   // the unit's origin
    QRect highlight;    // right and bottom exclusive as in the rectangle routine
    qint32 colour = -1; // highlight colour, -1 for none
    bool icon = false;  // draw the icon
    QPoint iconPos;
    int iconSize = 32;
    QString text;
    QPoint textPos; // top left of the text
};

class VListModel
{
  public:
    explicit VListModel(VScrollState &scroll);

    // Drawing surface and font measures.
    void setSurface(int w, int h);
    int surfaceWidth() const { return w_; }
    int surfaceHeight() const { return h_; }
    void setTextMeasure(int heightOfA, std::function<int(const QString &)> width);
    // A text's width in the list's font.
    int textWidth(const QString &s) const;

    // Properties.
    int style() const { return style_; }
    void setStyle(int s) { style_ = s; }
    bool multiSelect() const { return multi_; }
    void setMultiSelect(bool on) { multi_ = on; }
    bool canReorder() const { return reorder_; }
    void setCanReorder(bool on) { reorder_ = on; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool bordered() const { return bordered_; }
    void setBordered(bool on) { bordered_ = on; }
    bool hasIconStrip() const { return hasIcons_; }
    void setHasIconStrip(bool on) { hasIcons_ = on; }
    const QString &header() const { return header_; }
    void setHeader(const QString &definition);
    const std::vector<VListColumn> &columnTable() const { return columns_; }

    // Items.
    const std::vector<VListItem> &items() const { return items_; }
    int count() const { return int(items_.size()); }
    void addItem(const QString &text, qint32 icon);
    void setIcon(int index, qint32 icon);
    qint32 icon(int index) const;
    void remove(int index);
    void clear();
    QString text(int index) const;
    void setText(int index, const QString &text);
    qint32 itemData(int index) const;
    void setItemData(int index, qint32 data);
    bool selected(int index) const;
    void setSelected(int index, bool on); // writing Sel选择
    int selectedCount() const;
    int listIndex() const { return listIndex_; }
    void setListIndex(int index); // writing ListIndex: scrolls, redraws, raises 单击
    int pressedIndex() const { return pressed_; }
    int hotIndex() const { return hot_; }
    int hotState() const { return hotState_; }
    const QString &tooltip() const { return tooltip_; }
    QString itemTooltip(int index) const;

    // The embedded scroll bar.
    bool scrollVisible() const { return scrollVisible_; }
    int scrollValue() const { return scroll_.Value(); }
    void setScrollValue(int v);
    void refresh();  // 刷新: the scroll range
    void relayout(); // after a resize, a new font or a new style

    // Layout.
    int rowHeight() const;          // 22, 38 or 55
    int visibleRows() const;        // style 0 counts a row that shows more than 40 pixels
    int gridColumns() const;        // style 0: cells in a row as drawn
    int itemAt(int x, int y) const; // -1 over empty space
    // Every label fits its cell: one wider than the room is cut and ends in "…", in every style.
    std::vector<VListCell> visibleCells() const;
    static constexpr int kGridTextRoom = 75;
    // The text whole when it is at most `room` pixels wide, else its longest start that fits with "…".
    QString fitText(const QString &text, int room) const;
    qint32 highlightColour(int index) const;
    QString displayText(int index) const;

    // Input. Return whether the matching mouse event is raised.
    bool press(int x, int y, int button, int shift);
    bool move(int x, int y, int buttons, bool inside);
    bool release(int x, int y);
    void click();
    void keyDown(int keyCode);
    bool leave(); // whether 鼠标移出 is raised

    std::function<void()> onRedraw;
    std::function<void()> on单击;
    std::function<void(int, int)> on移动位置;
    std::function<void(bool)> onScrollShown;
    std::function<void(bool)> onSizeAllCursor;

  private:
    enum HotMode { HotNone = 0, HotHeld = 1, HotHover = 3 };
    void hotUpdate(int mode, int item);
    void redraw();
    void clicked();
    void showScroll(bool on);
    void clearSelection();
    bool valid(int i) const { return i >= 0 && i < count(); }
    int keyColumns() const;

    VScrollState &scroll_;
    std::vector<VListItem> items_;
    std::vector<VListColumn> columns_;
    QString header_;
    int w_ = 0, h_ = 0;
    int heightA_ = 12;
    std::function<int(const QString &)> width_;
    int style_ = 0;
    bool multi_ = false, reorder_ = false, enabled_ = true, bordered_ = false, hasIcons_ = false;
    int listIndex_ = -1;
    int pressed_ = -1;
    int hot_ = -1;
    int hotState_ = 0;
    bool clickPending_ = false;
    bool tracking_ = false; // hover tracking runs from an enabled move until the cursor leaves
    bool scrollVisible_ = false;
    QString tooltip_;
};

} // namespace qjb
