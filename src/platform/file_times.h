#pragma once

#include <QString>

namespace qjb
{

// The creation, last-access and last-write times of a file as local "yyyy-MM-dd hh:mm:ss".
// 1 when read; 0 when the file cannot be opened, the texts then untouched.
int readFileTimes(const QString &path, QString &created, QString &accessed, QString &modified);

// Sets the times given as "yyyy-mm-dd hh:mm:ss" at UTC+8; an empty text leaves that time as
// it is. 1 when every given time was set, 0 otherwise or when the file cannot be opened.
int setFileTimes(const QString &path, const QString &created, const QString &accessed, const QString &modified);

} // namespace qjb
