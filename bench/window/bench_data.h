#pragma once
// Data folders for the window benches: a database of N cards, built once and kept under /tmp
// between runs, copied into a fresh folder for each run.
//
// The tree: 100 top-level folders; 文件夹0 holds 10,000 cards (the folder the lock scenario
// locks, and the home card's), the other 99 share the rest.

#include "engine/dao_database.h"
#include "store/record_ops.h"
#include "store/template_db.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace winbench {

// The password the program opens its database with when nothing else is configured.
inline const QString kPassword = QStringLiteral("q]舟7桦岭雁R花草树木");
inline const QString kCardText =
    QStringLiteral("电话:0571-88886666 手机:13900001111\r\n网址:http://www.example.com\r\n地址：杭州");

[[noreturn]] inline void die(const QString &why)
{
    std::fprintf(stderr, "%s\n", qPrintable(why));
    std::exit(1);
}

inline QString cacheDir()
{
    const QString d = QDir::tempPath() + QStringLiteral("/qjb_winbench");
    QDir().mkpath(d);
    return d;
}

inline void fill(const QString &path, int cards)
{
    QString why;
    if (!store::createTemplate(path, kPassword, &why))
        die(why);
    if (cards == 0)
        return;
    if (DAO数据库::打开数据库(path, kPassword) != 0)
        die(QStringLiteral("cannot open ") + path);
    auto &db = DAO数据库::db();
    int home = 0;
    const int rest = std::max(0, cards - 10000);
    for (int f = 0; f < 100; ++f) {
        db.BeginTrans();
        const int folder = 新建文件夹记录(0, QStringLiteral("文件夹%1").arg(f));
        const int n = f == 0 ? std::min(cards, 10000) : rest / 99 + (f <= rest % 99 ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            const int id = 新建文件记录(folder, QStringLiteral("名片%1_%2").arg(f).arg(i), 2 + i % 170, kCardText);
            if (f == 0 && i == std::min(cards, 10000) / 2)
                home = id;
        }
        db.CommitTrans();
    }
    写设置(QStringLiteral("主页"), QString::number(home));
    DAO数据库::关闭数据库();
}

// The cached database of this many cards (0: the empty template), built on first use.
inline QString cachedDatabase(int cards)
{
    const QString path = cacheDir() + QStringLiteral("/cards_%1.TX5").arg(cards);
    if (QFile::exists(path))
        return path;
    std::printf("building a database of %d cards in %s ...\n", cards, qPrintable(path));
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    const QString building = path + QStringLiteral(".building");
    QFile::remove(building);
    fill(building, cards);
    if (!QFile::rename(building, path))
        die(QStringLiteral("cannot store ") + path);
    std::printf("built in %.1f s\n", t.elapsed() / 1000.0);
    std::fflush(stdout);
    return path;
}

// A data folder holding a copy of the cached database as the program's data file.
inline void prepareDataFolder(const QString &folder, int cards)
{
    const QString target = folder + QStringLiteral("/通讯数据.TX5");
    QFile::remove(target);
    if (!QFile::copy(cachedDatabase(cards), target))
        die(QStringLiteral("cannot copy the database into ") + folder);
    QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace winbench
