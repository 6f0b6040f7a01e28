// The real message box behind the logic's MsgBox: icon, buttons, title and answer.
#include "mainwin/window_ui.h"

#include "widget_test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace qjb;

namespace {

struct Seen {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QMessageBox::StandardButton> buttons;
    QString title, text;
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
