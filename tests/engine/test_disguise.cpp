/*
 * Tests the file-head disguise at three levels. The whole-file functions 伪装文件头, 还原文件头 and 文件头已伪装
 * must leave files of 5000 bytes or less untouched and change only the first 159 bytes of larger
 * ones. The head functions in head:: work on one buffer in memory and must undo each other. The
 * file layer installed by vfs_shim::install applies the size rule after every SQLite commit and
 * reads through the disguise.
 */
#include "engine/head_disguise.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray randomBytes(QRandomGenerator &rng, int n)
{
    QByteArray b(n, '\0');
    for (char &c : b)
        c = char(rng.bounded(256));
    return b;
}

// On a failed open this still returns, with an empty array, after recording the failure.
QByteArray readAll(const QString &p)
{
    QFile f(p);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void writeAll(const QString &p, const QByteArray &b)
{
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(b), b.size());
}

// Copies the engine signature into a QByteArray; the tests use it to overwrite the first 21 bytes
// of a file.
QByteArray signature()
{
    const auto &s = head::signature();
    return QByteArray(reinterpret_cast<const char *>(s.data()), int(s.size()));
}

} // namespace

TEST(Disguise, RoundTripOnRandomFilesOfRandomSizes)
{
    QTemporaryDir dir;
    QRandomGenerator rng(20261212);
    const QString p = dir.filePath(QStringLiteral("f.bin"));
    // These sizes sit on both sides of the 159-byte head and the 5000-byte rule. Later rounds draw
    // sizes from 5001 to 199999, so they are always disguised.
    const int sizes[] = {0, 100, 159, 160, 4999, 5000, 5001, 5002, 8192, 65536};
    for (int round = 0; round < 40; ++round) {
        int size = round < int(std::size(sizes)) ? sizes[round] : int(rng.bounded(5001, 200000));
        QByteArray plain = randomBytes(rng, size);
        // Half the files carry the engine's signature, as real databases do.
        if (round % 2 == 0 && size >= 21)
            plain.replace(0, 21, signature());
        writeAll(p, plain);

        ASSERT_TRUE(DAO数据库::伪装文件头(p));
        QByteArray disguised = readAll(p);
        ASSERT_EQ(disguised.size(), plain.size());
        if (size <= 5000) {
            EXPECT_EQ(disguised, plain) << "a file of " << size << " bytes must stay untouched";
            continue;
        }
        EXPECT_TRUE(DAO数据库::文件头已伪装(p));
        EXPECT_EQ(disguised.mid(159), plain.mid(159)) << "only the head changes";
        EXPECT_NE(disguised.left(159), plain.left(159));

        // Disguising twice must not scramble the head a second time.
        ASSERT_TRUE(DAO数据库::伪装文件头(p));
        // Restoring writes the signature back at the front. A random file that had none (an odd
        // round) therefore comes back with the signature in its first 21 bytes, which is why
        // `expected` is built that way.
        ASSERT_TRUE(DAO数据库::还原文件头(p));
        QByteArray restored = readAll(p);
        QByteArray expected = plain;
        expected.replace(0, 21, signature());
        EXPECT_EQ(restored, expected) << "size " << size;
        EXPECT_FALSE(DAO数据库::文件头已伪装(p));

        // Restoring a plain file changes nothing.
        ASSERT_TRUE(DAO数据库::还原文件头(p));
        EXPECT_EQ(readAll(p), expected);
    }
}

TEST(Disguise, MissingFileIsNotCreated)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("none.TX5"));
    EXPECT_FALSE(DAO数据库::还原文件头(p));
    EXPECT_FALSE(DAO数据库::伪装文件头(p));
    EXPECT_FALSE(QFile::exists(p));
}

TEST(Disguise, HeadLayout)
{
    head::Bytes h{};
    // Each byte gets a distinct i*7+3 value, so a disguise that moved or dropped a byte would fail
    // the round trip at 179.
    for (int i = 0; i < head::kSize; ++i)
        h[size_t(i)] = std::uint8_t(i * 7 + 3);
    std::copy(head::signature().begin(), head::signature().end(), h.begin());
    head::Bytes d = h;
    head::disguise(d.data());
    EXPECT_TRUE(head::isDisguised(d.data()));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(d.data()), 14).toHex(),
              QByteArray("e8aff4b4cafdbeddbfe2cec4bcfe")); // 璇舸数据库文件 in code page 936
    for (int i = 14; i < 21; ++i)
        EXPECT_LE(d[size_t(i)], 254);
    head::restore(d.data());
    EXPECT_EQ(d, h);
}

#include "engine/vfs_shim.h"

#include <sqlite3.h>

namespace {

void exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << " in " << sql;
}

} // namespace

// The file layer follows the size rule after every commit, also when the file shrinks.
TEST(Disguise, FileLayerFollowsTheSizeRule)
{
    // The shim must be installed before sqlite3_open so that this connection's file goes through
    // it.
    vfs_shim::install();
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("raw.db"));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(p.toUtf8().constData(), &db), SQLITE_OK);
    // A 4096-byte page and a DELETE journal make the first write leave a 4096-byte file, below the
    // 5000-byte rule.
    exec(db, "PRAGMA page_size=4096; PRAGMA journal_mode=DELETE; PRAGMA user_version=3");
    EXPECT_EQ(QFileInfo(p).size(), 4096);
    EXPECT_FALSE(DAO数据库::文件头已伪装(p)) << "4096 bytes stay plain";

    exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES (randomblob(20000))");
    EXPECT_GT(QFileInfo(p).size(), 5000);
    EXPECT_TRUE(DAO数据库::文件头已伪装(p));

    // VACUUM shrinks the file back under the rule, so the shim has to put the plain head back, not
    // just stop disguising.
    exec(db, "DROP TABLE t; VACUUM");
    EXPECT_LE(QFileInfo(p).size(), 5000);
    EXPECT_FALSE(DAO数据库::文件头已伪装(p)) << "a file that shrank to 5000 bytes or less is plain again";

    exec(db, "CREATE TABLE u(y); INSERT INTO u VALUES (zeroblob(9000))");
    EXPECT_TRUE(DAO数据库::文件头已伪装(p));
    sqlite3_close(db);

    // A second connection reads through the disguise.
    ASSERT_EQ(sqlite3_open(p.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT length(y) FROM u", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 9000);
    sqlite3_finalize(st);
    sqlite3_close(db);
}
