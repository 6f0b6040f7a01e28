#include "store/dao_database.h"
#include "store/folder_lock.h"
#include "store/record_ops.h"
#include "recording_ui.h"
#include "store/template_db.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ToolRun {
    int code;
    QByteArray out, err;
};

ToolRun tool(const QStringList &args, const QString &password)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QJB_DB_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QJBTOOL_PATH), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

TEST(Tool, ExportWithholdsLockedFoldersUnlessTheirPasswordIsGiven)
{
    qjb::test::RecordingUi ui;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("通讯数据.TX5"));
    const QString pw = QStringLiteral("库密码");
    ASSERT_TRUE(store::createTemplate(db, pw));
    ASSERT_EQ(DAO数据库::打开数据库(db, pw), 0);
    int open = 新建文件夹记录(0, QStringLiteral("公开"));
    新建文件记录(open, QStringLiteral("张三"), 3, QStringLiteral("电话:123"));
    int locked = 新建文件夹记录(0, QStringLiteral("私密"));
    更新文件(locked, QString(), 1, 文件夹密码散列(QStringLiteral("芝麻")));
    新建文件记录(locked, QStringLiteral("秘密卡"), 2, QStringLiteral("不该出现"));
    写设置(QStringLiteral("主页"), QStringLiteral("2"));
    DAO数据库::关闭数据库();

    ToolRun r = tool({QStringLiteral("export"), db}, pw);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QJsonObject root = QJsonDocument::fromJson(r.out).object();
    QJsonArray top = root[QStringLiteral("entries")].toArray();
    ASSERT_EQ(top.size(), 2);
    EXPECT_FALSE(r.out.contains("不该出现"));
    EXPECT_FALSE(r.out.contains("pbkdf2")) << "the lock itself is not exported";
    bool sawCard = false;
    for (const QJsonValue &v : top) {
        QJsonObject o = v.toObject();
        if (o[QStringLiteral("名称")] == QStringLiteral("公开")) {
            QJsonObject card = o[QStringLiteral("entries")].toArray().at(0).toObject();
            EXPECT_EQ(card[QStringLiteral("内容")].toString(), QStringLiteral("电话:123 "));
            EXPECT_EQ(card[QStringLiteral("图标")].toInt(), 3);
            sawCard = true;
        } else {
            EXPECT_TRUE(o[QStringLiteral("locked")].toBool());
            EXPECT_TRUE(o[QStringLiteral("entries_withheld")].toBool());
        }
    }
    EXPECT_TRUE(sawCard);
    EXPECT_EQ(root[QStringLiteral("设置")].toObject()[QStringLiteral("主页")].toString(), QStringLiteral("2"));
    EXPECT_EQ(root[QStringLiteral("项")].toArray().size(), 17);

    ToolRun opened = tool({QStringLiteral("export"), db, QStringLiteral("--folder-password"),
                       QStringLiteral("%1=芝麻").arg(locked)},
                      pw);
    ASSERT_EQ(opened.code, 0);
    EXPECT_TRUE(opened.out.contains("不该出现"));

    ToolRun wrong = tool({QStringLiteral("export"), db}, QStringLiteral("别的"));
    EXPECT_NE(wrong.code, 0);
}

TEST(Tool, CheckReportsTheStateAndFailsOnDamage)
{
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("a.TX5"));
    ASSERT_TRUE(store::createTemplate(db, QStringLiteral("p")));
    ToolRun ok = tool({QStringLiteral("check"), db}, QStringLiteral("p"));
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.contains("integrity: ok"));
    EXPECT_TRUE(ok.out.contains("rows in 项: 17"));
    EXPECT_TRUE(ok.out.contains("head while open: disguised"));

    // Damage the page headers of the tables: the check must not call it good.
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    for (qint64 page = 1; page * 4096 < f.size(); ++page) {
        f.seek(page * 4096);
        f.write(QByteArray(12, '\xAB'));
    }
    f.close();
    ToolRun bad = tool({QStringLiteral("check"), db}, QStringLiteral("p"));
    EXPECT_NE(bad.code, 0);
}
