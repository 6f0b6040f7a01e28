#include "settings/compaction.h"
#include "settings_fixture.h"
#include "store/head_disguise.h"
#include "store/record_ops.h"

#include <QFileInfo>

namespace {

struct Row {
    int id;
    QString name, content;
    bool operator==(const Row &) const = default;
};

std::vector<Row> allRows()
{
    std::vector<Row> out;
    dao::Recordset rs = DAO数据库::db().OpenRecordset(QStringLiteral("select ID, 名称, 内容 from 晴笺簿 order by ID"));
    for (; !rs.Eof(); rs.MoveNext())
        out.push_back({rs.Fields(QStringLiteral("ID")).Value().toInt(), rs.Fields(QStringLiteral("名称")).Value().toString(),
                       rs.Fields(QStringLiteral("内容")).Value().toString()});
    return out;
}

// The file with its head plain and without the engine's change counters (a reopen may count
// one more change without changing any data): what stays the same when nothing was written.
QByteArray plainBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray b = f.readAll();
    if (b.size() >= head::kSize && head::isDisguised(reinterpret_cast<std::uint8_t *>(b.data())))
        head::restore(reinterpret_cast<std::uint8_t *>(b.data()));
    if (b.size() >= 100) {
        b.replace(24, 4, QByteArray(4, '\0'));
        b.replace(92, 4, QByteArray(4, '\0'));
    }
    return b;
}

} // namespace

class Compaction : public SettingsTest {
protected:
    // Cards with some bulk, then half of them removed for good, leaving free pages.
    void fill()
    {
        const int folder = 新建文件夹记录(0, QStringLiteral("文件夹"));
        ASSERT_GT(folder, 0);
        for (int i = 0; i < 60; ++i)
            ASSERT_GT(新建文件记录(folder, QStringLiteral("卡片%1").arg(i), 2 + i % 100,
                                   QStringLiteral("电话:%1\r\n").arg(i).repeated(200)),
                      0);
        DAO数据库::db().Execute(QStringLiteral("DELETE FROM 晴笺簿 WHERE ID % 2 = 0"));
    }
    QString temp() const { return dir.filePath(settings::kCompactTempFile); }
};

TEST_F(Compaction, KeepsEveryEntryAndIdStaysDisguisedAndReopens)
{
    fill();
    const auto before = allRows();
    const qint64 sizeBefore = QFileInfo(path).size();
    // A leftover of an interrupted run is removed first.
    writeFile(settings::kCompactTempFile, "left over");

    std::vector<double> seen;
    const auto r = settings::优化数据库(path, kTestPassword, [&](double d) { seen.push_back(d); });
    EXPECT_EQ(r.outcome, settings::CompactionResult::Done);
    EXPECT_TRUE(ui.reports.empty());
    ASSERT_TRUE(DAO数据库::已打开());
    EXPECT_EQ(allRows(), before);
    EXPECT_LT(QFileInfo(path).size(), sizeBefore);
    EXPECT_FALSE(QFile::exists(temp()));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    DAO数据库::关闭数据库();
    EXPECT_TRUE(DAO数据库::文件头已伪装(path));
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    EXPECT_EQ(allRows(), before);
    // New entries go on from the old numbers.
    EXPECT_GT(新建文件夹记录(0, QStringLiteral("新")), before.back().id);
}

TEST_F(Compaction, AFullDiskLeavesTheOldFileWholeAndSaysSo)
{
    fill();
    const auto before = allRows();
    DAO数据库::关闭数据库();
    const QByteArray old = plainBytes(path);
    ASSERT_GT(old.size(), 128 * 1024);
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);

    settings::CompactionResult r;
    {
        FileSizeLimit full(64 * 1024);
        r = settings::优化数据库(path, kTestPassword);
    }
    EXPECT_EQ(r.outcome, settings::CompactionResult::Failed);
    ASSERT_EQ(ui.reports.size(), 1u);
    EXPECT_EQ(ui.reports[0].description, QStringLiteral("压缩或备份数据库:") + path);
    EXPECT_EQ(ui.reports[0].module, QStringLiteral("DAO数据库"));
    EXPECT_FALSE(QFile::exists(temp()));
    ASSERT_TRUE(DAO数据库::已打开());
    EXPECT_EQ(allRows(), before);
    DAO数据库::关闭数据库();
    EXPECT_EQ(plainBytes(path), old);
}

TEST_F(Compaction, NoDatabaseToReopenTellsWhereTheDataIs)
{
    fill();
    DAO数据库::关闭数据库();
    const QByteArray old = plainBytes(path);
    const auto r = settings::优化数据库(path, QStringLiteral("wrong"));
    EXPECT_EQ(r.outcome, settings::CompactionResult::ReopenFailed);
    EXPECT_EQ(r.dataPath, path);
    EXPECT_FALSE(DAO数据库::已打开());
    EXPECT_FALSE(QFile::exists(temp()));
    EXPECT_EQ(plainBytes(path), old);
}
