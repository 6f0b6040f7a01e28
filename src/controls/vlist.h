#pragma once
// The program's own list: icons from a strip, three drawing styles, multi-selection,
// hover highlight, tooltips and reordering by dragging. Rules live in VListModel.

#include "controls/vlist_model.h"

#include <QFont>
#include <QPixmap>
#include <QWidget>

class QMimeData;

// moc reads only plain names, so the signals carry a plain name there and the Chinese one in C++.
#ifndef Q_MOC_RUN
#define QJB_VLIST_CLICK 单击
#define QJB_VLIST_DBLCLICK 双击
#define QJB_VLIST_LEFT 鼠标移出
#define QJB_VLIST_KEYDOWN 键按下
#define QJB_VLIST_KEYUP 键松开
#define QJB_VLIST_MOUSEDOWN 鼠标按下
#define QJB_VLIST_MOUSEMOVE 鼠标移动
#define QJB_VLIST_MOUSEUP 鼠标松开
#define QJB_VLIST_SWAP 交换位置
#define QJB_VLIST_MOVED 移动位置
#define QJB_VLIST_OLESTARTDRAG OLE开始拖曳
#define QJB_VLIST_OLECOMPLETEDRAG OLE完成拖曳
#define QJB_VLIST_OLEDRAGDROP OLE拖曳放下
#define QJB_VLIST_OLEDRAGOVER OLE拖曳结束
#define QJB_VLIST_OLEGIVEFEEDBACK OLE给出反馈
#define QJB_VLIST_OLESETDATA OLE放置数据
#endif

namespace qjb
{

class VScroll;

class VList : public QWidget
{
    Q_OBJECT
  public:
    explicit VList(QWidget *parent = nullptr);

    // Properties: read with no argument, write with one; indexed ones take the index first.
    void 显示();
    bool Enabled() const { return model_.enabled(); }
    void Enabled(bool on);
    QFont Font() const { return font_; }
    void Font(const QFont &f);
    qint32 底色() const { return back_; }
    void 底色(qint32 colour);
    int BorderStyle() const { return model_.bordered() ? 1 : 0; }
    void BorderStyle(int style);
    QPixmap 图形() const { return picture_; }
    void 图形(const QPixmap &picture);
    QPixmap 头像() const;
    void 头像(const QPixmap &strip);
    // The strip from an image file, read when an icon is first drawn (or asked for).
    void 头像(const QString &file);
    // The same strip with cells twice as large, drawn from on screens of 1.5x density and more.
    void 头像2x(const QPixmap &strip);
    void 头像2x(const QString &file);
    int 样式() const { return model_.style(); }
    void 样式(int style);
    void AddItem(const QString &内容, qint32 图标);
    void Set图标(int A, qint32 图标);
    int ListCount() const { return model_.count(); }
    int Get图标(int S) const { return model_.icon(S); }
    void Remove(int S) { model_.remove(S); }
    void Clear() { model_.clear(); }
    int ListIndex() const { return model_.listIndex(); }
    void ListIndex(int A);
    qint32 文本色() const { return fore_; }
    void 文本色(qint32 colour);
    int 滚动条值() const { return model_.scrollValue(); }
    void 滚动条值(int v) { model_.setScrollValue(v); }
    bool Sel选择(int Index) const { return model_.selected(Index); }
    void Sel选择(int Index, bool on) { model_.setSelected(Index, on); }
    int Sel数量() const { return model_.selectedCount(); }
    QString List(int S) const { return model_.text(S); }
    void List(int S, const QString &数据_M) { model_.setText(S, 数据_M); }
    bool 多个选取() const { return model_.multiSelect(); }
    void 多个选取(bool on) { model_.setMultiSelect(on); }
    bool 可否交换位置() const { return model_.canReorder(); }
    void 可否交换位置(bool on) { model_.setCanReorder(on); }
    static QString 定长字符串(const QString &字符串, int 长度, int 对齐) { return qjb::定长字符串(字符串, 长度, 对齐); }
    QString 列表头() const { return model_.header(); }
    void 列表头(const QString &内容) { model_.setHeader(内容); }
    void 刷新();
    qint32 ItemData(int S) const { return model_.itemData(S); }
    void ItemData(int S, qint32 数据_M) { model_.setItemData(S, 数据_M); }
    int NewIndex() const { return model_.count() - 1; }

    // Where a shown item lies in the control; empty when it is scrolled out of view.
    QRect itemRect(int index) const;

    VListModel &model() { return model_; }
    VScroll *scrollBar() const { return scroll_; }

    QSize sizeHint() const override { return QSize(180, 240); }

  signals:
    void QJB_VLIST_CLICK();
    void QJB_VLIST_DBLCLICK();
    void QJB_VLIST_LEFT();
    void QJB_VLIST_KEYDOWN(int KeyCode, int Shift);
    void KeyPress(int KeyAscii);
    void QJB_VLIST_KEYUP(int KeyCode, int Shift);
    void QJB_VLIST_MOUSEDOWN(int Button, int Shift, float x, float Y);
    void QJB_VLIST_MOUSEMOVE(int Button, int Shift, float x, float Y);
    void QJB_VLIST_MOUSEUP(int Button, int Shift, float x, float Y);
    void QJB_VLIST_SWAP(int A, int B); // declared for hosts; never raised
    void QJB_VLIST_MOVED(int A, int B);
    // Drag and drop notifications; the host may change the values pointed to. Parameters:
    // (数据, 效果), (动作), (数据, 动作, 鼠标状态, 键状态, x, Y),
    // (数据, 动作, 鼠标状态, 键状态, x, Y, 转换状态), (动作, 鼠标图标), (数据, 数据格式).
    void QJB_VLIST_OLESTARTDRAG(QMimeData *, int *);
    void QJB_VLIST_OLECOMPLETEDRAG(int *);
    void QJB_VLIST_OLEDRAGDROP(const QMimeData *, int *, int, int, float, float);
    void QJB_VLIST_OLEDRAGOVER(const QMimeData *, int *, int, int, float, float, int);
    void QJB_VLIST_OLEGIVEFEEDBACK(int *, bool *);
    void QJB_VLIST_OLESETDATA(QMimeData *, int *);

  protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

  private:
    // Where Home, End, PageUp and PageDown take the selection; -1 for other keys.
    int keyTarget(int key) const;
    void syncSize();
    void placeScrollBar();
    void updateMeasures();
    QPoint surfacePoint(const QPointF &p) const;
    void afterMouse();

    VScroll *scroll_; // before the model, which works on its state
    VListModel model_;
    QFont font_;
    qint32 back_ = 0xFFFFFF;
    qint32 fore_ = 0;
    QPixmap picture_;
    // The strips are read from their files when first needed: a list that shows no icon, or a
    // screen that needs no dense strip, never decodes them.
    void loadStrip() const;
    void loadStrip2x() const;
    mutable QString stripFile_, strip2xFile_;
    mutable QPixmap strip_;
    mutable QPixmap icons32_; // the strip with its key colour made transparent
    mutable QPixmap icons16_; // the same at half size for the small-icon style
    mutable QPixmap icons64_; // the strip with cells of 64, keyed likewise; may be null
    QSize applied_;
    bool endsDoubleClick_ = false;
    int blocked_ = 0; // modal windows opened over this list's window
    QObject *watchedWindow_ = nullptr;
};

// Key codes and shift flags of the key and mouse events.
int vbKeyCode(int qtKey);
int vbShift(Qt::KeyboardModifiers modifiers);
int vbButtons(Qt::MouseButtons buttons);

} // namespace qjb
