/*
 * Turns the mark number stored as text into the next character of a four-step spinner at the end
 * of the busy message.
 */
#include "mainwin/busy_mark.h"

namespace qjb {

int busyTick(QString &tag)
{
    int n = tag.toInt() + 1;
    if (n > 4)
        n = 1;
    tag = QString::number(n);
    return n;
}

QString busyText(int n)
{
    static const QString marks = QStringLiteral("-\\|/");
    return QStringLiteral("电脑正在为您紧张的工作中，请耐心等待片刻......") + marks.at(qBound(1, n, 4) - 1);
}

} // namespace qjb
