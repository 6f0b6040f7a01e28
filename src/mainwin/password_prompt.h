#pragma once
// The password prompt: checks a password against an expected value (a folder's stored lock or
// an MD5 digest), or asks for a new one twice. Wrong passwords count for the whole run; the
// sixth and every later one locks the program for three minutes.

#include <QDialog>
#include <QString>
#include <QTimer>

class QLabel;
class QLineEdit;

namespace qjb {
class Command;
class ProgressBar;
} // namespace qjb

// The check without widgets: the expected value hidden among decoys.
class PasswordSlots
{
  public:
    static constexpr int kSlots = 20;
    enum class Check { Right, Decoy, Wrong };

    void arm(const QString &expected);
    Check check(const QString &typed) const;

  private:
    QString slots_[kSlots];
    QString keptDigest_; // digest of the slot number that holds the expected value
};

// Wrong passwords typed in this run; a right one sets it back to 0.
int &passwordFailureCount();
// What a failure with this count says; empty from the count that locks.
QString wrongPasswordMessage(int count);
constexpr int kFirstLockingFailure = 6;
constexpr int kLockTicks = 1800; // of 100 ms: three minutes

inline const QString kPromptTitle = QStringLiteral("验证密码");
inline const QString kMismatchMessage = QStringLiteral("验证时发现您两次输入的密码不对，\r\n为了密码不被错误设置，导致无法打\r\n开文件，请再试一次！");

class PasswordPrompt : public QDialog
{
    Q_OBJECT
  public:
    explicit PasswordPrompt(QWidget *owner = nullptr);

    // The steps before the window is shown; an empty expected value asks for a new password.
    void prepare(const QString &title, const QString &name, const QString &expected);
    // Check mode: the expected value after the right password, else the digest of the empty
    // text. Set mode: the new password, or the empty text.
    QString result() const;

    bool checkMode() const { return !expected_.isEmpty(); }
    bool locked() const { return lockTimer_.isActive(); }
    // One tick of the three-minute lock.
    void lockTick();

    // The caller's instruction, shown whole above the boxes (the title bar may cut it).
    QLabel *instruction() const { return instruction_; }
    QLineEdit *nameBox() const { return nameBox_; }
    QLineEdit *passwordBox() const { return passwordBox_; }
    QLineEdit *confirmBox() const { return confirmBox_; }
    qjb::Command *okButton() const { return ok_; }
    qjb::Command *cancelButton() const { return cancel_; }
    qjb::ProgressBar *progressBar() const { return bar_; }
    QTimer &lockTimer() { return lockTimer_; }

    void pressOk();

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void firstTick();
    void failure();
    void startLock();
    void succeed();
    void showLockView(bool on);

    QLabel *instruction_;
    QLabel *labels_[3];
    QLineEdit *nameBox_, *passwordBox_, *confirmBox_;
    qjb::Command *ok_, *cancel_;
    qjb::ProgressBar *bar_;
    QTimer focusTimer_, lockTimer_;
    PasswordSlots slots_;
    QString expected_;
    QString entered_;
    bool succeeded_ = false;
};

using 密码输入框 = PasswordPrompt;

// Shows the prompt modally and returns its answer (see PasswordPrompt::result).
QString InputBX(const QString &title, const QString &name, const QString &expectedDigest, QWidget *parent = nullptr);
