#pragma once
// The one module through which the program talks to the database engine. It owns the single
// open database for the whole run and keeps the head of its file disguised on disk.

#include "store/engine.h"
#include "store/head_disguise.h"

#include <QStringList>

namespace DAO数据库 {

// 0 on success; 1 when the file is missing or too short (already shown); otherwise the
// engine's error number (already reported).
long 打开数据库(const QString &path, const QString &password);
void 关闭数据库();
// The database must be closed. 0 on success, 1 on failure (reported). The destination is left
// plain and the source restored; the next 打开数据库 disguises whatever it opens.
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

// The open database; throws dao::EngineError when none is open.
dao::Database &db();
bool 已打开();
QString 当前路径();

} // namespace DAO数据库
