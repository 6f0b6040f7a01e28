#pragma once
// The text input window: asks for one line of text (new names, renames, field-type names).

#include <QDialog>
#include <QTimer>

class QLabel;
class QLineEdit;

namespace qjb
{

class Command;

class InputDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit InputDialog(QWidget *owner = nullptr);

    // Shows the window modally; the entered text, or "" when the user did not accept it.
    static QString InputBX(const QString &内容, const QString &标题, const QString &说明, QWidget *owner = nullptr);

    // The steps of InputBX before the window is shown, and its answer afterwards.
    void prepare(const QString &内容, const QString &标题, const QString &说明);
    QString result() const { return m_result; }

    QLabel *label1() const { return m_label1; }
    QLineEdit *text1() const { return m_text1; }
    Command *command1() const { return m_command1; }
    Command *command2() const { return m_command2; }

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

  private:
    void accept好了();
    void firstTick();

    QLabel *m_label1;
    QLineEdit *m_text1;
    Command *m_command1, *m_command2;
    QTimer m_timer1;
    QString m_result;
};

using 输入对话框 = InputDialog;

} // namespace qjb
