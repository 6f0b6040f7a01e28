/*
 * Shows the logic's message boxes, error reports, password questions, choice lists and file
 * dialogs as Qt dialogs over the main window. Message box flags are split into icon bits,
 * button-set bits and default-button bits, and the clicked standard button is mapped back to the
 * logic's answer codes. The file dialogs ignore the folder the logic passes, start in
 * dialogStartFolder and hand each result to rememberDialogChoice.
 */
#include "mainwin/window_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>

#include "mainwin/dialog_folders.h"
#include "mainwin/password_prompt.h"
#ifdef QJB_HAVE_ONLINE
#include "online/error_report.h"
#endif

namespace qjb {

QMessageBox::Icon WindowUserInterface::iconFor(int flags)
{
    // Bits 0x70 pick the icon; a value other than the four known ones shows no icon.
    switch (flags & 0x70) {
    case vbCritical:
        return QMessageBox::Critical;
    case vbQuestion:
        return QMessageBox::Question;
    case vbExclamation:
        return QMessageBox::Warning;
    case vbInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

QList<QMessageBox::StandardButton> WindowUserInterface::buttonsFor(int flags)
{
    // The low three bits pick the button set; any other value gets a lone OK.
    switch (flags & 7) {
    case vbOKCancel:
        return {QMessageBox::Ok, QMessageBox::Cancel};
    case vbAbortRetryIgnore:
        return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    case vbYesNoCancel:
        return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case vbYesNo:
        return {QMessageBox::Yes, QMessageBox::No};
    case vbRetryCancel:
        return {QMessageBox::Retry, QMessageBox::Cancel};
    default:
        return {QMessageBox::Ok};
    }
}

int WindowUserInterface::resultFor(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Ok:
        return vbOK;
    case QMessageBox::Cancel:
        return vbCancel;
    case QMessageBox::Abort:
        return vbAbort;
    case QMessageBox::Retry:
        return vbRetry;
    case QMessageBox::Ignore:
        return vbIgnore;
    case QMessageBox::Yes:
        return vbYes;
    case QMessageBox::No:
        return vbNo;
    default:
        return vbCancel;
    }
}

int WindowUserInterface::messageBox(const QString &text, int flags, const QString &title)
{
    // The box gets a parent only while the window still exists and is visible; otherwise it opens
    // with none.
    QWidget *parent = window_ && window_->isVisible() ? window_.data() : nullptr;
    QMessageBox box(parent);
    box.setIcon(iconFor(flags));
    // An empty title shows the program's name, as a box without a caption of its own would.
    box.setWindowTitle(title.isEmpty() ? QStringLiteral("璇舸_晴笺簿") : title);
    // The texts are joined with CR LF; a lone CR would show as nothing.
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    const auto buttons = buttonsFor(flags);
    for (auto b : buttons)
        box.addButton(b);
    // Second and third buttons can be made the default.
    const int def = (flags >> 8) & 3;
    // Bits 8 and 9 index the button list: with 0x100 and Yes/No/Cancel, No is the default; an
    // index past the end, such as 2 with Yes/No, falls back to the first button.
    box.setDefaultButton(buttons.value(def < buttons.size() ? def : 0));
    // The close box answers Cancel where there is one, else the only button.
    if (buttons.contains(QMessageBox::Cancel))
        box.setEscapeButton(QMessageBox::Cancel);
    else if (buttons.size() == 1)
        box.setEscapeButton(buttons.front());
    box.exec();
    auto *clicked = box.clickedButton();
    // No clicked button means the box was closed some other way; that counts as Cancel where
    // Cancel is offered, else as the first button's answer.
    if (!clicked)
        return buttons.contains(QMessageBox::Cancel) ? vbCancel : resultFor(buttons.front());
    return resultFor(box.standardButton(clicked));
}

void WindowUserInterface::errorReport(const QString &pageId, const QString &module, const QString &description,
                                      const QString &errorText)
{
#ifdef QJB_HAVE_ONLINE
    online::showErrorReport(pageId, module, description, errorText, window_);
#else
    (void)pageId;
    // Without the online part the report is a critical box with module, description and error text
    // separated by blank lines; the page ID is not used here.
    messageBox(QStringLiteral("模块：") + module + CRLF + CRLF + description + CRLF + CRLF + errorText, vbCritical,
               QStringLiteral("出错报告"));
#endif
}

QString WindowUserInterface::passwordPrompt(const QString &title, const QString &name, const QString &expectedDigest)
{
    return InputBX(title, name, expectedDigest, window_);
}

int WindowUserInterface::chooseItem(const QString &title, const QString &label, const QStringList &items)
{
    bool ok = false;
    const QString item = QInputDialog::getItem(window_, title, label, items, 0, false, &ok);
    // The list is not editable, so the returned text is one of the items and its first occurrence
    // gives the index; Cancel gives -1.
    return ok ? int(items.indexOf(item)) : -1;
}

// The folder the logic suggests is the data folder, which an installed program keeps hidden:
// the dialogs open where the user last chose something, else in the documents folder.
QString WindowUserInterface::saveFileName(const QString &title, const QString &suggested, const QString &filter)
{
    // Only the file name of the suggestion is kept; its folder is replaced by the start folder.
    const QString name = QFileInfo(suggested).fileName();
    const QString start = dialogStartFolder() + (name.isEmpty() ? QString() : u'/' + name);
    const QString chosen = QFileDialog::getSaveFileName(window_, title, start, filter);
    rememberDialogChoice(chosen);
    return chosen;
}

QString WindowUserInterface::openFileName(const QString &title, const QString &, const QString &filter)
{
    const QString chosen = QFileDialog::getOpenFileName(window_, title, dialogStartFolder(), filter);
    rememberDialogChoice(chosen);
    return chosen;
}

QString WindowUserInterface::existingFolder(const QString &title, const QString &)
{
    const QString chosen = QFileDialog::getExistingDirectory(window_, title, dialogStartFolder());
    rememberDialogChoice(chosen);
    return chosen;
}

} // namespace qjb
