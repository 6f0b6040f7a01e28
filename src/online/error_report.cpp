/*
 * Builds and runs the error report dialog. The constructor lays out a read-only error text, then
 * the submission fields and buttons, and covers their area with an opaque panel that holds two
 * choice buttons. 报告 fills m_state and the shown text. The click handlers close the window, reveal
 * the second stage, submit once, open the forum page or copy the text. showErrorReport calls these
 * in order: construct, 报告, beep, then exec. 报告 must come before a submit or forum click, because
 * both read m_state.提交网页ID.
 */
#include "online/error_report.h"

#include "controls/command.h"
#include "controls/fonts.h"
#include "online/online_settings.h"
#include "online/shell_open.h"
#include "platform/ui.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace qjb::online {

namespace {

// Makes a 9-point, top-left aligned child label at a fixed place; the parent widget owns it, so
// the pointer may be dropped.
QLabel *label(QWidget *parent, const QString &text, QRect geometry, bool wrap = false)
{
    auto *l = new QLabel(text, parent);
    l->setFont(宋体(9));
    l->setWordWrap(wrap);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    l->setGeometry(geometry);
    return l;
}

// Makes a child Command with caption, tooltip and fixed geometry; callers keep it in m_commands by
// the number the handlers use.
Command *button(QWidget *parent, const QString &caption, const QString &tip, QRect geometry)
{
    auto *b = new Command(parent);
    b->setCaption(caption);
    b->setToolTip(tip);
    b->setGeometry(geometry);
    return b;
}

} // namespace

ErrorReportWindow::ErrorReportWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("发生了意外的错误"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFont(宋体(9));
    // showErrorReport keeps the window on the stack, so closing it must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The first stage is 240 high, which leaves the fields below y 240 outside the window until
    // command6Click grows it.
    setFixedSize(kWidth, kFirstHeight);

    auto *label5 = label(this, QStringLiteral("发生意外的错误，等待您的处理"), {10, 8, 400, 18});
    label5->setFont(黑体(10.5));
    label5->setStyleSheet(QStringLiteral("color: #B00000;"));

    m_text1 = new QPlainTextEdit(this);
    m_text1->setReadOnly(true);
    m_text1->setFont(宋体(9));
    m_text1->setGeometry(10, 30, 400, 124);

    // Positions stay absolute, so a change to any text length needs its rectangle checked by hand.
    label(this,
          QStringLiteral("你可以将此信息发送给璇舸，以便璇舸能快速找到原因好修正他。只要你按一下【提交出错信息】按钮，就"
                         "会将以上内容发送到璇舸网站。"),
          {10, 160, 400, 36}, true);

    // The second stage's fields lie under the panel and below the first stage's height.
    label(this, QStringLiteral("用户名："), {10, 207, 60, 16});
    m_text2[0] = new QLineEdit(QStringLiteral("匿名"), this);
    m_text2[0]->setGeometry(70, 203, 130, 22);
    label(this, QStringLiteral("联系方法："), {212, 207, 66, 16});
    m_text2[1] = new QLineEdit(this);
    m_text2[1]->setGeometry(278, 203, 132, 22);
    label(this, QStringLiteral("故障描述（200字之内）"), {10, 232, 400, 16});
    m_text3 = new QPlainTextEdit(QStringLiteral("描述"), this);
    m_text3->setFont(宋体(9));
    m_text3->setGeometry(10, 250, 400, 52);
    label(this,
          QStringLiteral("最好是输入你的名称和联系方法，以便璇舸能将处理后的信息返回给你，为了保密，你也可以用匿名提交，"
                         "自己能处理的话，无需提交。"),
          {10, 306, 400, 30}, true);
    m_commands[2] = button(this, QStringLiteral("提交出错信息"), QStringLiteral("自己能处理的，无需提交"), {10, 340, 104, 24});
    m_commands[3] = button(this, QStringLiteral("查看网页"), QStringLiteral("查看提交到的网页"), {120, 340, 80, 24});
    m_commands[4] = button(this, QStringLiteral("复制"), QStringLiteral("复制出错信息到系统粘贴板。"), {206, 340, 60, 24});
    m_commands[1] =
        button(this, QStringLiteral("关闭"), QStringLiteral("这些错误自己能处理，无需璇舸处理。"), {330, 340, 80, 24});

    // The panel spans y 198 to 240 with a filled background, so it is opaque over the fields that
    // start at y 203.
    m_frame1 = new QWidget(this);
    m_frame1->setAutoFillBackground(true);
    m_frame1->setGeometry(0, 198, kWidth, kFirstHeight - 198);
    m_commands[6] = button(m_frame1, QStringLiteral("我要提交出错信息给璇舸"), QString(), {10, 6, 170, 25});
    m_commands[5] = button(m_frame1, QStringLiteral("知道了，我自己处理，不必麻烦璇舸"), QString(), {186, 6, 224, 25});
    // Raising it above every sibling keeps the covered fields from showing or taking clicks while
    // the panel is visible.
    m_frame1->raise();

    // Index 0 of m_commands is never set and stays null, so command(0) returns nullptr.
    connect(m_commands[1], &Command::Click, this, &ErrorReportWindow::command1Click);
    connect(m_commands[2], &Command::Click, this, &ErrorReportWindow::command2Click);
    connect(m_commands[3], &Command::Click, this, &ErrorReportWindow::command3Click);
    connect(m_commands[4], &Command::Click, this, &ErrorReportWindow::command4Click);
    connect(m_commands[5], &Command::Click, this, &ErrorReportWindow::command5Click);
    connect(m_commands[6], &Command::Click, this, &ErrorReportWindow::command6Click);

    // A 10 ms timer fires once after the event loop starts, because timer1Tick stops it on the
    // first timeout.
    m_timer1.setInterval(10);
    connect(&m_timer1, &QTimer::timeout, this, &ErrorReportWindow::timer1Tick);
    m_timer1.start();
}

void ErrorReportWindow::报告(const QString &提交网页ID, const QString &过程, const QString &说明, const QString &errorText)
{
    // Later clicks read this copy, not the shown text, so 过程 and errorText reach the report
    // unchanged.
    m_state = {提交网页ID, 过程, 说明, errorText};
    m_text1->setPlainText(reportDisplayText(m_state));
}

void ErrorReportWindow::timer1Tick()
{
    // The window is created on top of all others; once shown it is brought up once more.
    m_timer1.stop();
    raise();
    activateWindow();
}

void ErrorReportWindow::command1Click() { close(); }
void ErrorReportWindow::command5Click() { close(); }

// Hiding the panel and growing the window to kSecondHeight (5580 / 15 = 372) brings the fields
// between y 203 and 364 into view.
void ErrorReportWindow::command6Click()
{
    m_secondStage = true;
    m_frame1->hide();
    setFixedSize(kWidth, kSecondHeight);
}

void ErrorReportWindow::command2Click()
{
    // This guard matters when the handler is called directly, since a disabled Command may still
    // be invoked from code.
    if (!m_commands[2]->isEnabled())
        return;
    // Without a site nothing is sent, and the button stays for after the site is set.
    if (siteRoot().isEmpty()) {
        MsgBox(noSiteSubmitText(), vbInformation, QStringLiteral("提示"));
        return;
    }
    // One submission per window; disabled before the request so that a second click cannot start another.
    m_commands[2]->setEnabled(false);
    // The report is built from the fields as they are at this click; later edits are not sent.
    const QString report = reportText(m_state, m_text2[0]->text(), m_text2[1]->text(), m_text3->toPlainText());
    m_commands[2]->setCursor(Qt::WaitCursor);
    // Lets the disabled look and the wait cursor paint before submitReport, which does not return
    // until it has a result.
    QApplication::processEvents();
    const SubmitResult result = submitReport(siteRoot(), m_state.提交网页ID, report);
    m_commands[2]->unsetCursor();
    // The button stays disabled whether the report was sent or refused, so each window makes one
    // attempt at most.
    MsgBox(result == SubmitResult::Sent ? submitSuccessText() : submitFailureText(), vbOKOnly, QString());
}

void ErrorReportWindow::command3Click()
{
    // forumAddress is empty both without a site and when the page id is not a plain word, and
    // either case shows the no-site message.
    const QString address = forumAddress(siteRoot(), m_state.提交网页ID);
    if (address.isEmpty()) {
        MsgBox(noSiteText(), vbInformation, QStringLiteral("提示"));
        return;
    }
    // The opener can be replaced, so tests can record the address instead of opening a browser.
    urlOpener()(address);
}

void ErrorReportWindow::command4Click()
{
    // Only the shown error text is copied; the name, contact and description are not.
    if (QClipboard *clipboard = QApplication::clipboard())
        clipboard->setText(m_text1->toPlainText());
}

void showErrorReport(const QString &pageId, const QString &module, const QString &description,
                     const QString &errorText, QWidget *parent)
{
    // exec blocks until the user closes the window, and the window is destroyed when this function
    // returns.
    ErrorReportWindow window(parent);
    window.报告(pageId, module, description, errorText);
    QApplication::beep();
    window.exec();
}

} // namespace qjb::online
