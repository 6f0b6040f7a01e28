#pragma once
// The about window: title and version, a looping frame animation, a scrolling text, the notice,
// the maker's contact details and five buttons.

#include "online/about_model.h"

#include <QDialog>
#include <QPixmap>
#include <QTimer>

class QLabel;
class QPlainTextEdit;

namespace qjb {
class Command;
}

namespace qjb::online {

class AboutWindow : public QDialog
{
    Q_OBJECT
  public:
    // The command line decides the title texts; the program's own when none is given.
    explicit AboutWindow(QWidget *parent = nullptr, const QString &commandLine = QString());

    QLabel *lblTitle() const { return m_title; }
    QLabel *lblVersion() const { return m_version; }
    Command *cmdOK() const { return m_ok; }
    Command *cmdSysInfo() const { return m_sysInfo; }
    Command *command(int n) const { return m_commands[n]; }
    int shownFrame() const { return m_frame; }

    void StartSysInfo();
    void timer1Tick();
    void timer2Tick();

    static constexpr int kWidth = 379;
    static constexpr int kHeight = 363;

  protected:
    void paintEvent(QPaintEvent *e) override;

  private:
    void openHomePage();
    void openQq();
    void openMail();

    QPixmap m_background, m_background2x; // 2x: drawn anew at twice the size
    QPixmap m_frames, m_frames2x;
    int m_frame = 0;
    QLabel *m_title, *m_version;
    QWidget *m_picture1;
    Command *m_ok, *m_sysInfo;
    Command *m_commands[4] = {};
    QTimer m_timer1, m_timer2;
    QStringList m_lines;
};

using frmAbout = AboutWindow;

// Opens the about window modeless, owned by the given window; an open one is brought forward.
void showAbout(QWidget *parent);

// The program's command line after its name, as the about window reads it.
QString programCommandLine();

} // namespace qjb::online
