/*
 * Asks for a password in a modal dialog, either checking it against an expected value or taking a
 * new one typed twice. PasswordSlots hides the expected value among random decoy digests and
 * remembers only a digest of its slot number, so a match tells a right answer from a decoy. A
 * process-wide failure count drives the warnings and, from the sixth wrong try on, a three-minute
 * lock. During that lock the dialog is disabled, a progress bar covers the password row and
 * buttons, and closing or cancelling is refused. prepare must run before exec, because it sets the
 * mode, the layout and the slots.
 */
#include "mainwin/password_prompt.h"

#include "controls/command.h"
#include "controls/fonts.h"
#include "controls/progress_bar.h"
#include "platform/passworddigest.h"
#include "platform/ui.h"
#include "crypto/folder_lock.h"
#include "crypto/seal.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>

namespace {

// Pixel geometry inside the 270 by 132 (check mode 120) client area.
constexpr int kWidth = 270, kSetHeight = 132, kCheckHeight = 120;
constexpr int kRowTop[3] = {8, 36, 64};
constexpr int kSetButtonsTop = 98, kCheckButtonsTop = 68;

// Tells whether one slot accepts the typed text: a sealed lock record by unwrapping, an older
// folder hash by its own check, and any other value by comparing the MD5 digest of the trimmed
// text.
bool slotHolds(const QString &slot, const QString &typed)
{
    // The check of a sealed lock is the unwrapping of its key, which then stays open.
    if (store::seal::isLockRecord(slot))
        return store::seal::openLock(slot, typed);
    const bool holds = 是文件夹密码散列(slot) ? 文件夹密码核对(slot, typed) : slot == PasswordDigest(typed.trimmed());
    // A lock from before sealing: keys for the sealed lock it becomes, made while the password
    // is at hand (kept for the expected value; a decoy's are never taken).
    if (holds)
        store::seal::prepareConversion(slot, typed);
    return holds;
}

} // namespace

void PasswordSlots::arm(const QString &expected)
{
    // Every slot first gets the digest of a random number, so the slots differ and none can be
    // picked out by its form.
    auto *random = QRandomGenerator::global();
    for (QString &slot : slots_)
        slot = PasswordDigest(QString::number(random->generateDouble(), 'g', 7));
    // The expected value then overwrites one randomly chosen slot; only the digest of that index
    // is kept, never the index itself.
    const int s = int(random->bounded(kSlots - 1));
    slots_[s] = expected;
    keptDigest_ = PasswordDigest(s);
}

PasswordSlots::Check PasswordSlots::check(const QString &typed) const
{
    // Slots are tried in order and the first one that accepts the text decides; a decoy match is
    // reported apart from a wrong one, so pressOk neither accepts it nor counts it as a failure.
    for (int i = 0; i < kSlots; ++i) {
        if (slotHolds(slots_[i], typed))
            return PasswordDigest(i) == keptDigest_ ? Check::Right : Check::Decoy;
    }
    return Check::Wrong;
}

int &passwordFailureCount()
{
    // One count for the whole process, shared by every prompt, so closing and reopening the dialog
    // does not reset it.
    static int count = 0;
    return count;
}

QString wrongPasswordMessage(int count)
{
    // From the locking count on there is no message; failure() takes the empty text as the signal
    // to lock.
    if (count >= kFirstLockingFailure)
        return QString();
    QString text = QStringLiteral("密码不对，无法打开文件，请再试一次！(请注意大小写)");
    // From the third failure the remaining chances are added, 5 - count: the fourth failure says 1
    // left.
    if (count >= 3)
        text += qjb::CRLF + qjb::CRLF + QStringLiteral("您还有") + QString::number(5 - count) +
                QStringLiteral("次机会，否则会锁死软件3分钟.");
    return text;
}

PasswordPrompt::PasswordPrompt(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("密码输入框"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(qjb::宋体(9));
    setFixedSize(kWidth, kSetHeight);

    instruction_ = new QLabel(this);
    instruction_->setWordWrap(true);
    instruction_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    instruction_->hide();

    const QString captions[3] = {QStringLiteral("名称"), QStringLiteral("密码"), QStringLiteral("验证")};
    for (int i = 0; i < 3; ++i) {
        labels_[i] = new QLabel(captions[i], this);
        labels_[i]->setGeometry(10, kRowTop[i], 36, 22);
        labels_[i]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The name row is read-only and painted in the button colour, so it reads as a label and not
    // as an input.
    nameBox_ = new QLineEdit(QStringLiteral("所有人士"), this);
    nameBox_->setReadOnly(true);
    nameBox_->setBackgroundRole(QPalette::Button);
    QPalette pal = nameBox_->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    nameBox_->setPalette(pal);
    passwordBox_ = new QLineEdit(this);
    confirmBox_ = new QLineEdit(this);
    QLineEdit *boxes[3] = {nameBox_, passwordBox_, confirmBox_};
    for (int i = 0; i < 3; ++i) {
        boxes[i]->setGeometry(48, kRowTop[i], 212, 22);
        // Return and Enter in all three boxes go through eventFilter.
        boxes[i]->installEventFilter(this);
    }
    passwordBox_->setEchoMode(QLineEdit::Password);
    confirmBox_->setEchoMode(QLineEdit::Password);

    ok_ = new qjb::Command(this);
    ok_->setCaption(QStringLiteral("确定"));
    // OK starts disabled and is enabled by the first edit: any password edit in check mode, any
    // confirm edit in set mode.
    ok_->setEnabled(false);
    cancel_ = new qjb::Command(this);
    cancel_->setCaption(QStringLiteral("取消"));
    ok_->setGeometry(110, kSetButtonsTop, 72, 25);
    cancel_->setGeometry(188, kSetButtonsTop, 72, 25);

    bar_ = new qjb::ProgressBar(this);
    bar_->set标题(QStringLiteral("将会在进度到尽头后，才解除锁定"));
    bar_->hide();

    connect(passwordBox_, &QLineEdit::textChanged, this, [this](const QString &t) {
        entered_ = t;
        if (checkMode())
            ok_->setEnabled(true);
    });
    connect(confirmBox_, &QLineEdit::textChanged, this, [this] { ok_->setEnabled(true); });
    connect(ok_, &qjb::Command::Click, this, &PasswordPrompt::pressOk);
    connect(cancel_, &qjb::Command::Click, this, &PasswordPrompt::close);

    // A 2 ms single shot after prepare gives focus to the password box and raises the window once
    // the dialog is showing.
    focusTimer_.setSingleShot(true);
    focusTimer_.setInterval(2);
    connect(&focusTimer_, &QTimer::timeout, this, &PasswordPrompt::firstTick);
    // Each lock tick is 100 ms; the bar counts the ticks.
    lockTimer_.setInterval(100);
    connect(&lockTimer_, &QTimer::timeout, this, &PasswordPrompt::lockTick);
}

void PasswordPrompt::prepare(const QString &title, const QString &name, const QString &expected)
{
    if (!name.isEmpty())
        nameBox_->setText(name);
    if (!title.isEmpty())
        setWindowTitle(title);
    // expected_ is set first because every checkMode() call below depends on it.
    expected_ = expected;
    // The instruction stands above the rows, as many lines as it needs; the rows move down.
    int top = 0;
    if (!title.isEmpty()) {
        instruction_->setText(title);
        // The instruction wraps to the inner width, and everything below moves down by its height
        // plus 6. A 30-pixel instruction gives top 36: the name row at 44, and a set-mode window
        // 168 high.
        const int height = instruction_->heightForWidth(kWidth - 20);
        instruction_->setGeometry(10, kRowTop[0], kWidth - 20, height);
        instruction_->show();
        top = height + 6;
    }
    QWidget *rows[3][2] = {{labels_[0], nameBox_}, {labels_[1], passwordBox_}, {labels_[2], confirmBox_}};
    for (int i = 0; i < 3; ++i)
        for (QWidget *w : rows[i])
            w->move(w->x(), kRowTop[i] + top);
    const int buttonsTop = (checkMode() ? kCheckButtonsTop : kSetButtonsTop) + top;
    ok_->move(ok_->x(), buttonsTop);
    cancel_->move(cancel_->x(), buttonsTop);
    setFixedSize(kWidth, (checkMode() ? kCheckHeight : kSetHeight) + top);
    if (checkMode()) {
        // Check mode needs one password, so the confirm row is hidden and the decoy slots are
        // drawn for this expected value.
        confirmBox_->hide();
        labels_[2]->hide();
        slots_.arm(expected);
    }
    // The bar spans from just above the password row to 4 pixels above the dialog's bottom, the
    // area that showLockView hides.
    bar_->setGeometry(8, kRowTop[1] + top - 2, kWidth - 16, height() - kRowTop[1] - top - 4);
    entered_ = passwordBox_->text();
    succeeded_ = false;
    focusTimer_.start();
}

QString PasswordPrompt::result() const
{
    // On failure or cancel check mode returns the digest of the empty text rather than an empty
    // string.
    if (checkMode())
        return succeeded_ ? expected_ : PasswordDigest(QString());
    return succeeded_ ? entered_ : QString();
}

void PasswordPrompt::firstTick()
{
    passwordBox_->setFocus();
    raise();
    activateWindow();
}

void PasswordPrompt::pressOk()
{
    if (locked())
        return;
    if (!checkMode()) {
        if (passwordBox_->text() != confirmBox_->text()) {
            qjb::MsgBox(kMismatchMessage, qjb::vbInformation, kPromptTitle);
            return;
        }
        // Set mode accepts only when both boxes agree; the confirmed text becomes the result.
        entered_ = confirmBox_->text();
        succeed();
        return;
    }
    switch (slots_.check(passwordBox_->text())) {
    case PasswordSlots::Check::Right:
        passwordFailureCount() = 0;
        succeed();
        break;
    case PasswordSlots::Check::Decoy:
        break;
    case PasswordSlots::Check::Wrong:
        failure();
        break;
    }
}

void PasswordPrompt::succeed()
{
    succeeded_ = true;
    cancel_->setEnabled(false);
    accept();
}

void PasswordPrompt::failure()
{
    // The count rises before the message is chosen, so the sixth failure gets no message and
    // starts the lock.
    const int count = ++passwordFailureCount();
    const QString text = wrongPasswordMessage(count);
    if (!text.isEmpty()) {
        qjb::MsgBox(text, qjb::vbCritical, kPromptTitle);
        return;
    }
    startLock();
}

void PasswordPrompt::showLockView(bool on)
{
    // The bar takes the place of the password row and the buttons while it runs.
    for (QWidget *w : {static_cast<QWidget *>(labels_[1]), static_cast<QWidget *>(passwordBox_),
                       static_cast<QWidget *>(ok_), static_cast<QWidget *>(cancel_)})
        w->setVisible(!on);
    bar_->setVisible(on);
    if (on)
        bar_->raise();
}

void PasswordPrompt::startLock()
{
    bar_->set最小值(1);
    bar_->set最大值(kLockTicks);
    bar_->set值(1);
    showLockView(true);
    // Disabling the whole dialog stops input, and locked() then keeps reject and closeEvent from
    // ending it.
    setEnabled(false);
    lockTimer_.start();
}

void PasswordPrompt::lockTick()
{
    bar_->set值(bar_->值() + 1);
    // The bar starts at 1 and ends at kLockTicks, so the lock lasts 1799 ticks, just under three
    // minutes.
    if (bar_->值() < kLockTicks)
        return;
    lockTimer_.stop();
    showLockView(false);
    setEnabled(true);
    passwordBox_->setFocus();
}

void PasswordPrompt::reject()
{
    if (locked())
        return;
    succeeded_ = false;
    QDialog::reject();
}

void PasswordPrompt::closeEvent(QCloseEvent *e)
{
    if (locked()) {
        e->ignore();
        return;
    }
    // An unsuccessful close drops the typed text, so nothing entered survives a cancel.
    if (!succeeded_)
        entered_.clear();
    QDialog::closeEvent(e);
}

bool PasswordPrompt::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);
    // Enter walks down the rows and presses OK only from the last row in use. The key is swallowed
    // in every case, so it never reaches the dialog's default button.
    if (watched == nameBox_) {
        passwordBox_->setFocus();
    } else if (watched == passwordBox_ && !checkMode()) {
        confirmBox_->setFocus();
    } else if (ok_->isEnabled()) {
        pressOk();
    }
    return true;
}

QString InputBX(const QString &title, const QString &name, const QString &expectedDigest, QWidget *parent)
{
    // The prompt lives on the stack; its answer is read after exec returns and before it is
    // destroyed.
    PasswordPrompt prompt(parent);
    prompt.prepare(title, name, expectedDigest);
    prompt.exec();
    return prompt.result();
}
