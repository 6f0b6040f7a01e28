// qjbtool lock / unlock / check / export on a sealed folder, run as their own processes.
#include "recording_ui.h"
#include "engine/dao_database.h"
#include "crypto/keyring.h"
#include "store/record_ops.h"
#include "crypto/seal.h"
#include "store/template_db.h"

#include "tool_run.h"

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
