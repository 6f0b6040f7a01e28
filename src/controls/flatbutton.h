#pragma once
// The simple flat button drawn with line segments (the progress window's abort button).

#include <QPixmap>
#include <QTimer>
#include <QWidget>

// moc reads only plain names, so the signals carry a plain name there and the Chinese one in C++.
#ifndef Q_MOC_RUN
#define QJB_FLATBUTTON_CLICK 单击
#define QJB_FLATBUTTON_LEFT 鼠标移出
#define QJB_FLATBUTTON_KEYDOWN 键按下
#define QJB_FLATBUTTON_KEYUP 键松开
#define QJB_FLATBUTTON_MOUSEDOWN 鼠标按下
#define QJB_FLATBUTTON_MOUSEMOVE 鼠标移动
#define QJB_FLATBUTTON_MOUSEUP 鼠标松开
#endif

class QShortcut;

namespace qjb
{

// The border and caption looks of the flat button.
enum class FlatLook { OneRaised, TwoRaised, OneSunken, TwoSunken, Disabled };

// Press, hover and toggle rules, apart from painting.
class FlatButtonBehaviour
{
  public:
    enum State { Normal = 0, Pressed = 1, Disabled = 2, Hovered = 3 };

    bool enabled = true;
    bool toggleMode = false; // 模式
    int toggleValue = 0;     // 模值
    State state = Normal;

    void press();
    // Returns true when the hover-leave timer should run.
    bool move(bool buttonDown, bool inside);
    // Releasing inside flips the toggle value; true when it did.
    bool release(bool inside);
    // True when the cursor has left (stop the timer, raise the mouse-left event).
    bool leaveTick(bool inside);
    void flip() { toggleValue = toggleValue ? 0 : 1; }
    FlatLook look() const;
};

class FlatButton : public QWidget
{
    Q_OBJECT
  public:
    explicit FlatButton(QWidget *parent = nullptr);

    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool on) { QWidget::setEnabled(on); }
    QString 标题() const { return m_caption; }
    void set标题(const QString &caption);
    QColor 色彩() const { return m_colour; }
    void set色彩(const QColor &c);
    QPixmap 图形() const { return m_picture; }
    void set图形(const QPixmap &p);
    // Loads the picture from a file; a file that is no plain image is refused with a message.
    bool load图形(const QString &file);
    int 类型() const { return m_arrangement; }
    void set类型(int arrangement);
    int MousePointer() const { return m_mousePointer; }
    void setMousePointer(int pointer);
    bool 模式() const { return m_behaviour.toggleMode; }
    void set模式(bool on);
    int 模值() const { return m_behaviour.toggleValue; }
    void set模值(int value);

    FlatLook look() const { return m_behaviour.look(); }

  signals:
    void QJB_FLATBUTTON_CLICK();
    void QJB_FLATBUTTON_LEFT();
    void QJB_FLATBUTTON_KEYDOWN(int KeyCode, int Shift);
    void KeyPress(int KeyAscii);
    void QJB_FLATBUTTON_KEYUP(int KeyCode, int Shift);
    void QJB_FLATBUTTON_MOUSEDOWN(int Button, int Shift, float x, float Y);
    void QJB_FLATBUTTON_MOUSEMOVE(int Button, int Shift, float x, float Y);
    void QJB_FLATBUTTON_MOUSEUP(int Button, int Shift, float x, float Y);

  protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;

  private:
    void leaveTick();
    void updateShortcut();

    QString m_caption;
    QColor m_colour;
    QPixmap m_picture;
    int m_arrangement = 0;
    int m_mousePointer = 0;
    bool m_cursorInside = false;
    FlatButtonBehaviour m_behaviour;
    QTimer m_timer1;
    QShortcut *m_shortcut = nullptr;
};

using 平钮 = FlatButton;

} // namespace qjb
