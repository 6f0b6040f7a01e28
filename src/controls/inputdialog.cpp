/*
 * Builds the one-line text prompt and settles its answer. m_result follows the edit box as it
 * changes, and accept好了, closeEvent and reject use the enabled state of the 取消 button to agree on
 * whether that text survives. Accepting disables 取消 before QDialog::accept, so a later close or
 * reject finds it disabled and keeps m_result. Any other way out finds it enabled and clears
 * m_result to empty. A single tick of the 10 ms timer moves focus into the edit and selects its
 * text after the window appears.
 */
#include "controls/inputdialog.h"

#include "controls/command.h"
#include "controls/fonts.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace qjb
{

InputDialog::InputDialog(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("数据输入对话框"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFont(宋体(9));
    setFixedSize(293, 218);

    m_label1 = new QLabel(this);
    m_label1->setText(
        QStringLiteral("请在“内容”框中输入您所需的数据，完成后按“回车”键或单击“好了”按钮，如不想输入数据，按“"
                       "Ees”键或单击“取消”按钮。"));
    m_label1->setWordWrap(true);
    m_label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label1->setFont(宋体(9));
    m_label1->setGeometry(5, 6, 283, 60);

    m_text1 = new QLineEdit(QStringLiteral("内容"), this);
    m_text1->setFont(宋体(9));
    m_text1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text1->setGeometry(5, 71, 283, 108);

    m_command1 = new Command(this);
    m_command1->setCaption(QStringLiteral("好了"));
    m_command1->setGeometry(133, 186, 75, 25);
    m_command1->set默认按钮(true);
    m_command2 = new Command(this);
    m_command2->setCaption(QStringLiteral("取消"));
    m_command2->setGeometry(213, 186, 75, 25);

    // Seeds the answer with the edit's starting text, so a box accepted without any typing still
    // returns that text.
    m_result = m_text1->text();
    connect(m_text1, &QLineEdit::textChanged, this, [this](const QString &t) { m_result = t; });
    connect(m_text1, &QLineEdit::returnPressed, this, &InputDialog::accept好了);
    connect(m_command1, &Command::Click, this, &InputDialog::accept好了);
    connect(m_command2, &Command::Click, this, &InputDialog::close);

    // Focus and select-all wait for the first tick, which comes after the modal loop has shown the
    // window; firstTick stops the timer, so it acts once.
    m_timer1.setInterval(10);
    connect(&m_timer1, &QTimer::timeout, this, &InputDialog::firstTick);
    m_timer1.start();
}

QString InputDialog::InputBX(const QString &内容, const QString &标题, const QString &说明, QWidget *owner)
{
    InputDialog dialog(owner);
    dialog.prepare(内容, 标题, 说明);
    dialog.exec();
    return dialog.result();
}

void InputDialog::prepare(const QString &内容, const QString &标题, const QString &说明)
{
    // Each empty argument keeps the constructor's default, so an empty 内容 leaves the word 内容 in
    // the box.
    if (!内容.isEmpty())
        m_text1->setText(内容);
    if (!标题.isEmpty())
        setWindowTitle(标题);
    if (!说明.isEmpty())
        m_label1->setText(说明);
    // Read again after setText so the answer matches whatever text the box now holds.
    m_result = m_text1->text();
}

void InputDialog::firstTick()
{
    m_timer1.stop();
    m_text1->setFocus();
    m_text1->selectAll();
}

void InputDialog::accept好了()
{
    // A disabled "取消" is what tells the closing step that the text was accepted.
    m_command2->setEnabled(false);
    QDialog::accept();
}

void InputDialog::closeEvent(QCloseEvent *e)
{
    if (m_command2->isEnabled())
        m_result.clear();
    QDialog::closeEvent(e);
}

void InputDialog::reject()
{
    // Esc and every other way out but "好了" give no text.
    if (m_command2->isEnabled())
        m_result.clear();
    QDialog::reject();
}

void InputDialog::keyPressEvent(QKeyEvent *e)
{
    // Return and Enter accept here directly rather than through QDialog's default-button handling.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        accept好了();
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace qjb
