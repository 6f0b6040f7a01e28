// Sealed values and locks where exports and imports meet them: values that do not open never go
// out as text, and a file cannot bring in ciphertext or a lock that would hold up every try.

#include "recording_ui.h"
#include "crypto/folder_lock.h"
#include "crypto/keyring.h"
#include "crypto/seal.h"
#include "engine/dao_database.h"
#include "seal/seal_tree.h"
#include "store/record_ops.h"
#include "store/template_db.h"
#include "transfer/transfer_files.h"

#include "tool_run.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// The database password for every tool run and direct open in this file.
const QString kPw = QStringLiteral("库密码");

// Each test starts from a closed database and an empty keyring, so no opened folder key carries
// over between runs.
class SealedTransfer : public ::testing::Test
{
  protected:
    // 保险柜, sealed with 芝麻, holds 甲卡 and 乙卡, whose sealed names and contents are then
    // swapped between the two rows, and 丙卡, which is whole.
    void SetUp() override
    {
        // db is declared after dir, so the temporary directory exists when db's initialiser calls
        // filePath.
        ASSERT_TRUE(store::createTemplate(db, kPw));
        ASSERT_EQ(DAO数据库::打开数据库(db, kPw), 0);
        vault = 新建文件夹记录(0, QStringLiteral("保险柜"));
        a = 新建文件记录(vault, QStringLiteral("甲卡"), 2, QStringLiteral("电话:111"));
        b = 新建文件记录(vault, QStringLiteral("乙卡"), 2, QStringLiteral("电话:222"));
        c = 新建文件记录(vault, QStringLiteral("丙卡"), 2, QStringLiteral("电话:333"));
        // The keyring is cleared right after sealing, so the tests have to supply the password to
        // open anything.
        store::sealFolder(DAO数据库::db(), vault, QStringLiteral("芝麻"));
        store::Keyring::instance().clear();
        DAO数据库::关闭数据库();
    }
    void TearDown() override
    {
        DAO数据库::关闭数据库();
        store::Keyring::instance().clear();
    }
    // Reads a column as stored, without opening sealed values. The database must already be open.
    QString raw(int id, const QString &column)
    {
        dao::Recordset rs =
            DAO数据库::db().OpenRecordset(QStringLiteral("select %1 from 晴笺簿 where ID=?").arg(column), {id});
        return rs.Fields(column).Value().toString();
    }
    // After the swap, rows a and b each hold the name and content sealed for the other. The tests
    // expect these not to open, while c stays as sealed.
    void swapSealedValues()
    {
        ASSERT_EQ(DAO数据库::打开数据库(db, kPw), 0);
        for (const QString column : {QStringLiteral("名称"), QStringLiteral("内容")}) {
            const QString va = raw(a, column), vb = raw(b, column);
            // Ensures a sealed value is what gets swapped, so a failure later does not come from
            // plain text.
            ASSERT_TRUE(store::seal::isSealed(va));
            DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set %1=? where ID=?").arg(column), {vb, a});
            DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set %1=? where ID=?").arg(column), {va, b});
        }
        DAO数据库::关闭数据库();
    }
    // Opens and closes the database itself, so it can be called between tool runs.
    int rows()
    {
        EXPECT_EQ(DAO数据库::打开数据库(db, kPw), 0);
        dao::Recordset rs = DAO数据库::db().OpenRecordset(QStringLiteral("select count(*) as n from 晴笺簿"));
        const int n = rs.Fields(QStringLiteral("n")).Value().toInt();
        rs.Close();
        DAO数据库::关闭数据库();
        return n;
    }
    QString named(int id, const char *column)
    {
        // Builds the "ID n 的column" phrase the error messages are searched for.
        return QStringLiteral("ID %1 的%2").arg(id).arg(QString::fromUtf8(column));
    }

    qjb::test::RecordingUi ui;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("通讯数据.TX5"));
    int vault = 0, a = 0, b = 0, c = 0;
};

// Joins every file's name and bytes, so one check covers the whole Markdown tree.
QByteArray readAllUnder(const QString &path)
{
    QByteArray all;
    QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.fileName().toUtf8() + '\n' + f.readAll();
    }
    return all;
}

} // namespace

TEST_F(SealedTransfer, SealedValuesThatDoNotOpenGoOutBlankAndNamedInEveryFormat)
{
    swapSealedValues();
    // The "ID=password" pair that opens the vault.
    const QString opens = QStringLiteral("%1=芝麻").arg(vault);
    struct Case {
        const char *what;
        QStringList args;
        QString output; // read from here instead of standard output
    } cases[] = {
        {"tree", {QStringLiteral("export"), db, QStringLiteral("--folder-password"), opens}, {}},
        {"json", {QStringLiteral("--format"), QStringLiteral("json")}, {}},
        {"csv", {QStringLiteral("--format"), QStringLiteral("csv")}, {}},
        {"vcf", {QStringLiteral("--format"), QStringLiteral("vcf")}, {}},
        {"html", {QStringLiteral("--format"), QStringLiteral("html")}, {}},
        {"md", {QStringLiteral("--format"), QStringLiteral("md")}, dir.filePath(QStringLiteral("md"))},
    };
    for (Case &k : cases) {
        SCOPED_TRACE(k.what);
        QStringList args = k.args;
        // Every case except the tree gets "export" and the database in front and the folder
        // password after.
        if (args.first() != QLatin1String("export"))
            args = QStringList{QStringLiteral("export"), db} + args +
                   QStringList{QStringLiteral("--folder-password"), opens};
        if (!k.output.isEmpty())
            args << QStringLiteral("--output") << k.output;
        const ToolRun r = runTool(args, kPw);
        const QByteArray out = k.output.isEmpty() ? r.out : readAllUnder(k.output);
        // "qjbs1" is the prefix of a sealed value, as the forged case in the import test shows.
        // The next line checks for its 0x01 lead byte, raw or JSON-escaped.
        EXPECT_FALSE(out.contains("qjbs1")) << out.toStdString();
        EXPECT_FALSE(out.contains("\\u0001") || out.contains('\x01'));
        EXPECT_TRUE(out.contains("333")) << "the card that opens goes out";
        // Output that is otherwise complete still ends with a nonzero exit code when values could
        // not be opened.
        EXPECT_NE(r.code, 0);
        const QString err = QString::fromUtf8(r.err);
        for (int id : {a, b})
            for (const char *column : {"名称", "内容"})
                EXPECT_TRUE(err.contains(named(id, column))) << err.toStdString();
        // The intact card is not named as a failure.
        EXPECT_FALSE(err.contains(named(c, "名称")));
    }
}

TEST_F(SealedTransfer, TheWindowsExportNamesTheValuesItCouldNotOpen)
{
    swapSealedValues();
    ASSERT_EQ(DAO数据库::打开数据库(db, kPw), 0);
    const QString target = dir.filePath(QStringLiteral("出.jsonl"));
    // The first choice is JSON, and the file prompt answers with target.
    ui.choiceAnswers = {0}; // JSON
    ui.fileAnswers = {target};
    transfer::ExportRequest request;
    request.db = &DAO数据库::db();
    // Opens a folder only if its stored lock checks out against the password.
    request.openFolder = [](int id) {
        dao::Recordset rs = DAO数据库::db().OpenRecordset(QStringLiteral("select 内容 from 晴笺簿 where ID=?"), {id});
        return 文件夹密码核对(rs.Fields(QStringLiteral("内容")).Value().toString(), QStringLiteral("芝麻"));
    };
    transfer::exportAsked(request);
    // Exactly one warning, which names the values that did not open.
    ASSERT_EQ(ui.messages.size(), 1u);
    const QString told = ui.messages[0].text;
    EXPECT_TRUE(told.contains(named(a, "名称")) && told.contains(named(b, "内容"))) << told.toStdString();
    EXPECT_EQ(ui.messages[0].flags, qjb::vbExclamation);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    EXPECT_FALSE(written.contains("qjbs1"));
    EXPECT_TRUE(written.contains("丙卡"));
}

// Every row gets a new ID on import, so ciphertext or a sealed lock bound to the IDs of the file
// it came from could never open; a lock asking for 64 passes and 1 GiB would hold up every try.
TEST_F(SealedTransfer, AnImportRefusesCiphertextAndLocksItCannotKeepNamingTheLine)
{
    ASSERT_EQ(DAO数据库::打开数据库(db, kPw), 0);
    // The vault's stored lock and a's sealed values, read before the cases are built.
    const QString record = raw(vault, QStringLiteral("内容")), sealedName = raw(a, QStringLiteral("名称")),
                  sealedContent = raw(a, QStringLiteral("内容"));
    DAO数据库::关闭数据库();
    // Builds one entry line as compact JSON plus a newline.
    auto entry = [](int id, int parent, const QString &name, int icon, const QString &content) {
        QJsonObject o{{QStringLiteral("类"), QStringLiteral("条目")},
                      {QStringLiteral("ID"), id},
                      {QStringLiteral("目录ID"), parent},
                      {QStringLiteral("名称"), name},
                      {QStringLiteral("图标"), icon},
                      {QStringLiteral("内容"), content}};
        return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    };
    const QByteArray head = "{\"类\":\"格式\",\"格式\":\"晴笺簿\",\"版本\":1}\n";
    // The end line carries the entry count, which must match the number of entries written.
    auto end = [](int n) { return QByteArray("{\"类\":\"结束\",\"条目\":") + QByteArray::number(n) + "}\n"; };
    // The lock's fields are separated by '$'. Field 1 is set to 5, the ID that case's entry
    // carries; fields 2 and 3 get the pass count and memory size named in the case.
    QStringList planted = record.split(u'$');
    planted[1] = QStringLiteral("5");
    planted[2] = QStringLiteral("64");
    planted[3] = QStringLiteral("1073741824");
    struct Case {
        const char *what;
        QByteArray file;
        int line;
        QString says;
    } cases[] = {
        {"a lock asking 64 passes and 1 GiB",
         head + entry(5, 0, QStringLiteral("保险柜"), 1, planted.join(u'$')) + end(1), 2,
         文件夹锁损坏说明(5, QStringLiteral("保险柜"))},
        {"a forged value in a plain folder",
         head + entry(1, 0, QStringLiteral("公开"), 0, QStringLiteral(" ")) +
             entry(2, 1, QStringLiteral("\x01qjbs1$1$") + QString::fromLatin1(QByteArray(48, 'A').toBase64()), 2,
                   QStringLiteral("x")) +
             end(2),
         3, QStringLiteral("名称是加密的值")},
        {"a sealed folder as stored, lock and all",
         head + entry(vault, 0, QStringLiteral("保险柜"), 1, record) + entry(a, vault, sealedName, 2, sealedContent) +
             end(2),
         2, QStringLiteral("另一个数据库的加密锁")},
    };
    // Each refused import must leave this row count unchanged.
    const int before = rows();
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        const QString file = dir.filePath(QStringLiteral("入.jsonl"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(k.file);
        f.close();
        const ToolRun r = runTool({QStringLiteral("import"), file, db}, kPw);
        const QString err = QString::fromUtf8(r.err);
        // The tool exits with 1 and names the line and the reason.
        EXPECT_EQ(r.code, 1) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("第 %1 行").arg(k.line)) && err.contains(k.says)) << err.toStdString();
        EXPECT_EQ(rows(), before);

        // The window's 输入: JSON, into the top level.
        ASSERT_EQ(DAO数据库::打开数据库(db, kPw), 0);
        ui.clear();
        // Two choices: JSON, then the top level as the target.
        ui.choiceAnswers = {0, 0};
        ui.fileAnswers = {file};
        const transfer::FileImportResult w = transfer::importAsked(DAO数据库::db(), {});
        DAO数据库::关闭数据库();
        EXPECT_FALSE(w.ok);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("第 %1 行").arg(k.line)) &&
                    ui.messages[0].text.contains(k.says))
            << ui.messages[0].text.toStdString();
        EXPECT_EQ(rows(), before);
    }
}
