/*
 * Runs the progress window for a caller's long loop. JdzsModel holds the limits, the current
 * value, the timing labels and the fill width, and Jdzs copies them into its labels and a fill
 * strip. The caller sets the title and limits with 设置, shows the window, and then calls 过程 once
 * per step. The first show chooses indefinite mode when the maximum text is 未知 and definite mode
 * otherwise. In definite mode m_timer1 renews the elapsed and estimated times every second; in
 * indefinite mode m_timer2 cycles the fill every 5 ms and m_timer3 counts the elapsed seconds.
 */
#include "controls/progress_window.h"

#include "controls/flatbutton.h"
#include "controls/fonts.h"
#include "platform/ui.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>

#include <cmath>

namespace qjb
{

namespace
{

constexpr int kTwips = 15;

QRect twips(int x, int y, int w, int h)
{
    // Truncating integer division, as used for the fixed layout below: 135 twips is 9 pixels.
    return QRect(x / kTwips, y / kTwips, w / kTwips, h / kTwips);
}

} // namespace

double leadingNumber(const QString &text)
{
    // Matches an optional sign and a decimal number, with an optional exponent, after leading
    // whitespace: "12abc" gives 12, "-.5x" gives -0.5, and "abc" matches nothing and gives 0.
    static const QRegularExpression number(QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?"));
    const auto m = number.match(text);
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
}

QString minutesSeconds(double seconds)
{
    // Rounded once, so that 119.7 seconds reads 2分0秒 and not 1分0秒.
    const long long whole = std::llround(seconds);
    // Division truncates toward zero, so a negative input leaves a negative remainder: -5 seconds
    // gives m 0 and s -5, which is corrected to -1分55秒.
    long long m = whole / 60, s = whole % 60;
    if (s < 0) {
        s += 60;
        m -= 1;
    }
    return QString::number(m) + u'分' + QString::number(s) + u'秒';
}

void JdzsModel::setLimits(const QString &minimumText, const QString &maximumText)
{
    minText = minimumText;
    maxText = maximumText;
    // Before the first show the texts are only stored, and start() parses them; afterwards a
    // change takes effect at once.
    if (started && !indefinite) {
        minimum = leadingNumber(minText);
        maximum = leadingNumber(maxText);
        // An equal maximum is raised by one, so the span maximum - minimum used by setValue and
        // tickEstimate is not zero.
        if (maximum == minimum)
            maximum += 1;
    }
}

void JdzsModel::start()
{
    if (started)
        return;
    started = true;
    elapsed = 1;
    // Any maximum text other than 未知 chooses definite mode, including one with no leading number,
    // which then reads as 0.
    if (maxText != QStringLiteral("未知")) {
        indefinite = false;
        minimum = leadingNumber(minText);
        maximum = leadingNumber(maxText);
        if (maximum == minimum)
            maximum += 1;
    } else {
        indefinite = true;
        fillTwips = kFillStartTwips;
    }
}

double JdzsModel::valueAboveMinimum(bool strictlyAbove) const
{
    const double v = leadingNumber(valueText);
    // A value below the minimum becomes minimum + 1, and so does a value equal to it when
    // strictlyAbove is set; the estimate's divisor v - minimum therefore stays above zero.
    if (strictlyAbove ? v <= minimum : v < minimum)
        return minimum + 1;
    return v;
}

bool JdzsModel::setValue(const QString &text)
{
    valueText = text;
    if (!started || indefinite)
        return false;
    const double v = valueAboveMinimum(false);
    // Example: with limits 1 and 201 and value 51, fraction is 0.25, the label reads 已完成 25%, and
    // the fill is floor(3750 * 0.25) = 937 twips, about 62 pixels.
    const double fraction = (v - minimum) / (maximum - minimum);
    const int percent = int(std::floor(100.0 * fraction));
    labels[0] = QStringLiteral("已完成 ") + QString::number(percent) + u'%';
    fillTwips = std::min(int(std::floor(kFullTwips * fraction)), kFullTwips);
    // A value at or past the maximum tells 过程 to close the window.
    return v >= maximum;
}

void JdzsModel::tickEstimate()
{
    const double v = valueAboveMinimum(true);
    elapsed += 1;
    // Linear estimate from progress so far: after 10 seconds at a quarter of the span the total is
    // 40 seconds, so 30 remain.
    const double total = elapsed * (maximum - minimum) / (v - minimum);
    labels[1] = QStringLiteral("已用：") + minutesSeconds(elapsed);
    labels[2] = QStringLiteral("共需：") + minutesSeconds(total);
    labels[3] = QStringLiteral("剩余：") + minutesSeconds(total - elapsed);
}

void JdzsModel::tickRunning()
{
    // In indefinite mode the value label counts the ticks, and the fill grows 100 twips per tick
    // and restarts at 125 once it reaches the full 3750.
    valueText = QString::number(leadingNumber(valueText) + 1);
    fillTwips += 100;
    if (fillTwips >= kFullTwips)
        fillTwips = kFillStartTwips;
}

void JdzsModel::tickElapsed()
{
    elapsed += 1;
    labels[1] = QStringLiteral("已用：") + minutesSeconds(elapsed);
}

Jdzs::Jdzs(QWidget *owner) : QDialog(owner)
{
    // Without WindowCloseButtonHint the customized title bar offers no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFont(宋体(9));
    setFixedSize(4005 / kTwips, 1635 / kTwips);
    auto label = [this](const QString &text, QRect at, Qt::Alignment align) {
        auto *l = new QLabel(text, this);
        l->setGeometry(at);
        l->setAlignment(align | Qt::AlignVCenter);
        l->setFont(宋体(9));
        return l;
    };
    m_min = label(QStringLiteral("1"), twips(90, 135, 1200, 240), Qt::AlignLeft);
    m_val = label(QStringLiteral("1"), twips(1170, 135, 1600, 240), Qt::AlignHCenter);
    m_max = label(QStringLiteral("1"), twips(2655, 135, 1275, 240), Qt::AlignRight);
    m_trough = label(QString(), twips(90, 405, 3840, 240), Qt::AlignLeft);
    m_trough->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_fill = new QLabel(this);
    m_fill->setAutoFillBackground(true);
    QPalette fillPalette = m_fill->palette();
    // The fill is a label filled with the application's highlight colour; refresh sets its width
    // from the model.
    fillPalette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Highlight));
    m_fill->setPalette(fillPalette);
    // Starts at zero width and hidden; refresh shows it once the fill width comes to at least one
    // pixel.
    m_fill->setGeometry(twips(125, 440, 0, 190));
    m_fill->hide();
    const QRect at[4] = {twips(90, 720, 2000, 240), twips(2205, 720, 1700, 240), twips(90, 990, 2000, 240),
                         twips(2205, 990, 1700, 240)};
    for (int i = 0; i < 4; ++i)
        m_label3[i] = label(m_model.labels[i], at[i], Qt::AlignLeft);
    m_command1 = new FlatButton(this);
    m_command1->setGeometry(twips(780, 1260, 2325, 315));
    m_command1->set标题(QStringLiteral("取消"));
    connect(m_command1, &FlatButton::单击, this, &Jdzs::askAbort);

    m_timer1.setInterval(1000);
    m_timer2.setInterval(5);
    m_timer3.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, [this] {
        m_model.tickEstimate();
        refresh();
        catchUp();
    });
    connect(&m_timer2, &QTimer::timeout, this, [this] {
        m_model.tickRunning();
        refresh();
        catchUp();
    });
    connect(&m_timer3, &QTimer::timeout, this, [this] {
        m_model.tickElapsed();
        refresh();
    });
}

void Jdzs::设置(const QString &题目, const QVariant &最小, const QVariant &最大, bool 是否中断)
{
    setWindowTitle(题目);
    m_model.setLimits(最小.toString(), 最大.toString());
    // A loop that cannot be stopped offers no abort.
    m_command1->setEnabled(是否中断);
    refresh();
}

QString Jdzs::过程(const QVariant &A)
{
    // The stop mark is checked before the new value is applied, so the first step after a
    // confirmed abort closes the window and returns "stop".
    if (m_model.stop) {
        close();
        return QStringLiteral("stop");
    }
    const bool done = m_model.setValue(A.toString());
    refresh();
    catchUp();
    if (done)
        close();
    return QString();
}

void Jdzs::askAbort()
{
    const int answer = MsgBox(QStringLiteral("本次操作还没有完成，你真的要强行终止本次操作吗？"),
                              vbOKCancel | vbQuestion, QStringLiteral("强行终止本次操作"));
    // Only a confirmed answer sets the mark; the loop learns of it at its next 过程 call.
    if (answer == vbOK)
        m_model.stop = true;
}

void Jdzs::refresh()
{
    m_min->setText(m_model.minText);
    m_max->setText(m_model.maxText);
    m_val->setText(m_model.valueText);
    for (int i = 0; i < 4; ++i)
        m_label3[i]->setText(m_model.labels[i]);
    // In indefinite mode only the elapsed label, index 1, stays visible, because there is no
    // percentage, total or remaining time to show.
    const bool running = m_model.started && m_model.indefinite;
    m_label3[0]->setVisible(!running);
    m_label3[2]->setVisible(!running);
    m_label3[3]->setVisible(!running);
    // Twips become pixels with truncation, so a fill under 15 twips hides the strip.
    const int width = m_model.fillTwips / kTwips;
    m_fill->setVisible(width > 0);
    m_fill->resize(width, m_fill->height());
}

void Jdzs::catchUp()
{
    // The caller's loop runs on this thread; let the window repaint between its steps.
    QCoreApplication::processEvents();
}

void Jdzs::showEvent(QShowEvent *e)
{
    // Mode and timers are chosen on the first show only, so 设置 must have stored the limits before
    // the window is shown.
    if (!m_model.started) {
        m_model.start();
        if (m_model.indefinite) {
            m_timer2.start();
            m_timer3.start();
        } else {
            m_timer1.start();
        }
        refresh();
    }
    QDialog::showEvent(e);
}

void Jdzs::hideEvent(QHideEvent *e)
{
    // Stopping all three timers on hide, which the close in 过程 also causes, ends the ticking once
    // the loop is over.
    m_timer1.stop();
    m_timer2.stop();
    m_timer3.stop();
    QDialog::hideEvent(e);
}

void Jdzs::keyPressEvent(QKeyEvent *e)
{
    // No close box: Esc must not end the window behind the caller's back.
    if (e->key() == Qt::Key_Escape) {
        // Accepting the key keeps it away from QDialog, whose Esc handling would reject and close
        // the window.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace qjb
