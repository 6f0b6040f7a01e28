/*
 * Tests the password prompt dialog, the PasswordSlots check and the warning texts that count down
 * to a lockout. A prompt is prepared with an instruction, a name and an expected digest. With an
 * expected value it returns that digest on a right answer; with none it asks twice and returns the
 * typed password. Cancel or close gives the empty string's digest. Wrong answers build up in
 * passwordFailureCount() across prompts: five warn, the sixth locks for kLockTicks calls of
 * lockTick(), and a right answer resets the count.
 */
#include "mainwin/password_prompt.h"

#include "controls/command.h"
#include "controls/progress_bar.h"
#include "platform/passworddigest.h"
#include "crypto/folder_lock.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "recording_ui.h"
#include "widget_test_env.h"

namespace {

using qjb::test::screenshotDir;

// Digest of abc, the expected value in most tests here.
const QString kExpected = PasswordDigest(QStringLiteral("abc"));

class PromptTest : public ::testing::Test {
protected:
    // The failure count outlives each prompt, so every test starts and ends at zero.
    void SetUp() override { passwordFailureCount() = 0; }
    void TearDown() override { passwordFailureCount() = 0; }

    // Enter submits whatever is in the box, so the box is cleared first to keep earlier text out.
    void type(PasswordPrompt &p, const QString &text)
    {
        p.passwordBox()->clear();
        QTest::keyClicks(p.passwordBox(), text);
        QTest::keyClick(p.passwordBox(), Qt::Key_Return);
    }

    // Gathers the messages the prompt shows, with text, flags and title, for the checks.
    qjb::test::RecordingUi ui;
};

TEST(PasswordSlotsTest, FindsTheExpectedValueAmongDecoys)
{
    struct Case {
        QString expected, typed;
        PasswordSlots::Check result;
    } cases[] = {
        {kExpected, QStringLiteral("abc"), PasswordSlots::Check::Right},
        {kExpected, QStringLiteral(" abc "), PasswordSlots::Check::Right},
        {kExpected, QStringLiteral("ABC"), PasswordSlots::Check::Wrong},
        {文件夹密码散列(QStringLiteral("秘密")), QStringLiteral("秘密"), PasswordSlots::Check::Right},
        {文件夹密码散列(QStringLiteral("秘密")), QStringLiteral("秘"), PasswordSlots::Check::Wrong},
    };
    for (const Case &c : cases) {
        PasswordSlots hidden;
        hidden.arm(c.expected);
        // Blanks around the typed text are ignored but case counts, for digests from
        // PasswordDigest and from 文件夹密码散列 alike.
        EXPECT_EQ(hidden.check(c.typed), c.result) << c.typed.toStdString();
    }
}

TEST(WrongPasswordMessageTest, CountsDownToTheLock)
{
    const QString plain = QStringLiteral("密码不对，无法打开文件，请再试一次！(请注意大小写)");
    const QString tail = QStringLiteral("次机会，否则会锁死软件3分钟.");
    // Failures 1 and 2 give the plain text; 3, 4 and 5 add the chances left, 5 minus the count (2,
    // 1, 0); from 6 on the text is empty.
    EXPECT_EQ(wrongPasswordMessage(1), plain);
    EXPECT_EQ(wrongPasswordMessage(2), plain);
    EXPECT_EQ(wrongPasswordMessage(3), plain + QStringLiteral("\r\n\r\n您还有2") + tail);
    EXPECT_EQ(wrongPasswordMessage(4), plain + QStringLiteral("\r\n\r\n您还有1") + tail);
    EXPECT_EQ(wrongPasswordMessage(5), plain + QStringLiteral("\r\n\r\n您还有0") + tail);
    EXPECT_TRUE(wrongPasswordMessage(6).isEmpty());
    EXPECT_TRUE(wrongPasswordMessage(9).isEmpty());
}

TEST_F(PromptTest, RightPasswordWithEnterReturnsTheExpectedValueSilently)
{
    PasswordPrompt p;
    p.prepare(QStringLiteral("此文件夹受密码保护，必需输入密码。"), QStringLiteral("文件夹"), kExpected);
    p.show();
    // With an expected value the confirmation box stays hidden; the name and the instruction show
    // in the name box and the title.
    EXPECT_TRUE(p.confirmBox()->isHidden());
    EXPECT_EQ(p.nameBox()->text(), QStringLiteral("文件夹"));
    EXPECT_EQ(p.windowTitle(), QStringLiteral("此文件夹受密码保护，必需输入密码。"));
    EXPECT_TRUE(p.grab().save(screenshotDir() + QStringLiteral("/password_check.png")));
    type(p, QStringLiteral("abc"));
    EXPECT_EQ(p.result(), kExpected);
    EXPECT_FALSE(p.isVisible());
    EXPECT_TRUE(ui.messages.empty());
}

// The instruction the caller gives stands inside the dialog, all of it, above the boxes: a title
// bar cuts a long one short.
TEST_F(PromptTest, TheInstructionStandsWholeInsideTheDialog)
{
    struct Case {
        const char16_t *title;
        QString expected;
        const char *shot;
    };
    for (const Case &c : {Case{u"设置此文件夹保护的密码，请输入密码。", QString(), "password_set"},
                          Case{u"此文件夹受密码保护，必需输入密码。", kExpected, "password_check_instruction"}}) {
        const QString title = QString::fromUtf16(c.title);
        SCOPED_TRACE(title.toStdString());
        PasswordPrompt p;
        p.prepare(title, QStringLiteral("一个名字很长很长的文件夹"), c.expected);
        p.show();
        QLabel *shown = nullptr;
        // The label is found by its text among the visible ones; its box and wrapped height must
        // fit inside the dialog without touching the boxes or buttons.
        for (QLabel *l : p.findChildren<QLabel *>())
            if (l->isVisible() && l->text() == title)
                shown = l;
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(p.rect().contains(shown->geometry())) << shown->geometry().bottom() << " " << p.height();
        // Every line of it has room: nothing cut at the bottom or the right.
        EXPECT_LE(shown->heightForWidth(shown->width()), shown->height());
        EXPECT_LE(shown->fontMetrics().boundingRect(shown->rect(), Qt::TextWordWrap, title).height(), shown->height());
        for (QWidget *w : {static_cast<QWidget *>(p.nameBox()), static_cast<QWidget *>(p.passwordBox()),
                           static_cast<QWidget *>(p.okButton()), static_cast<QWidget *>(p.cancelButton())}) {
            EXPECT_FALSE(shown->geometry().intersects(w->geometry()));
            EXPECT_TRUE(p.rect().contains(w->geometry()));
        }
        // A scale above 1 adds @Nx to the file name so shots at different scales don't overwrite
        // each other.
        const QString suffix = qApp->devicePixelRatio() > 1 ? QStringLiteral("@%1x").arg(qApp->devicePixelRatio()) : QString();
        EXPECT_TRUE(p.grab().save(screenshotDir() + u'/' + QLatin1String(c.shot) + suffix + QStringLiteral(".png")));
    }
}

TEST_F(PromptTest, CancelAndCloseReturnTheEmptyDigest)
{
    for (bool viaButton : {true, false}) {
        PasswordPrompt p;
        p.prepare(QString(), QString(), kExpected);
        p.show();
        QTest::keyClicks(p.passwordBox(), QStringLiteral("abc"));
        if (viaButton)
            QTest::mouseClick(p.cancelButton(), Qt::LeftButton, {}, QPoint(10, 10));
        else
            p.close();
        EXPECT_FALSE(p.isVisible());
        // Typed text is dropped: the result is the empty string's digest whether the cancel button
        // or close ends the prompt.
        EXPECT_EQ(p.result(), PasswordDigest(QString()));
    }
}

TEST_F(PromptTest, FailuresWarnThenLockAndLockAgain)
{
    PasswordPrompt p;
    p.prepare(QString(), QStringLiteral("文件夹"), kExpected);
    p.show();
    for (int i = 1; i <= 5; ++i)
        type(p, QStringLiteral("wrong"));
    // Each of the five failures shows a critical message titled 验证密码 whose text matches
    // wrongPasswordMessage for that count.
    ASSERT_EQ(ui.messages.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ui.messages[i].text, wrongPasswordMessage(i + 1));
        EXPECT_EQ(ui.messages[i].flags, qjb::vbCritical);
        EXPECT_EQ(ui.messages[i].title, QStringLiteral("验证密码"));
    }
    EXPECT_FALSE(p.locked());

    // The sixth failure shows no message; it locks and disables the prompt and shows the progress
    // bar with kLockTicks as its maximum.
    type(p, QStringLiteral("wrong"));
    EXPECT_EQ(ui.messages.size(), 5u);
    ASSERT_TRUE(p.locked());
    EXPECT_FALSE(p.isEnabled());
    EXPECT_TRUE(p.progressBar()->isVisible());
    EXPECT_EQ(p.progressBar()->最大值(), kLockTicks);
    for (int i = 0; i < 300; ++i)
        p.lockTick();
    EXPECT_TRUE(p.grab().save(screenshotDir() + QStringLiteral("/password_lockout.png")));
    // Neither the close box nor Escape ends a lock.
    p.close();
    QTest::keyClick(&p, Qt::Key_Escape);
    EXPECT_TRUE(p.isVisible());

    // Ticking on until the lock ends fills the bar, enables the prompt again and brings the
    // password box back.
    while (p.locked())
        p.lockTick();
    EXPECT_EQ(p.progressBar()->值(), kLockTicks);
    EXPECT_TRUE(p.isEnabled());
    EXPECT_FALSE(p.progressBar()->isVisible());
    EXPECT_TRUE(p.passwordBox()->isVisible());

    // The lock did not reset the count, so the very next failure locks again; the timer is stopped
    // so no tick runs after the test.
    type(p, QStringLiteral("again"));
    EXPECT_TRUE(p.locked());
    p.lockTimer().stop();
}

TEST_F(PromptTest, TheCountLastsAcrossPromptsUntilARightPassword)
{
    {
        PasswordPrompt first;
        first.prepare(QString(), QString(), kExpected);
        first.show();
        for (int i = 0; i < 3; ++i)
            type(first, QStringLiteral("wrong"));
        first.close();
    }
    PasswordPrompt second;
    second.prepare(QString(), QString(), kExpected);
    second.show();
    // Three failures in the first prompt plus this one make four, so the message tells of one
    // chance left; the right answer then resets the count.
    type(second, QStringLiteral("wrong"));
    ASSERT_EQ(ui.messages.size(), 4u);
    EXPECT_TRUE(ui.messages.back().text.contains(QStringLiteral("您还有1次机会")));
    type(second, QStringLiteral("abc"));
    EXPECT_EQ(passwordFailureCount(), 0);
}

TEST_F(PromptTest, SetModeAsksTwiceAndRefusesAMismatch)
{
    PasswordPrompt p;
    p.prepare(QStringLiteral("设置此文件夹保护的密码，请输入密码。"), QStringLiteral("文件夹"), QString());
    p.show();
    p.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&p));
    // An empty expected value shows the confirmation box.
    EXPECT_TRUE(p.confirmBox()->isVisible());
    EXPECT_TRUE(p.grab().save(screenshotDir() + QStringLiteral("/password_set.png")));
    // The prompt's first tick puts the focus into the password box.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.passwordBox()->hasFocus(); }, 2000));
    QTest::keyClicks(p.passwordBox(), QStringLiteral("one"));
    QTest::keyClick(p.passwordBox(), Qt::Key_Return);
    // Enter in the password box only moves the focus on: no message, and the prompt stays open.
    EXPECT_TRUE(p.confirmBox()->hasFocus()) << "Enter moves to the confirmation box";
    EXPECT_EQ(QApplication::focusWidget(), p.confirmBox());
    EXPECT_TRUE(p.isVisible());
    EXPECT_TRUE(ui.messages.empty());
    QTest::keyClicks(p.confirmBox(), QStringLiteral("two"));
    QTest::keyClick(p.confirmBox(), Qt::Key_Return);
    ASSERT_EQ(ui.messages.size(), 1u);
    // A mismatch gives an information message and keeps the prompt open.
    EXPECT_EQ(ui.messages[0].text, kMismatchMessage);
    EXPECT_EQ(ui.messages[0].flags, qjb::vbInformation);
    EXPECT_EQ(ui.messages[0].title, QStringLiteral("验证密码"));
    EXPECT_TRUE(p.isVisible());

    p.confirmBox()->clear();
    QTest::keyClicks(p.confirmBox(), QStringLiteral("one"));
    QTest::mouseClick(p.okButton(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(p.isVisible());
    // In set mode the result is the typed text itself, not a digest.
    EXPECT_EQ(p.result(), QStringLiteral("one"));
}

TEST_F(PromptTest, InputBXIsModalAndCancelledSetModeGivesNothing)
{
    bool acted = false;
    // InputBX blocks in a modal loop, so a timer reaches the prompt as the active modal widget,
    // types and cancels; acted shows the timer found it.
    QTimer::singleShot(50, [&] {
        auto *p = qobject_cast<PasswordPrompt *>(QApplication::activeModalWidget());
        if (!p)
            return;
        acted = true;
        QTest::keyClicks(p->passwordBox(), QStringLiteral("one"));
        QTest::mouseClick(p->cancelButton(), Qt::LeftButton, {}, QPoint(10, 10));
    });
    EXPECT_EQ(InputBX(QString(), QString(), QString(), nullptr), QString());
    EXPECT_TRUE(acted);
}

} // namespace
