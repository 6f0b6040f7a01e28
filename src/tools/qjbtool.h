#pragma once
// Further commands of the tool, each in a source file of its own.

#include <QStringList>

namespace qjbtool {

// -1 when the command is not one of the further commands.
int runExtra(const QString &command, const QStringList &args);
QString extraUsage();

} // namespace qjbtool
