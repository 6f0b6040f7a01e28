#pragma once
// Stands in for the desktop and the processes: records what a click would open or start.

#include "content/open_value.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace qjb::test
{

class RecordingOpener : public content::ValueOpener
{
  public:
    bool openUrl(const QUrl &url) override
    {
        urls << url.toString(QUrl::FullyEncoded);
        return openResult;
    }
    bool startProgram(const QString &program, const QStringList &arguments) override
    {
        programs << program;
        args << arguments;
        return startResult;
    }
    QVector<content::RunningProcess> processes() override { return running; }
    QString processFileName(qint64 pid) override { return paths.value(pid); }

    QStringList urls, programs;
    QList<QStringList> args;
    QVector<content::RunningProcess> running;
    QHash<qint64, QString> paths;
    bool openResult = true, startResult = true;
};

} // namespace qjb::test
