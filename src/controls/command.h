#pragma once
// The skinned push button of every window: dialog buttons (type 3), flat picture buttons (type 8) and
// page tabs (type 9); it also works as a check button.

#include "controls/command_model.h"

#include <QPixmap>
#include <QTimer>
#include <QWidget>

class QShortcut;

namespace qjb
{

class Command : public QWidget
{
    Q_OBJECT
  public:
    explicit Command(QWidget *parent = nullptr);
    ~Command() override;

    QColor 背景色() const { return m_背景色; }
    void set背景色(const QColor &c);
    QColor 背景提示色() const { return m_背景提示色.isValid() ? m_背景提示色 : m_背景色; }
    void set背景提示色(const QColor &c);
    QColor 前景色() const { return m_前景色; }
    void set前景色(const QColor &c);
    QColor 前景提示色() const { return m_前景提示色.isValid() ? m_前景提示色 : m_前景色; }
    void set前景提示色(const QColor &c);
    // The transparent colour of the pictures.
    QColor 文字色() const { return m_文字色; }
    void set文字色(const QColor &c);
    int 按钮类型() const { return m_type; }
    void set按钮类型(int type);
    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    int 色彩配置() const { return m_scheme; }
    void set色彩配置(int scheme);
    bool 显示焦点框() const { return m_showFocus; }
    void set显示焦点框(bool on);
    int MousePointer() const { return m_mousePointer; }
    void setMousePointer(int pointer);
    QPixmap MouseIcon() const { return m_mouseIcon; }
    void setMouseIcon(const QPixmap &icon);
    bool 手形指针() const { return m_hand; }
    void set手形指针(bool on);
    bool 软斜角() const { return m_soft; }
    void set软斜角(bool on);
    QPixmap 正常图() const { return m_picture; }
    void set正常图(const QPixmap &p);
    // The picture drawn anew at twice the size, used on screens of 1.5x density and more.
    QPixmap 正常图2x() const { return m_picture2x; }
    void set正常图2x(const QPixmap &p);
    QPixmap 之上图() const { return m_hoverPicture; }
    void set之上图(const QPixmap &p);
    int 图的位置() const { return m_picturePosition; }
    void set图的位置(int position);
    bool 使用黑白图() const { return m_greyUntilHover; }
    void set使用黑白图(bool on);
    int 特殊效果() const { return m_effect; }
    void set特殊效果(int effect);
    bool 复选() const { return m_behaviour.check; }
    void set复选(bool on);
    bool 复选值() const { return m_behaviour.value; }
    void set复选值(bool on);
    // Drawn with the focus look although it does not have the focus: the window's default button.
    bool 默认按钮() const { return m_default; }
    void set默认按钮(bool on);
    static QString Version() { return QStringLiteral("2.0.6"); }
    void DisableRefresh();
    void Refresh();

    bool isHovered() const { return m_behaviour.hovered; }
    int drawState() const { return m_behaviour.drawState(); }
    QChar accessKey() const { return accessKeyOf(m_caption); }
    CommandColours colours() const;
    CommandLayout layout() const { return m_layout; }
    // The pixels a type-3 button keeps; an empty region for the other types.
    static QRegion shapeFor(QSize size, int type);

    // As if the access key (or the host's default or cancel key) had been pressed.
    void clickByKey();

  signals:
    void Click();
    void MouseDown(int Button, int Shift, float x, float Y);
    void MouseMove(int Button, int Shift, float x, float Y);
    void MouseUp(int Button, int Shift, float x, float Y);
    void KeyPress(int KeyAscii);
    void KeyDown(int KeyCode, int Shift);
    void KeyUp(int KeyCode, int Shift);
    void MouseOver();
    void MouseOut();

  protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void changeEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

  private:
    void relayout();
    void updateCursor();
    void updateShortcut();
    void redraw();
    void overTick();
    void paintType3(QPainter &p, const CommandColours &k, int state);
    void paintFlat(QPainter &p, const CommandColours &k, int state);
    void paintCaption(QPainter &p, const QColor &colour, const QColor &reference, QPoint shift);
    void paintPicture(QPainter &p, QPoint shift);
    void paintFocus(QPainter &p);

    QColor m_背景色, m_背景提示色, m_前景色, m_前景提示色;
    QColor m_文字色{192, 192, 192};
    int m_type = 3;
    QString m_caption;
    int m_scheme = 1;
    bool m_showFocus = true;
    int m_mousePointer = 0;
    QPixmap m_mouseIcon;
    bool m_hand = false;
    bool m_soft = false;
    QPixmap m_picture, m_picture2x, m_hoverPicture;
    int m_picturePosition = PicLeft;
    bool m_greyUntilHover = false;
    int m_effect = 0;
    bool m_default = false;
    bool m_drawing = true;
    bool m_cursorInside = false;

    CommandBehaviour m_behaviour;
    CommandLayout m_layout;
    QTimer m_overTimer;
    QShortcut *m_shortcut = nullptr;
};

// Qt's mouse buttons and keyboard modifiers as the events' Button and Shift numbers.
int commandMouseButton(Qt::MouseButton b);
int commandMouseButtons(Qt::MouseButtons b);
int commandShiftState(Qt::KeyboardModifiers m);

} // namespace qjb
