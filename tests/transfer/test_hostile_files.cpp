// Files made to harm or to be lost: CSV cells a spreadsheet would run as formulas.

#include "recording_ui.h"
#include "transfer/csv_export.h"
#include "transfer/csv_import.h"
#include "engine/dao_database.h"
#include "store/record_ops.h"
#include "store/template_db.h"

#include <QBuffer>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace
{

const QString kPw = QStringLiteral("库密码");

class HostileFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("库.TX5"));
        ASSERT_TRUE(store::createTemplate(path, kPw));
        ASSERT_EQ(DAO数据库::打开数据库(path, kPw), 0);
    }
    void TearDown() override { DAO数据库::关闭数据库(); }
    dao::Database &db() { return DAO数据库::db(); }

    // Every live entry under top as "folder/path/name" -> content (folders with an empty one).
    QMap<QString, QString> tree(int top = 0)
    {
        QMap<QString, QString> out;
        std::function<void(int, const QString &)> walk = [&](int parent, const QString &prefix) {
            QList<std::tuple<int, QString, int, QString>> rows;
            dao::Recordset rs = db().OpenRecordset(
                QStringLiteral("select ID,名称,图标,内容 from 晴笺簿 where 目录ID=? and 删除=False"), {parent});
            for (; !rs.Eof(); rs.MoveNext())
                rows.append({rs.Fields(QStringLiteral("ID")).Value().toInt(),
                             rs.Fields(QStringLiteral("名称")).Value().toString().trimmed(),
                             rs.Fields(QStringLiteral("图标")).Value().toInt(),
                             rs.Fields(QStringLiteral("内容")).Value().toString().trimmed()});
            rs.Close();
            for (const auto &[id, name, icon, content] : rows) {
                out.insert(prefix + name, icon < 2 ? QString() : content);
                if (icon < 2)
                    walk(id, prefix + name + u'/');
            }
        };
        walk(top, QString());
        return out;
    }

    QTemporaryDir dir;
    QString path;
    qjb::test::RecordingUi ui;
};

} // namespace

TEST(CsvFormulas, CellsASpreadsheetWouldRunAreWrittenAsText)
{
    const struct {
        QString value, written;
    } cases[] = {
        {QStringLiteral("=HYPERLINK(\"http://x.example\",\"点我\")"),
         QStringLiteral("\"'=HYPERLINK(\"\"http://x.example\"\",\"\"点我\"\")\"")},
        {QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("'=cmd|' /C calc'!A0")},
        {QStringLiteral("+86 138"), QStringLiteral("'+86 138")},
        {QStringLiteral("-5"), QStringLiteral("'-5")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
        {QStringLiteral("\t=1"), QStringLiteral("'\t=1")},
        {QStringLiteral("\r=1"), QStringLiteral("\"'\r=1\"")},
        // A guard typed by the user is guarded in turn, so that reading it back keeps it.
        {QStringLiteral("'=1"), QStringLiteral("''=1")},
        {QStringLiteral("'plain"), QStringLiteral("'plain")},
        {QStringLiteral("a=1"), QStringLiteral("a=1")},
        {QStringLiteral("电话 -1"), QStringLiteral("电话 -1")},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(transfer::csvField(c.value), c.written) << c.value.toStdString();
}

TEST_F(HostileFiles, CsvFormulasRoundTripAndOnlyTheGuardIsTakenOff)
{
    const int box = 新建文件夹记录(0, QStringLiteral("=公式夹"));
    新建文件记录(box, QStringLiteral("=1+1"), 2,
                 QStringLiteral("电话:+86 138\r\n=HYPERLINK(\"http://x.example\",\"点我\")\r\n-减号\r\n@某人\r\n'=引号"));
    新建文件记录(box, QStringLiteral("'-已有引号"), 2, QStringLiteral("'普通"));
    const QMap<QString, QString> before = tree(box);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(transfer::exportCsv(db(), out, {}).ok);
    const transfer::CsvTable table = transfer::parseCsv(QString::fromUtf8(out.data()).mid(1));
    ASSERT_TRUE(table.ok);
    for (const transfer::CsvRow &row : table.rows)
        for (const QString &cell : row.cells)
            EXPECT_FALSE(!cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell.front())) << cell.toStdString();

    const int back = 新建文件夹记录(0, QStringLiteral("回来"));
    const transfer::ImportResult r = transfer::importCsv(db(), out.data(), back);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QMap<QString, QString> expected;
    for (auto it = before.begin(); it != before.end(); ++it)
        expected.insert(QStringLiteral("=公式夹/") + it.key(), it.value());
    expected.insert(QStringLiteral("=公式夹"), QString());
    QMap<QString, QString> got = tree(back);
    // The export puts lines of one label together, the others after them.
    EXPECT_EQ(got.keys(), expected.keys());
    EXPECT_EQ(got.value(QStringLiteral("=公式夹/=1+1")),
              QStringLiteral("电话:+86 138\r\n=HYPERLINK(\"http://x.example\",\"点我\")\r\n-减号\r\n@某人\r\n'=引号"));
    EXPECT_EQ(got.value(QStringLiteral("=公式夹/'-已有引号")), QStringLiteral("'普通"));

    // A table from elsewhere: only a guard before what a spreadsheet would run is taken off.
    const QByteArray other = "名称,附言\r\n'=甲,'+1\r\n乙,'说明\r\n丙,'\r\n丁,''=2\r\n";
    const int elsewhere = 新建文件夹记录(0, QStringLiteral("别处"));
    ASSERT_TRUE(transfer::importCsv(db(), other, elsewhere).ok);
    EXPECT_EQ(tree(elsewhere), (QMap<QString, QString>{{QStringLiteral("=甲"), QStringLiteral("附言:+1")},
                                                       {QStringLiteral("乙"), QStringLiteral("附言:'说明")},
                                                       {QStringLiteral("丙"), QStringLiteral("附言:'")},
                                                       {QStringLiteral("丁"), QStringLiteral("附言:'=2")}}));
}
