#pragma once
// The windows the logic's messages, reports and password questions open while the program runs.
// The file dialogs open where the user last chose a file or folder, else in the documents
// folder (dialog_folders.h), whatever folder the logic suggests.

#include "platform/ui.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace qjb {

class WindowUserInterface : public UserInterface {
public:
    explicit WindowUserInterface(QWidget *window = nullptr) : window_(window) {}
    void setWindow(QWidget *window) { window_ = window; }

    int messageBox(const QString &text, int flags, const QString &title) override;
    void errorReport(const QString &pageId, const QString &module, const QString &description,
                     const QString &errorText) override;
    QString passwordPrompt(const QString &title, const QString &name, const QString &expectedDigest) override;
    int chooseItem(const QString &title, const QString &label, const QStringList &items) override;
    QString saveFileName(const QString &title, const QString &suggested, const QString &filter) override;
    QString openFileName(const QString &title, const QString &folder, const QString &filter) override;
    QString existingFolder(const QString &title, const QString &folder) override;

    // How a box of these flags looks and what its buttons answer.
    static QMessageBox::Icon iconFor(int flags);
    static QList<QMessageBox::StandardButton> buttonsFor(int flags);
    static int resultFor(QMessageBox::StandardButton button);

private:
    QPointer<QWidget> window_;
};

} // namespace qjb
