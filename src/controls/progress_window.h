#pragma once
// The general progress window of a long loop: the caller reports each step and learns from the answer
// "stop" that the user asked to abort.

#include <QDialog>
#include <QTimer>
#include <QVariant>

class QLabel;

namespace qjb
{

class FlatButton;

// Leading number of a text, as the labels are read back: "12abc" is 12, "abc" is 0.
double leadingNumber(const QString &text);
// Seconds as "m分s秒".
QString minutesSeconds(double seconds);

// The window's numbers and texts, kept apart from the widgets.
class JdzsModel
{
  public:
    QString minText = QStringLiteral("1"), valueText = QStringLiteral("1"), maxText = QStringLiteral("1");
    double minimum = 1, maximum = 1;
    int elapsed = 0;
    bool started = false;
    bool indefinite = false; // the mode mark
    bool stop = false;       // the stop mark
    int fillTwips = 0;       // width of the bar's fill
    QString labels[4] = {QStringLiteral("已完成 1%"), QStringLiteral("已用去 0分 0秒"), QStringLiteral("共需 0分 0秒"),
                         QStringLiteral("剩余 0分 0秒")};

    static constexpr int kFullTwips = 3750;
    static constexpr int kFillStartTwips = 125;

    void setLimits(const QString &minimumText, const QString &maximumText);
    // Chooses the mode when the window is first shown.
    void start();
    // A new value; true when it has reached the maximum and the window should close.
    bool setValue(const QString &text);
    void tickEstimate(); // definite mode, every second
    void tickRunning();  // indefinite mode, every few milliseconds
    void tickElapsed();  // indefinite mode, every second

  private:
    double valueAboveMinimum(bool strictlyAbove) const;
};

class Jdzs : public QDialog
{
    Q_OBJECT
  public:
    explicit Jdzs(QWidget *owner = nullptr);

    void 设置(const QString &题目, const QVariant &最小, const QVariant &最大, bool 是否中断);
    // "" while the loop may go on; "stop" once the user confirmed the abort (the window then closes).
    QString 过程(const QVariant &A);

    const JdzsModel &model() const { return m_model; }
    FlatButton *abortButton() const { return m_command1; }
    // The abort question, as the abort button asks it.
    void askAbort();

  protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

  private:
    void refresh();
    void catchUp();

    JdzsModel m_model;
    QLabel *m_min, *m_val, *m_max, *m_trough, *m_fill;
    QLabel *m_label3[4];
    FlatButton *m_command1;
    QTimer m_timer1, m_timer2, m_timer3;
    bool m_closing = false;
};

} // namespace qjb
