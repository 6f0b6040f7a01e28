#pragma once
// The running processes, read from /proc.

#include <QString>
#include <QVector>

namespace qjb
{

struct ProcessEntry {
    qint64 pid = 0;
    QString exeName; // the executable's file name without its folder
};

// Every process that /proc lists, by ascending process ID.
QVector<ProcessEntry> 进程列表();

// Full path of a process's executable; empty when it has gone or may not be read.
QString 取进程文件名(qint64 pid);

} // namespace qjb
