/*
 * Takes the lock on the folder that holds a data file and turns each refusal into a message on
 * standard error. Callers keep the returned pointer for as long as they write; a null result means
 * the reason has been printed and the command stops.
 */
#include "tools/write_lock.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace qjbtool {

std::unique_ptr<qjb::DataFolderLock> lockFolderOf(const QString &file)
{
    const QString folder = QFileInfo(file).absolutePath();
    auto lock = std::make_unique<qjb::DataFolderLock>(folder);
    auto say = [](const QString &s) { std::fprintf(stderr, "%s\n", s.toUtf8().constData()); };
    // Taken hands the lock to the caller; the other two outcomes print the folder in native
    // separators and give nullptr.
    switch (lock->take()) {
    case qjb::DataFolderLock::Taken:
        return lock;
    case qjb::DataFolderLock::HeldByOther:
        say(QStringLiteral("晴笺簿正在使用这个数据文件夹（进程 %1），为免数据互相覆盖，不能写入：%2\n"
                           "请先关闭晴笺簿窗口，再运行此命令。检查、导出和搜索可以在窗口打开时进行。")
                .arg(lock->holderPid())
                .arg(QDir::toNativeSeparators(folder)));
        return nullptr;
    case qjb::DataFolderLock::CannotWrite:
        say(QStringLiteral("不能写入数据文件夹 %1：%2").arg(QDir::toNativeSeparators(folder), lock->failure()));
        return nullptr;
    }
    // Reached only when take() returns a value outside the three cases above.
    return nullptr;
}

} // namespace qjbtool
