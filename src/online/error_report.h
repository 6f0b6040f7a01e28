#pragma once
// The error report window: shows a failure, and lets the user send a short report to the
// maker's site once, or just close it.

#include "online/report_text.h"

#include <QDialog>
#include <QTimer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace qjb {
class Command;
}

namespace qjb::online {

class ErrorReportWindow : public QDialog
{
    Q_OBJECT
  public:
    explicit ErrorReportWindow(QWidget *parent = nullptr);

    // Steps of 报告 before the window is shown.
    void 报告(const QString &提交网页ID, const QString &过程, const QString &说明, const QString &errorText);

    bool secondStage() const { return m_secondStage; }
    const ErrorReportState &state() const { return m_state; }

    void command1Click();
    void command2Click();
    void command3Click();
    void command4Click();
    void command5Click();
    void command6Click();

    QPlainTextEdit *text1() const { return m_text1; }
    QLineEdit *text2(int index) const { return m_text2[index]; }
    QPlainTextEdit *text3() const { return m_text3; }
    QWidget *frame1() const { return m_frame1; }
    Command *command(int n) const { return m_commands[n]; }

    static constexpr int kWidth = 420;
    static constexpr int kFirstHeight = 240;
    static constexpr int kSecondHeight = 5580 / 15;

  private:
    void timer1Tick();

    ErrorReportState m_state;
    bool m_secondStage = false;
    QPlainTextEdit *m_text1;
    QLineEdit *m_text2[2];
    QPlainTextEdit *m_text3;
    QWidget *m_frame1;
    Command *m_commands[7] = {};
    QTimer m_timer1;
};

using 出错报告 = ErrorReportWindow;

// Beeps, shows the window modally and returns when the user has closed it.
void showErrorReport(const QString &pageId, const QString &module, const QString &description,
                     const QString &errorText, QWidget *parent);

} // namespace qjb::online
