// qjbtool lock / unlock / check / export on a sealed folder, run as their own processes.
#include "recording_ui.h"
#include "engine/dao_database.h"
#include "crypto/folder_lock.h"
#include "crypto/keyring.h"
#include "store/record_ops.h"
#include "crypto/seal.h"
#include "store/template_db.h"

#include "tool_run.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

ToolRun toolWithInput(const QStringList &args, const QString &password, const QByteArray &input)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QJB_DB_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QJBTOOL_PATH), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

class LockTool : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(store::createTemplate(db, pw));
        ASSERT_EQ(DAO数据库::打开数据库(db, pw), 0);
        vault = 新建文件夹记录(0, QStringLiteral("私密"));
        card = 新建文件记录(vault, QStringLiteral("秘密卡"), 2, QStringLiteral("不该出现TopSecret"));
        DAO数据库::关闭数据库();
    }
    void TearDown() override
    {
        DAO数据库::关闭数据库();
        store::Keyring::instance().clear();
    }
    ToolRun run(const char *cmd, const QByteArray &input)
    {
        return toolWithInput({QString::fromLatin1(cmd), db, QString::number(vault)}, pw, input);
    }
    // The stored value, read in this process without any key.
    QString stored(int id, const QString &column)
    {
        EXPECT_EQ(DAO数据库::打开数据库(db, pw), 0);
        store::Keyring::instance().clear();
        dao::Recordset rs =
            DAO数据库::db().OpenRecordset(QStringLiteral("select %1 from 晴笺簿 where ID=?").arg(column), {id});
        const QString v = rs.Fields(column).Value().toString();
        rs.Close();
        DAO数据库::关闭数据库();
        return v;
    }

    qjb::test::RecordingUi ui;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("通讯数据.TX5"));
    const QString pw = QStringLiteral("库密码");
    int vault = 0, card = 0;
};

TEST_F(LockTool, LockSealsUnlockOpensAndAWrongPasswordChangesNothing)
{
    ToolRun locked = run("lock", "芝麻\n");
    ASSERT_EQ(locked.code, 0) << locked.err.toStdString();
    EXPECT_TRUE(store::seal::isSealed(stored(card, QStringLiteral("内容"))));
    EXPECT_TRUE(store::seal::isLockRecord(stored(vault, QStringLiteral("内容"))));

    ToolRun check = toolWithInput({QStringLiteral("check"), db}, pw, {});
    EXPECT_EQ(check.code, 0) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains("sealed folders: ok"));

    ToolRun exported = toolWithInput({QStringLiteral("export"), db}, pw, {});
    EXPECT_FALSE(exported.out.contains("TopSecret"));
    ToolRun opened = toolWithInput(
        {QStringLiteral("export"), db, QStringLiteral("--folder-password"), QStringLiteral("%1=芝麻").arg(vault)}, pw,
        {});
    EXPECT_TRUE(opened.out.contains("不该出现TopSecret")) << opened.out.toStdString();

    struct Case {
        const char *cmd;
        QByteArray input;
        int code;
    } refused[] = {{"unlock", "芝\n", 1}, {"unlock", "\n", 1}, {"lock", "别的\n", 1}};
    for (const Case &c : refused) {
        EXPECT_EQ(run(c.cmd, c.input).code, c.code) << c.cmd << c.input.toStdString();
        EXPECT_TRUE(store::seal::isSealed(stored(card, QStringLiteral("内容"))));
    }

    ToolRun unlocked = run("unlock", " 芝麻 \r\n");
    ASSERT_EQ(unlocked.code, 0) << unlocked.err.toStdString();
    EXPECT_EQ(stored(card, QStringLiteral("内容")), QStringLiteral("不该出现TopSecret "));
    EXPECT_EQ(stored(card, QStringLiteral("名称")), QStringLiteral("秘密卡"));
}

// Folder passwords for export and search come from a descriptor, as lock and unlock read theirs,
// never from the command line that every user sees through ps; the old option says so.
TEST_F(LockTool, FolderPasswordsComeFromADescriptorNotTheCommandLine)
{
    ASSERT_EQ(run("lock", "芝麻\n").code, 0);
    const QByteArray given = QStringLiteral("%1=芝麻\n").arg(vault).toUtf8();
    const QByteArray cardLine = QByteArray::number(card) + '\n';
    const QString fd0 = QStringLiteral("0"), fdOpt = QStringLiteral("--password-fd");
    struct Case {
        const char *what;
        QStringList args;
        QByteArray input, shown;
    } cases[] = {
        {"tree", {QStringLiteral("export"), db, fdOpt, fd0}, given, "不该出现TopSecret"},
        {"json",
         {QStringLiteral("export"), db, QStringLiteral("--format"), QStringLiteral("json"), fdOpt, fd0},
         given,
         "不该出现TopSecret"},
        {"search", {QStringLiteral("search"), db, QStringLiteral("TopSecret"), fdOpt, fd0}, "\r\n" + given, cardLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = toolWithInput(c.args, pw, c.input);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.shown)) << r.out.toStdString();
        EXPECT_FALSE(r.err.contains("warning")) << r.err.toStdString();
        EXPECT_FALSE(toolWithInput(c.args, pw, {}).out.contains(c.shown)) << "nothing given, nothing opened";
    }

    // Queries on standard input, the passwords on descriptor 3.
    const QString passwords = dir.filePath(QStringLiteral("密码"));
    QFile f(passwords);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(given);
    f.close();
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QJB_DB_PASSWORD"), pw);
    sh.setProcessEnvironment(env);
    sh.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QStringLiteral("exec \"$0\" search \"$1\" - --password-fd 3 3<\"$2\""),
              QStringLiteral(QJBTOOL_PATH), db, passwords});
    sh.write("TopSecret\n");
    sh.closeWriteChannel();
    ASSERT_TRUE(sh.waitForFinished(60000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    EXPECT_EQ(sh.readAllStandardOutput(), cardLine + '\n');

    const ToolRun clash = toolWithInput({QStringLiteral("search"), db, QStringLiteral("-"), fdOpt, fd0}, pw, given);
    EXPECT_EQ(clash.code, 1);
    EXPECT_TRUE(clash.err.contains("standard input carries the queries")) << clash.err.toStdString();
    const ToolRun badLine = toolWithInput({QStringLiteral("export"), db, fdOpt, fd0}, pw, "芝麻\n");
    EXPECT_EQ(badLine.code, 1);
    EXPECT_TRUE(badLine.err.contains("line 1")) << badLine.err.toStdString();

    // The old option still opens, with a warning; --help warns of it.
    const ToolRun old = toolWithInput(
        {QStringLiteral("export"), db, QStringLiteral("--folder-password"), QString::fromUtf8(given).trimmed()}, pw,
        {});
    EXPECT_EQ(old.code, 0);
    EXPECT_TRUE(old.out.contains("不该出现TopSecret"));
    EXPECT_TRUE(old.err.contains("warning: --folder-password ID=PASSWORD") && old.err.contains("(ps)"))
        << old.err.toStdString();
    const ToolRun help = toolWithInput({QStringLiteral("--help")}, pw, {});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("--password-fd N")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("WARNING: --folder-password ID=PASSWORD")) << help.out.toStdString();
}

// A lock asking for more work than a try may cost is named as damaged wherever the tool reads
// it, and no password is tried on it.
TEST_F(LockTool, ADamagedLockIsNamedWithoutTryingAPassword)
{
    ASSERT_EQ(run("lock", "芝麻\n").code, 0);
    ASSERT_EQ(DAO数据库::打开数据库(db, pw), 0);
    {
        dao::Recordset rs =
            DAO数据库::db().OpenRecordset(QStringLiteral("select 内容 from 晴笺簿 where ID=?"), {vault});
        QStringList record = rs.Fields(QStringLiteral("内容")).Value().toString().split(u'$');
        rs.Close();
        record[2] = QStringLiteral("4"); // passes: one more than a try may ask
        DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set 内容=? where ID=?"), {record.join(u'$'), vault});
    }
    DAO数据库::关闭数据库();
    const QByteArray named = 文件夹锁损坏说明(vault, QStringLiteral("私密")).toUtf8();
    ASSERT_TRUE(named.contains("“私密”"));
    const QByteArray given = QStringLiteral("%1=芝麻\n").arg(vault).toUtf8();
    struct Case {
        const char *what;
        QStringList args;
        QByteArray input;
        int code; // an export goes on without the folder, as without its password
    } cases[] = {
        {"unlock", {QStringLiteral("unlock"), db, QString::number(vault)}, "芝麻\n", 1},
        {"search",
         {QStringLiteral("search"), db, QStringLiteral("x"), QStringLiteral("--password-fd"), QStringLiteral("0")},
         given,
         1},
        {"export",
         {QStringLiteral("export"), db, QStringLiteral("--format"), QStringLiteral("json"),
          QStringLiteral("--password-fd"), QStringLiteral("0")},
         given,
         0},
        {"check", {QStringLiteral("check"), db}, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = toolWithInput(c.args, pw, c.input);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE((r.out + r.err).contains(named)) << (r.out + r.err).toStdString();
    }
    EXPECT_TRUE(store::seal::isSealed(stored(card, QStringLiteral("内容"))));
}

TEST_F(LockTool, RefusedWhileTheDatabaseIsHeldOpen)
{
    ASSERT_EQ(DAO数据库::打开数据库(db, pw), 0);
    const ToolRun r = run("lock", "芝麻\n");
    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    DAO数据库::关闭数据库();
    EXPECT_EQ(stored(card, QStringLiteral("内容")), QStringLiteral("不该出现TopSecret "));
}

TEST_F(LockTool, CheckFindsPlainTextAndMalformedCiphertextUnderASealedFolder)
{
    ASSERT_EQ(run("lock", "芝麻\n").code, 0);
    ASSERT_EQ(DAO数据库::打开数据库(db, pw), 0);
    const int plain = 新建文件记录(0, QStringLiteral("明文"), 2, QStringLiteral("x"));
    DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set 目录ID=? where ID=?"), {vault, plain});
    DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set 内容=? where ID=?"),
                            {QStringLiteral("\x01qjbs1$%1$@@").arg(vault), card});
    DAO数据库::关闭数据库();
    const ToolRun r = toolWithInput({QStringLiteral("check"), db}, pw, {});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("sealed folders: 3 problems")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("ID %1 内容: 密文格式不对").arg(card).toUtf8())) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("ID %1 名称: 加密文件夹下有未加密的内容").arg(plain).toUtf8()));
}

} // namespace
