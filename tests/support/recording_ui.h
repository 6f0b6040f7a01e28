/*
 * Stands in for UserInterface in tests. Constructing it installs it through setUserInterface and
 * destroying it removes it, so a test holds one at a time. Each call appends what would have been
 * shown to a public list, then takes the next answer from the front of its matching deque, falling
 * back to a default when that deque is empty. clear() empties the records but leaves queued
 * answers in place.
 */
#pragma once
// Stands in for the windows: remembers what would have been shown and gives scripted answers.

#include "platform/ui.h"

#include <QStringList>

#include <deque>

namespace qjb::test {

struct ShownMessage {
    QString text;
    int flags = 0;
    QString title;
};

struct ShownReport {
    QString pageId, module, description, errorText;
};

class RecordingUi : public UserInterface {
public:
    RecordingUi() { setUserInterface(this); }
    ~RecordingUi() override { setUserInterface(nullptr); }

    int messageBox(const QString &text, int flags, const QString &title) override
    {
        messages.push_back({text, flags, title});
        if (!answers.empty()) {
            int a = answers.front();
            answers.pop_front();
            return a;
        }
        // Default when no answer is queued: the low three bits of flags pick the button set.
        // Yes/no sets answer vbYes, and any other set answers vbOK.
        return (flags & 7) == vbYesNo || (flags & 7) == vbYesNoCancel ? vbYes : vbOK;
    }
    void errorReport(const QString &pageId, const QString &module, const QString &description,
                     const QString &errorText) override
    {
        reports.push_back({pageId, module, description, errorText});
    }
    QString passwordPrompt(const QString &title, const QString &name, const QString &expectedDigest) override
    {
        // Recorded as title|name|digest. With no queued answer, the prompt returns an empty
        // string.
        prompts.push_back(title + u'|' + name + u'|' + expectedDigest);
        if (passwordAnswers.empty())
            return QString();
        QString a = passwordAnswers.front();
        passwordAnswers.pop_front();
        return a;
    }

    // The choices and file questions are recorded as "title|what was offered"; each takes the
    // next scripted answer (none: cancelled).
    int chooseItem(const QString &title, const QString &label, const QStringList &items) override
    {
        dialogs << title + u'|' + label + u'|' + items.join(u';');
        if (choiceAnswers.empty())
            return -1;
        const int a = choiceAnswers.front();
        choiceAnswers.pop_front();
        return a;
    }
    QString saveFileName(const QString &title, const QString &suggested, const QString &filter) override
    {
        dialogs << title + u'|' + suggested + u'|' + filter;
        return nextFile();
    }
    QString openFileName(const QString &title, const QString &folder, const QString &filter) override
    {
        dialogs << title + u'|' + folder + u'|' + filter;
        return nextFile();
    }
    QString existingFolder(const QString &title, const QString &folder) override
    {
        dialogs << title + u'|' + folder;
        return nextFile();
    }

    // Queued answers survive a clear, so answers set before it still serve later calls.
    void clear()
    {
        messages.clear();
        reports.clear();
        prompts.clear();
        dialogs.clear();
    }

    std::vector<ShownMessage> messages;
    std::vector<ShownReport> reports;
    QStringList prompts;
    // Answers for messageBox, one used per message in queue order.
    std::deque<int> answers;
    std::deque<QString> passwordAnswers;
    QStringList dialogs;
    std::deque<int> choiceAnswers;
    std::deque<QString> fileAnswers;

private:
    // One queue feeds the save, open and folder questions alike, in the order they are asked.
    QString nextFile()
    {
        if (fileAnswers.empty())
            return QString();
        QString a = fileAnswers.front();
        fileAnswers.pop_front();
        return a;
    }
};

} // namespace qjb::test
