#pragma once
// Questions about the machine that Linux can answer. Each gives its failure result (0 or the
// empty text) where there is no answer.

#include <QString>

namespace 系统信息 {

// The argument is a path on the disk (leading blanks ignored); bytes, 0 on failure.
double 取磁盘可用空间(const QString &path);
double 取磁盘总空间(const QString &path);

QString 取用户名();
// Milliseconds since the system started; 0 when unknown.
qint64 取开机毫秒();

// 0 memory load in percent, 1 total and 2 available physical memory, 3 total and
// 4 available physical memory plus swap, 5 total and 6 available address space of this
// process, in bytes; any other figure, or no answer, gives 0.
double 取内存状态(int figure);

// Decimal text: 0 number of processors, 4 page size, 8 allocation granularity; the figures
// Linux has no answer for (1, 2, 3, 5, 6, 7) and any other figure give the empty text.
QString 取系统信息(int figure);

} // namespace 系统信息
