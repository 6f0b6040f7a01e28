#pragma once
// The desktop's handler and real processes behind ValueOpener.

#include "content/open_value.h"

namespace content
{

class SystemOpener : public ValueOpener
{
  public:
    bool openUrl(const QUrl &url) override;
    bool startProgram(const QString &program, const QStringList &arguments) override;
    QVector<RunningProcess> processes() override;
    QString processFileName(qint64 pid) override;
};

} // namespace content
