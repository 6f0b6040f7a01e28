// The real message box behind the logic's MsgBox: icon, buttons, title and answer; and the
// titles the desktop shows for the program's windows.
#include "mainwin/window_ui.h"

#include "controls/inputdialog.h"
#include "form1_fixture.h"
#include "mainwin/password_prompt.h"
#include "online/about_window.h"
#include "online/error_report.h"
#include "widget_test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

using namespace qjb;

namespace {

// The title bar's text for a window title: the platform windows add " — " and a display name
// set for the application, unless the title already ends with it.
QString shownTitle(QWidget &w)
{
    w.winId(); // the platform window carries the title
    const QString title = w.windowHandle()->title();
    const QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty() || title.endsWith(name))
        return title;
    return title.isEmpty() ? name : title + QStringLiteral(" \u2014 ") + name;
}

struct Seen {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QString title, text, shown;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Answers the next modal box with `press` (or closes it when NoButton) and notes what it showed.
void answerNextBox(QMessageBox::StandardButton press, Seen &seen)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, press, &seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll->stop();
        poll->deleteLater();
        seen.icon = box->icon();
        seen.title = box->windowTitle();
        seen.shown = shownTitle(*box);
        seen.text = box->text();
        for (QAbstractButton *b : box->buttons())
            seen.buttons << box->standardButton(b);
        if (box->defaultButton())
            seen.defaultButton = box->standardButton(box->defaultButton());
        if (press == QMessageBox::NoButton)
            box->reject();
        else
            box->button(press)->click();
    });
    poll->start(5);
}

} // namespace

// Every window's title bar shows its title and nothing after it, even where a display name was
// given to the application before the window was made.
TEST_F(Form1Test, TitleBarsShowTheTitlesAlone)
{
    QGuiApplication::setApplicationDisplayName(QStringLiteral("璇舸_晴笺簿"));
    make();
    form->show();
    EXPECT_EQ(shownTitle(*form), QStringLiteral("璇舸_晴笺簿   5.0.387 版"));

    PasswordPrompt prompt;
    prompt.prepare(QStringLiteral("此文件夹受密码保护，必需输入密码。"), QStringLiteral("甲"), QString());
    InputDialog input;
    online::ErrorReportWindow report;
    online::AboutWindow about;
    struct Case {
        QWidget *window;
        const char16_t *title;
    };
    for (const Case &c : {Case{&prompt, u"此文件夹受密码保护，必需输入密码。"}, Case{&input, u"数据输入对话框"},
                          Case{&report, u"发生了意外的错误"}, Case{&about, u"关于 璇舸_晴笺簿"}}) {
        EXPECT_EQ(shownTitle(*c.window), QString::fromUtf16(c.title));
    }

    // A box without a title of its own carries the program's name.
    Seen seen;
    answerNextBox(QMessageBox::Ok, seen);
    WindowUserInterface(form.get()).messageBox(QStringLiteral("x"), vbOKOnly, QString());
    EXPECT_EQ(seen.shown, QStringLiteral("璇舸_晴笺簿"));
}

TEST(WindowMessageBox, FlagsGiveIconButtonsAndAnswer)
{
    struct Case {
        int flags;
        QMessageBox::Icon icon;
        QList<QMessageBox::StandardButton> buttons;
        QMessageBox::StandardButton press;
        int answer;
        QMessageBox::StandardButton defaultButton;
    };
    const Case cases[] = {
        {vbOKOnly | vbCritical, QMessageBox::Critical, {QMessageBox::Ok}, QMessageBox::Ok, vbOK, QMessageBox::Ok},
        {vbYesNo | vbQuestion, QMessageBox::Question, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::No, vbNo,
         QMessageBox::Yes},
        {vbYesNoCancel | vbExclamation | 256, QMessageBox::Warning,
         {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, QMessageBox::Yes, vbYes, QMessageBox::No},
        {vbOKCancel | vbInformation, QMessageBox::Information, {QMessageBox::Ok, QMessageBox::Cancel},
         QMessageBox::NoButton, vbCancel, QMessageBox::Ok},
        {vbRetryCancel, QMessageBox::NoIcon, {QMessageBox::Retry, QMessageBox::Cancel}, QMessageBox::Retry, vbRetry,
         QMessageBox::Retry},
    };
    WindowUserInterface windows;
    for (const Case &c : cases) {
        Seen seen;
        answerNextBox(c.press, seen);
        const int answer = windows.messageBox(QStringLiteral("第一行") + CRLF + CRLF + QStringLiteral("第二行"), c.flags,
                                              QStringLiteral("标题"));
        EXPECT_EQ(answer, c.answer) << c.flags;
        EXPECT_EQ(seen.icon, c.icon) << c.flags;
        auto sorted = [](QList<QMessageBox::StandardButton> l) {
            std::sort(l.begin(), l.end());
            return l;
        };
        EXPECT_EQ(sorted(seen.buttons), sorted(c.buttons)) << c.flags;
        EXPECT_EQ(seen.defaultButton, c.defaultButton) << c.flags;
        EXPECT_EQ(seen.title, QStringLiteral("标题"));
        EXPECT_EQ(seen.text, QStringLiteral("第一行\n\n第二行")) << "CR LF shows as a line break";
    }
}

namespace {

// Answers the next file dialog with `pick` (cancels it when empty); returns the folder it opened in
// and, through name, the file name it offered.
QString answerNextFileDialog(const std::function<QString()> &open, const QString &pick, QString *offered = nullptr)
{
    QString folder;
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        folder = dialog->directory().absolutePath();
        if (offered && !dialog->selectedFiles().isEmpty())
            *offered = QFileInfo(dialog->selectedFiles().constFirst()).fileName();
        if (pick.isEmpty()) {
            dialog->reject();
        } else {
            dialog->selectFile(pick);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    poll->start(5);
    const QString chosen = open();
    EXPECT_EQ(chosen, pick);
    return folder;
}

} // namespace

// Whatever folder the logic suggests (the data folder, hidden for an installed program), the
// file dialogs open in the documents folder; once the user has chosen a file or folder, in the
// folder of that choice while it exists.
TEST_F(Form1Test, FileDialogsOpenInTheDocumentsFolderThenWhereTheUserChoseLast)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    const QString documents = home.filePath(QStringLiteral("Documents"));
    const QString chosen = home.filePath(QStringLiteral("导出"));
    ASSERT_TRUE(QDir().mkpath(documents) && QDir().mkpath(chosen));

    make();
    form->show();
    WindowUserInterface windows(form.get());
    const QString filter = QStringLiteral("JSON (*.jsonl *.json)");
    QString offered;
    EXPECT_EQ(answerNextFileDialog([&] { return windows.saveFileName(QStringLiteral("输出"), app + QStringLiteral("通讯数据.jsonl"), filter); },
                                   chosen + QStringLiteral("/通讯数据.jsonl"), &offered),
              documents);
    EXPECT_EQ(offered, QStringLiteral("通讯数据.jsonl"));
    EXPECT_EQ(answerNextFileDialog([&] { return windows.openFileName(QStringLiteral("输入"), app, filter); }, QString()),
              chosen);
    EXPECT_EQ(answerNextFileDialog([&] { return windows.existingFolder(QStringLiteral("选择备份文件夹"), app); }, QString()),
              chosen);
    // A folder that is gone is no place to start.
    ASSERT_TRUE(QDir(chosen).removeRecursively());
    EXPECT_EQ(answerNextFileDialog([&] { return windows.openFileName(QStringLiteral("输入"), app, filter); }, QString()),
              documents);

    qputenv("HOME", oldHome);
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}
