#pragma once
// Turns the wheel notches that reach a watched window into WheelScroll and keeps them from it.

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace qjb
{

class MouseWheel : public QObject
{
    Q_OBJECT
  public:
    explicit MouseWheel(QObject *parent = nullptr);
    ~MouseWheel() override;

    void DisableWheel();
    void EnableWheel();
    QWidget *hWndCapture() const { return m_target; }
    void sethWndCapture(QWidget *window);
    bool isInstalled() const { return m_installed; }

    // The key-state word of a wheel message: 1 left, 2 right, 4 Shift, 8 Ctrl, 16 middle button.
    static int keyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

  signals:
    // zDelta is 120 per notch away from the user; x and Y are screen coordinates.
    void WheelScroll(int Shift, int zDelta, float x, float Y);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QPointer<QWidget> m_target;
    bool m_installed = false;
};

using 鼠标滚轮 = MouseWheel;

} // namespace qjb
