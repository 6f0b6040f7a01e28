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
        return (flags & 7) == vbYesNo || (flags & 7) == vbYesNoCancel ? vbYes : vbOK;
    }
    void errorReport(const QString &pageId, const QString &module, const QString &description,
                     const QString &errorText) override
    {
        reports.push_back({pageId, module, description, errorText});
    }
    QString passwordPrompt(const QString &title, const QString &name, const QString &expectedDigest) override
    {
        prompts.push_back(title + u'|' + name + u'|' + expectedDigest);
        if (passwordAnswers.empty())
            return QString();
        QString a = passwordAnswers.front();
        passwordAnswers.pop_front();
        return a;
    }

    void clear()
    {
        messages.clear();
        reports.clear();
        prompts.clear();
    }

    std::vector<ShownMessage> messages;
    std::vector<ShownReport> reports;
    QStringList prompts;
    std::deque<int> answers;
    std::deque<QString> passwordAnswers;
};

} // namespace qjb::test
