/*
 * Builds and runs the about window: labels, a scrolling text widget, contact details and buttons
 * at fixed pixel positions on a fixed-size tool window. Two 100 ms timers advance the shared frame
 * animation and text scroll; the frame tick repaints only the 75-pixel frame cell and the scroll
 * tick repaints the text widget. Both the window and the text widget draw the same background, the
 * widget taking the part under its own geometry, with a double-size picture on dense screens.
 * showAbout keeps at most one window open and brings it forward.
 */
#include "online/about_window.h"

#include "content/open_value.h"
#include "controls/command.h"
#include "controls/fonts.h"
#include "online/online_settings.h"
#include "online/report_text.h"
#include "online/shell_open.h"
#include "online/update_logic.h"
#include "online/version_info.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

// The images sit in this static library; the linker drops them unless they are registered.
static void registerOnlineImages() { Q_INIT_RESOURCE(online_images); }

namespace qjb::online {

namespace {

void initAboutImages()
{
    // The static initializer runs the registration only on the first call.
    static const bool done = (registerOnlineImages(), true);
    (void)done;
}

// Draws `source` (in 1x pixels) of a picture at `target`; on a dense device from its drawing
// at twice the size, when there is one. The engine's device is the image when the window is
// rendered into one.
void drawSharp(QPainter &p, const QWidget *w, QPoint target, const QPixmap &one, const QPixmap &two, QRect source)
{
    const QPaintDevice *device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    // The 2x picture is used only when it is exactly twice the 1x one; source coordinates are
    // doubled to address it, so source (18,74,347,101) reads (36,148,694,202).
    if ((device ? device : w)->devicePixelRatio() >= 1.5 && two.size() == one.size() * 2)
        p.drawPixmap(QRect(target, source.size()), two, QRect(source.topLeft() * 2, source.size() * 2));
    else
        p.drawPixmap(target, one, source);
}

// Picture1: the part of the background behind it, and the lines at their current offsets.
class ScrollText : public QWidget
{
  public:
    ScrollText(QWidget *parent, const QPixmap &background, const QPixmap &background2x, const QStringList &lines)
        : QWidget(parent), m_background(background), m_background2x(background2x), m_lines(lines)
    {
        // The widget paints every pixel itself, so Qt need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // Its geometry in the window picks the matching area of the window background, so the text
        // sits on the same picture as its surroundings.
        drawSharp(p, this, QPoint(0, 0), m_background, m_background2x, geometry());
        p.setFont(宋体(9));
        p.setPen(QColor(0, 0, 0x80));
        const TextScroll &s = sharedTextScroll();
        for (int i = 0; i < TextScroll::kVisible; ++i) {
            const QString &line = m_lines.value((i + s.line) % TextScroll::kLines);
            const int y = TextScroll::kLineHeight * i - s.pixel;
            // A long folder keeps its start and its end.
            p.drawText(QRect(0, y, width(), TextScroll::kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(line, Qt::ElideMiddle, width()));
        }
    }

  private:
    QPixmap m_background, m_background2x;
    QStringList m_lines;
};

Command *aboutButton(QWidget *parent, const QString &caption, QRect geometry)
{
    auto *b = new Command(parent);
    b->setCaption(caption);
    b->setGeometry(geometry);
    return b;
}

} // namespace

QString programCommandLine()
{
    // Dropping the program's own name leaves only what the user passed; with nothing passed, the
    // empty result gives the program's own titles.
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    return args.join(u' ');
}

AboutWindow::AboutWindow(QWidget *parent, const QString &commandLine) : QDialog(parent)
{
    initAboutImages();
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    // Showing the window does not take focus from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("关于我的应用程序"));
    setFixedSize(kWidth, kHeight);
    setFont(宋体(9));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    m_background.load(QStringLiteral(":/online/about_background.png"));
    m_frames.load(QStringLiteral(":/online/about_frames.png"));
    m_background2x.load(QStringLiteral(":/online/about_background_2x.png"));
    m_frames2x.load(QStringLiteral(":/online/about_frames_2x.png"));
    m_lines = aboutLines(currentDataPlace());

    m_title = new QLabel(QStringLiteral("应用程序标题"), this);
    m_title->setFont(宋体(15.75));
    m_title->setGeometry(12, 8, 235, 20);
    m_version = new QLabel(QStringLiteral("版本"), this);
    m_version->setFont(宋体(12));
    m_version->setGeometry(20, 36, 239, 15);

    m_picture1 = new ScrollText(this, m_background, m_background2x, m_lines);
    m_picture1->setGeometry(18, 74, 347, 101);

    auto *notice = new QLabel(aboutNotice(), this);
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notice->setStyleSheet(QStringLiteral("color: #0000FF;"));
    notice->setGeometry(22, 184, 333, 67);

    auto *contact = new QPlainTextEdit(this);
    contact->setReadOnly(true);
    contact->setFrameShape(QFrame::NoFrame);
    contact->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contact->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contact->document()->setDocumentMargin(1);
    contact->setStyleSheet(QStringLiteral("background: transparent;"));
    const QString none = QStringLiteral("（未设置）");
    const QString site = siteRoot(), mail = makerEmail(), qq = makerQq();
    contact->setPlainText(QStringLiteral("主页：") + (site.isEmpty() ? none : site) + u'\n' + QStringLiteral("电邮：") +
                          (mail.isEmpty() ? none : mail) + QStringLiteral("  QQ：") + (qq.isEmpty() ? none : qq));
    contact->setGeometry(52, 256, 311, 43);

    auto *maker = new QLabel(aboutMakerName(), this);
    maker->setAlignment(Qt::AlignCenter);
    maker->setGeometry(148, 312, 103, 17);

    m_ok = aboutButton(this, QStringLiteral("确定"), {12, 334, 67, 21});
    m_ok->set背景色(Qt::white);
    m_ok->set前景色(QColor(0, 0, 255));
    m_sysInfo = aboutButton(this, QStringLiteral("系统信息(&S)"), {88, 334, 87, 21});
    // Slots 1 to 3 hold the contact buttons; slot 0 stays null, so command(0) returns nullptr.
    m_commands[3] = aboutButton(this, QStringLiteral("主页"), {184, 334, 49, 21});
    m_commands[1] = aboutButton(this, QStringLiteral("QQ联系"), {240, 334, 51, 21});
    m_commands[2] = aboutButton(this, QStringLiteral("电邮联系"), {298, 334, 67, 21});
    connect(m_ok, &Command::Click, this, &AboutWindow::close);
    connect(m_sysInfo, &Command::Click, this, &AboutWindow::StartSysInfo);
    connect(m_commands[3], &Command::Click, this, &AboutWindow::openHomePage);
    connect(m_commands[1], &Command::Click, this, &AboutWindow::openQq);
    connect(m_commands[2], &Command::Click, this, &AboutWindow::openMail);

    // Applied after the labels are made, so the command line overrides their design texts; an
    // empty caption keeps the title set above.
    const AboutTitles titles = aboutTitles(commandLine);
    if (!titles.caption.isEmpty())
        setWindowTitle(titles.caption);
    m_title->setText(titles.title);
    m_version->setText(titles.version);

    // Centred on the parent's screen, or on the primary one without a parent; the position is left
    // alone when no screen is found.
    if (QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(kWidth / 2, kHeight / 2));

    // At 100 ms a text line scrolls by in 1.5 s and one pass of 24 animation frames takes 2.4 s.
    m_timer1.setInterval(100);
    m_timer2.setInterval(100);
    connect(&m_timer1, &QTimer::timeout, this, &AboutWindow::timer1Tick);
    connect(&m_timer2, &QTimer::timeout, this, &AboutWindow::timer2Tick);
    m_timer1.start();
    m_timer2.start();
}

void AboutWindow::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
    QPainter p(this);
    drawSharp(p, this, QPoint(0, 0), m_background, m_background2x, m_background.rect());
    const int f = m_frame;
    // The frames picture is a 5 by 5 grid with an 80-pixel pitch and 75-pixel cells: frame 12
    // comes from (160,160).
    const QRect source((f % 5) * FrameAnimation::kFramePitch, (f / 5) * FrameAnimation::kFramePitch,
                       FrameAnimation::kFrameSize, FrameAnimation::kFrameSize);
    drawSharp(p, this, QPoint(280, 0), m_frames, m_frames2x, source);
}

void AboutWindow::timer1Tick()
{
    const int drawn = sharedFrameAnimation().tick();
    // During the pausing phases the last drawn frame stays on screen.
    if (drawn >= 0) {
        m_frame = drawn;
        update(280, 0, FrameAnimation::kFrameSize, FrameAnimation::kFrameSize);
    }
}

void AboutWindow::timer2Tick()
{
    sharedTextScroll().tick();
    m_picture1->update();
}

void AboutWindow::StartSysInfo()
{
    const QString tool = findSystemInfoTool();
    ProcessStarter *starter = windowProcessStarter();
    // One message covers three cases: no tool found, no process starter, or a start that fails.
    if (tool.isEmpty() || !starter || !starter->start(tool, {}, appDir(), false))
        MsgBox(kNoSystemInfo, vbOKOnly, QString());
}

void AboutWindow::openHomePage()
{
    const QString site = siteRoot();
    if (site.isEmpty()) {
        MsgBox(noSiteText(), vbInformation, QStringLiteral("提示"));
        return;
    }
    urlOpener()(site);
}

void AboutWindow::openQq()
{
    // Only 5 to 12 digits count as a number; anything else shows the not-set notice.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{5,12}$"));
    const QString qq = makerQq();
    if (!digits.match(qq).hasMatch()) {
        MsgBox(QStringLiteral("没有设置璇舸的QQ号码。"), vbInformation, QStringLiteral("提示"));
        return;
    }
    if (content::ValueOpener *opener = qqValueOpener())
        content::打开QQ会话(qq, *opener);
}

void AboutWindow::openMail()
{
    // Exactly one @ and none of whitespace, ?, &, #, / or :, so the address cannot bring its own
    // query or path into the mailto URL.
    static const QRegularExpression plain(QStringLiteral("^[^\\s@?&#/:]+@[^\\s@?&#/:]+$"));
    const QString mail = makerEmail();
    if (!plain.match(mail).hasMatch()) {
        MsgBox(QStringLiteral("没有设置璇舸的电子邮件地址。"), vbInformation, QStringLiteral("提示"));
        return;
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(mail);
    // The subject is percent-encoded first, so StrictMode accepts the non-ASCII title.
    url.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("关于") + kAppTitle)),
                 QUrl::StrictMode);
    urlOpener()(url.toString(QUrl::FullyEncoded));
}

void showAbout(QWidget *parent)
{
    // The QPointer turns null when WA_DeleteOnClose deletes the closed window, so the next call
    // builds a new one, which picks up the animations where they stopped.
    static QPointer<AboutWindow> open;
    if (!open) {
        open = new AboutWindow(parent, programCommandLine());
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    open->show();
    open->raise();
}

} // namespace qjb::online
