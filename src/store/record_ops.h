#pragma once
// Row-level operations on the records, settings and field-type tables. Each reports its own
// failure in a message box, so callers only look at the returned value.

#include <QDateTime>
#include <QString>

// New folder's ID, 0 on failure.
int 新建文件夹记录(int parentId, const QString &name);
// New file's ID, 0 on failure.
int 新建文件记录(int parentId, const QString &name, int icon, const QString &content);
// Empty name or content and a negative icon leave that column as it is. The ID, 0 on failure.
int 更新文件(int id, const QString &name, int icon, const QString &content);
// The same without a message: on failure the engine's reason goes to failure.
int 更新文件(int id, const QString &name, int icon, const QString &content, QString *failure);
// Stores a card's text over the one it was read with (*loaded, as stored). When the card was
// changed meanwhile by another program or machine, that text is kept in a new card beside it,
// named "名称 (冲突 日期)", which *conflictCopy tells (ID 0 when none). On success *loaded
// becomes the text as stored now. The ID, 0 on failure with the engine's reason in failure.
struct 冲突副本 {
    int id = 0;
    QString name;
};
int 保存卡片内容(int id, const QString &content, QString *loaded, 冲突副本 *conflictCopy, QString *failure);
// The name of the card that keeps a text set aside by a conflict.
QString 冲突副本名称(const QString &name, const QDateTime &when);

// 0 on success and when no row has the ID; the engine's error number on failure.
int 记录更名(int id, const QString &name);
QString 读文件内容(int id);
QString 读设置(const QString &key);
int 写设置(const QString &key, const QString &value);
int 写自定项(const QString &label, const QString &software, int colour, int hintColour);
int 项更名(const QString &oldLabel, const QString &newLabel);
int 删除项(const QString &label);
QString 清除空字符(const QString &text);

// A numeric setting as the settings table defines it: missing or not a number reads as 0.
long long 读数值设置(const QString &key);

namespace record_ops {

// The time a change is stamped with (修改日期), given the last one of this run and the clock.
// Entries are ordered by it: two changes within one millisecond still come out in the order
// they were made (the later one gets the last time + 1 ms), and so do changes while the clock
// steps back by up to a second. A clock set back by more than a second is followed.
QDateTime nextChangeTime(const QDateTime &last, const QDateTime &clock);

// For tests: the clock the record operations read; nullptr restores the system's.
using Clock = QDateTime (*)();
void setClockForTests(Clock clock);

} // namespace record_ops
