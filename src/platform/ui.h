#pragma once
// What the logic shows the user goes through this interface, so that the
// store and container code stay free of widgets and tests can see it.

#include <QString>
#include <QStringList>

namespace qjb {

// Message-box style flags and answers, as the message texts of the system expect them.
enum MsgFlags : int {
    vbOKOnly = 0,
    vbOKCancel = 1,
    vbAbortRetryIgnore = 2,
    vbYesNoCancel = 3,
    vbYesNo = 4,
    vbRetryCancel = 5,
    vbCritical = 16,
    vbQuestion = 32,
    vbExclamation = 48,
    vbInformation = 64,
};

enum MsgResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // A modal message box; returns one of MsgResult.
    virtual int messageBox(const QString &text, int flags, const QString &title) = 0;

    // The error report window: program number on the maker's site, module, what was being done,
    // and the engine's or system's error text. Returns when the user has closed it.
    virtual void errorReport(const QString &pageId, const QString &module, const QString &description,
                             const QString &errorText) = 0;

    // The password prompt. With an expected digest (check mode) it returns the digest of what
    // was typed, or of the empty text when cancelled; without one (set mode) the new password
    // or the empty text.
    virtual QString passwordPrompt(const QString &title, const QString &name, const QString &expectedDigest) = 0;

    // One of a few items (such as the format of an export); -1 when cancelled. Nobody to ask
    // answers -1, as do the file questions below their empty text.
    virtual int chooseItem(const QString &title, const QString &label, const QStringList &items);
    // A file to write, with the suggested path and a filter such as "CSV (*.csv)".
    virtual QString saveFileName(const QString &title, const QString &suggested, const QString &filter);
    // A file to read.
    virtual QString openFileName(const QString &title, const QString &folder, const QString &filter);
    // A folder, to read or to write into.
    virtual QString existingFolder(const QString &title, const QString &folder);
};

// Writes everything to standard error and answers every question with its first button.
class ConsoleUserInterface : public UserInterface {
public:
    int messageBox(const QString &text, int flags, const QString &title) override;
    void errorReport(const QString &pageId, const QString &module, const QString &description,
                     const QString &errorText) override;
    QString passwordPrompt(const QString &title, const QString &name, const QString &expectedDigest) override;
};

UserInterface &ui();
// Not owned; nullptr restores the console one.
void setUserInterface(UserInterface *ui);

inline int MsgBox(const QString &text, int flags = vbOKOnly, const QString &title = QString())
{
    return ui().messageBox(text, flags, title);
}

inline const QString CRLF = QStringLiteral("\r\n");

} // namespace qjb
