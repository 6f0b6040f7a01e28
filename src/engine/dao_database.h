#pragma once
// The one module through which the program talks to the database engine. It owns the single
// open database for the whole run and keeps the head of its file disguised on disk: SQLite's
// file layer (vfs_shim) writes the head, always under SQLite's own locks.

#include "engine/engine.h"
#include "engine/head_disguise.h"

#include <QStringList>

namespace DAO数据库 {

// 0 on success; 1 when the file is missing or too short (already shown); otherwise the
// engine's error number (already reported). Nothing is written before the file is open; a
// failed open leaves it unchanged. A plain records database is disguised after opening,
// through the connection. indexCountLater: the search index's count is left to the caller
// (store::searchIndexCountsAgree), which scans every record.
long 打开数据库(const QString &path, const QString &password, bool indexCountLater = false);
// The open database holds the records table and the password gate.
bool 是记录数据库();
void 关闭数据库();
// The database must be closed. 0 on success, 1 on failure (reported). The source is only read;
// the destination is written plain, and the next 打开数据库 disguises it.
long 压缩或备份数据库(const QString &source, const QString &destination, const QString &password);
QString 过滤文本(const QString &text, int maxBytes);

void 重新打开数据库();
long 建立数据库(const QString &path, const QString &password);
void 添加数据表(const QString &tableName);
void 删除数据库表(const QString &tableName);
QString 字段类型名(int typeNumber);
void 添加字段(const QString &table, const QString &fieldName, int typeNumber, int size);
void 删除数据库字段(const QString &table, const QString &fieldName);
// condition is SQL written by the program; values in it are passed as ? parameters.
void 删除数据库记录(const QString &table, const QString &condition, const QVariantList &params = {});
bool 读取数据库字段(const QString &table, QStringList &names);
bool 读取数据库表(QStringList &names);
QString 读取字段类型(const QString &table, const QString &fieldName);
long 设置数据库字段类型(const QString &table, const QString &fieldName, const QString &sqlType);
long 设置数据库字段新名(const QString &table, const QString &oldName, const QString &newName);
// Failures go to the caller as dao::EngineError.
QString 读取数据库记录(const QString &table, const QString &condition, const QString &field,
                      const QVariantList &params = {});
bool 保存数据库记录(const QString &table, const QString &condition, const QString &field, const QVariant &value,
                   const QVariantList &params = {});
void 增加数据库记录(const QString &table, const QString &field, const QVariant &value);
long 设置数据库密码(const QString &oldPassword, const QString &newPassword);

// The text for the error report: the Chinese text with the engine's error number, and on a
// line of its own the engine's own wording when there is one.
QString 错误报告文本(const dao::EngineError &e);

// The open database; throws dao::EngineError when none is open.
dao::Database &db();
bool 已打开();
QString 当前路径();
// The password it was opened with: a worker opens a connection of its own with it.
QString 当前密码();

} // namespace DAO数据库
