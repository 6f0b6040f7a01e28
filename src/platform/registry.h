#pragma once
// Registry access by key paths written as one text: a root name, "\" and the subkey path.
//
// Linux has no registry, so this is a small per-user store of our own (a file under the XDG
// config folder, written atomically), plus the desktop's answers where the program asks the
// system something: the default web browser (HKEY_CLASSES_ROOT\.htm and the open command
// of the entry it names) and the programs started at log-in (the Run key, kept as XDG
// autostart entries). Key and value names compare without regard to case.
//
// Failures are silent: reads return the empty text or "错误", writes do nothing. Only a
// malformed path is shown to the user. The status of the last call is kept (0 = success).

#include <QString>

#include <cstdint>

namespace 读写注册表 {

enum 根键 : std::uint32_t {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
    HKEY_USERS = 0x80000003u,
    HKEY_PERFORMANCE_DATA = 0x80000004u,
    HKEY_CURRENT_CONFIG = 0x80000005u,
    HKEY_DYN_DATA = 0x80000006u,
};

// Status codes the calls leave behind.
enum 状态 : long {
    成功 = 0,
    键名错误 = 2,        // no such key or value
    拒绝存取 = 5,        // the store cannot be read
    数据太多 = 234,      // the value does not fit the reader's buffer
    数据库已损坏 = 1009, // the store is damaged; it is left as it is
    写键出错 = 1013,     // the store cannot be written
};

inline const QString kRunKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");

// The handle of a root name (exact, upper case), or 0.
std::uint32_t 根键句柄(const QString &rootName);
// Splits a path into its root handle and (in path) the subkey. A path that ends with "\" or
// does not begin with "HKEY_" shows "不正确的格式：" and gives 0.
std::uint32_t 分解注册表路径(QString &path);

// The value's text; empty on any failure, also for a value of more than 254 bytes.
QString 读注册表字符串(const QString &path, const QString &name);
// The 32-bit value in decimal, or "错误".
QString 读注册表数值(const QString &path, const QString &name);
// The value's bytes as text, or "错误".
QString 读注册表二进制(const QString &path, const QString &name);

// Writes create the key when it is missing.
void 写注册表字符串(const QString &path, const QString &name, const QString &text);
void 写注册表数值(const QString &path, const QString &name, std::int32_t value);
void 写注册表二进制(const QString &path, const QString &name, const QString &text);
void 新建注册表键(const QString &path);
// Removes the key with its values and everything beneath it.
void 删除注册表键(const QString &path);
void 删除注册表值(const QString &path, const QString &name);

// An XDG autostart entry named after the value name, starting the command at log-in.
void 设置开机运行(const QString &name, const QString &command);
void 取消开机运行(const QString &name);

QString 注册表错误说明(long code);
long 最后状态();

// Where the store lives: 晴笺簿/registry.json under the XDG config folder.
QString 注册表文件();
// The autostart entry of a value name of the Run key.
QString 开机运行文件(const QString &name);

} // namespace 读写注册表
