/*
 * Turns name-box answers into labels, program paths into quoted software text, and RGB into the
 * stored colour integer.
 */
#include "settings/field_type_names.h"

#include "platform/cp936.h"

namespace settings {

QString 整理名称(const QString &answer)
{
    QString name = answer;
    name.remove(QStringLiteral("\r\n"));
    return cp936::trimBlanks(name);
}

QString 软件路径文本(const QString &programPath)
{
    if (!programPath.contains(u' ') && !programPath.contains(u'"') && !programPath.contains(u'\t'))
        return programPath;
    // Inside quotes a quote is written three times.
    QString quoted = programPath;
    // Example: a"b becomes "a"""b".
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\"\""));
    return u'"' + quoted + u'"';
}

qint32 colourValue(int r, int g, int b)
{
    // Example: (1, 2, 3) gives 1 + 512 + 196608 = 197121, red in the low byte.
    return r + 256 * g + 65536 * b;
}

} // namespace settings
