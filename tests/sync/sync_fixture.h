#pragma once
// Simulated machines for the sync tests: each has its own database and its own copy of the sync
// folder; files move between the copies only when a test delivers them, as a file-sync program
// would, late, out of order, twice or half-written.

#include "engine/engine.h"
#include "store/template_db.h"
#include "sync/segment.h"
#include "sync/sync.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <map>

namespace synctest
{

inline const QString kPassword = QStringLiteral("同步测试pw");

// On a memory file system when there is one: the many syncs of a test should not wait for the
// disk's flushes.
inline QString fastTempDir()
{
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/qjbsync-XXXXXX")
                                                     : QDir::tempPath() + QStringLiteral("/qjbsync-XXXXXX");
}

struct Row {
    QString gid, parent, name, content, icon, deleted, date;
    bool operator==(const Row &) const = default;
    bool operator<(const Row &o) const { return gid < o.gid; }
};

class Device
{
  public:
    explicit Device(const QString &root, const QString &name)
    {
        QDir().mkpath(root + u'/' + name);
        db = root + u'/' + name + QStringLiteral("/通讯数据.TX5");
        folder = root + u'/' + name + QStringLiteral("/shared");
        QDir().mkpath(folder);
        QString why;
        EXPECT_TRUE(store::createTemplate(db, kPassword, &why)) << why.toStdString();
        conn = dao::DBEngine::OpenDatabase(db, false, false, QStringLiteral(";pwd=") + kPassword);
    }

    qjbsync::Report sync() { return sync(options); }
    qjbsync::Report sync(qjbsync::Options o)
    {
        o.password = kPassword;
        qjbsync::Report r;
        EXPECT_TRUE(qjbsync::exchange(db, folder, &r, o)) << r.error.toStdString();
        return r;
    }

    qint64 add(qint64 parent, const QString &name, const QString &content, int icon = 2)
    {
        conn.Execute(QStringLiteral("INSERT INTO 晴笺簿 (目录ID, 名称, 内容, 图标, 删除, 修改日期) VALUES (?, ?, ?, ?, 0, "
                                    "'2026-01-01 00:00:00')"),
                     {parent, name, content, icon});
        const qint64 id = sqlite3_last_insert_rowid(conn.handle());
        conn.Execute(QStringLiteral("UPDATE 晴笺簿 SET 子目录ID=? WHERE ID=?"), {id, id});
        return id;
    }
    void exec(const QString &sql, const QVariantList &params = {}) { conn.Execute(sql, params); }

    // Rows of a query, every column as text, read as stored (sealed values stay sealed).
    std::vector<QStringList> rows(const QString &sql, const QVariantList &params = {})
    {
        std::vector<QStringList> out;
        sqlite3_stmt *st = nullptr;
        const QByteArray q = sql.toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(conn.handle(), q.constData(), -1, &st, nullptr), SQLITE_OK)
            << sqlite3_errmsg(conn.handle());
        for (int i = 0; i < params.size(); ++i) {
            const QByteArray b = params[i].toString().toUtf8();
            sqlite3_bind_text(st, i + 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                row << (p ? QString::fromUtf8(p) : QString());
            }
            out.push_back(row);
        }
        sqlite3_finalize(st);
        return out;
    }
    QString value(const QString &sql, const QVariantList &params = {})
    {
        const auto r = rows(sql, params);
        return r.empty() ? QString() : r.front().value(0);
    }
    QString device()
    {
        if (device_.isEmpty())
            device_ = value(QStringLiteral("SELECT 内容 FROM 设置 WHERE 名称='同步设备'"));
        return device_;
    }
    qint64 idOf(const QString &gid) { return value(QStringLiteral("SELECT id FROM qjb_sync_entries WHERE gid=?"), {gid}).toLongLong(); }
    QString gidOf(qint64 id) { return value(QStringLiteral("SELECT gid FROM qjb_sync_entries WHERE id=?"), {id}); }

    // The tree by global IDs, comparable between machines.
    std::vector<Row> tree()
    {
        std::vector<Row> out;
        for (const QStringList &r :
             rows(QStringLiteral("SELECT e.gid, coalesce(p.gid, ''), r.名称, r.内容, r.图标, r.删除, r.修改日期 FROM 晴笺簿 r "
                                 "LEFT JOIN qjb_sync_entries e ON e.id=r.ID LEFT JOIN qjb_sync_entries p ON "
                                 "p.id=r.目录ID ORDER BY e.gid")))
            out.push_back({r[0], r[1], r[2], r[3], r[4], r[5], r[6]});
        return out;
    }
    std::vector<QStringList> settings()
    {
        return rows(QStringLiteral("SELECT 名称, 内容 FROM 设置 WHERE 名称<>'同步设备' ORDER BY 名称"));
    }
    std::vector<QStringList> fieldTypes()
    {
        return rows(QStringLiteral("SELECT 名称, 软件, 色彩, 提示色 FROM 项 ORDER BY 名称"));
    }

    QString db, folder;
    dao::Database conn;
    qjbsync::Options options;

  private:
    QString device_;
};

// The segment and state files under a device's copy of the folder, relative paths.
inline QStringList segmentFiles(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder + QStringLiteral("/qjbsync"), {QStringLiteral("*.log"), QStringLiteral("state.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Copies one file from a's folder to b's, as the file-sync program does: only a whole file
// travels, and b may see `share` of it for a while.
inline void deliver(Device &a, Device &b, const QString &rel, double share = 1.0)
{
    // A machine's own files only ever leave it.
    if (rel.startsWith(QStringLiteral("qjbsync/") + b.device() + u'/'))
        return;
    const QByteArray data = readAll(a.folder + u'/' + rel);
    if ((rel.endsWith(QLatin1String(".log")) && !qjbsync::decode(data)) || readAll(b.folder + u'/' + rel) == data)
        return;
    writeFile(b.folder + u'/' + rel, data.left(qsizetype(data.size() * share)));
}

inline void deliverAll(Device &a, Device &b)
{
    for (const QString &rel : segmentFiles(a.folder))
        deliver(a, b, rel);
}

// Also removes from b's copy the files a removed from its own (a compaction), as the file-sync
// program does.
inline void mirror(Device &a, Device &b)
{
    deliverAll(a, b);
    const QString own = QStringLiteral("qjbsync/") + a.device() + u'/';
    const QStringList there = segmentFiles(a.folder);
    for (const QString &rel : segmentFiles(b.folder))
        if (rel.startsWith(own) && !there.contains(rel))
            QFile::remove(b.folder + u'/' + rel);
}

inline void PrintTo(const Row &r, std::ostream *os)
{
    *os << QStringList{r.gid, r.parent, r.name, r.content, r.icon, r.deleted, r.date}.join(u'|').toStdString();
}

// Whether following parents from any row comes back to it.
inline bool hasCycle(const std::vector<Row> &tree)
{
    std::map<QString, QString> parent;
    for (const Row &r : tree)
        parent[r.gid] = r.parent;
    for (const Row &r : tree) {
        QString at = r.parent;
        for (size_t steps = 0; !at.isEmpty(); ++steps) {
            if (at == r.gid || steps > tree.size())
                return true;
            auto it = parent.find(at);
            if (it == parent.end())
                break;
            at = it->second;
        }
    }
    return false;
}

} // namespace synctest
