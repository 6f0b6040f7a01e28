#include "core_app_env.h"
#include "http_server.h"
#include "online/signature.h"
#include "online/update_logic.h"
#include "platform/ini.h"
#include "recording_ui.h"
#include "test_keys.h"
#include "updater/updater_core.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qjb::updater;
using qjb::test::HttpServer;
using qjb::test::RecordingUi;
using qjb::test::TestKey;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Updater : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program = base.path() + QStringLiteral("/晴笺簿");
        writeFile(program + QStringLiteral("/program"), "v1");
        writeFile(program + QStringLiteral("/通讯数据.TX5"), "the user's data");
        writeFile(program + QStringLiteral("/晴笺簿.ini"), "[在线]\r\n网址=x\r\n");
        // The package: the program folder's new content at its top level.
        const QString content = base.path() + QStringLiteral("/content");
        writeFile(content + QStringLiteral("/program"), "v2");
        writeFile(content + QStringLiteral("/lib/part"), "new part");
        package = base.path() + QStringLiteral("/pkg.tar.gz");
        ASSERT_EQ(QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-czf"), package, QStringLiteral("-C"), content,
                                                            QStringLiteral(".")}),
                  0);
        server.serve("/update/34.ini", HttpServer::response("[软件34]\r\n版本=5.0.388\r\n包=pkg.tar.gz\r\n"));
        server.serve("/update/pkg.tar.gz", HttpServer::response(readFile(package)));
    }
    Config config() const { return {program + u'/', server.root(), key.publicKey()}; }
    QStringList siblings() const
    {
        return QDir(base.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir base;
    QString program, package;
    HttpServer server;
    TestKey key;
    RecordingUi ui;
};

const Arguments kUpdate{false, 34, QStringLiteral("5.0.387"), 1, true};
const Arguments kCheck{true, 34, QStringLiteral("5.0.387"), 1, true};

} // namespace

TEST(UpdaterArguments, BothFormsAndNothingElse)
{
    auto a = parseArguments({QStringLiteral("检测,34,5.0.387,1234,1")});
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->check);
    EXPECT_EQ(a->program, 34);
    EXPECT_EQ(a->version, QStringLiteral("5.0.387"));
    EXPECT_EQ(a->handle, 1234);
    EXPECT_TRUE(a->flag);
    a = parseArguments({QStringLiteral("34,5.0.387,1234,0")});
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->check);
    EXPECT_FALSE(a->flag);
    for (const char *bad : {"", "34,5.0.387,1234", "34,5.0,1,1", "x,5.0.387,1,1", "34,5.0.387,1,2", "检测,34;rm,5.0.387,1,1",
                            "34,5.0.387,1,1,extra"})
        EXPECT_FALSE(parseArguments({QString::fromUtf8(bad)})) << bad;
    EXPECT_FALSE(parseArguments({QStringLiteral("34,5.0.387,1,1"), QStringLiteral("more")}));
}

TEST_F(Updater, InstallsACorrectlySignedPackageAndKeepsTheData)
{
    server.serve("/update/pkg.tar.gz.sig", HttpServer::response(key.sign(readFile(package))));
    EXPECT_EQ(runUpdate(kUpdate, config()), 0);
    EXPECT_EQ(readFile(program + QStringLiteral("/program")), QByteArray("v2"));
    EXPECT_EQ(readFile(program + QStringLiteral("/lib/part")), QByteArray("new part"));
    EXPECT_EQ(readFile(program + QStringLiteral("/通讯数据.TX5")), QByteArray("the user's data"));
    EXPECT_EQ(qjb::readIniValue(program + QStringLiteral("/更新数据.ini"), QStringLiteral("软件34"), QStringLiteral("版本")),
              QStringLiteral("5.0.388"));
    EXPECT_EQ(siblings(), (QStringList{QStringLiteral("content"), QStringLiteral("晴笺簿")}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("更新完成"))) << ui.messages[0].text.toStdString();
}

TEST_F(Updater, RefusesEveryPackageThatDoesNotVerify)
{
    TestKey other;
    struct Case {
        const char *name;
        QByteArray signature; // empty: the site has none
        qjb::online::SignatureCheck why;
    };
    const Case cases[] = {
        {"bad signature", key.sign("another package"), qjb::online::SignatureCheck::Bad},
        {"no signature", {}, qjb::online::SignatureCheck::NoSignature},
        {"other key", other.sign(readFile(package)), qjb::online::SignatureCheck::Bad},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.handlers.remove("/update/pkg.tar.gz.sig");
        if (!c.signature.isEmpty())
            server.serve("/update/pkg.tar.gz.sig", HttpServer::response(c.signature));
        ui.clear();
        EXPECT_EQ(runUpdate(kUpdate, config()), 1);
        EXPECT_EQ(readFile(program + QStringLiteral("/program")), QByteArray("v1"));
        EXPECT_FALSE(QFile::exists(program + QStringLiteral("/lib/part")));
        EXPECT_EQ(siblings(), (QStringList{QStringLiteral("content"), QStringLiteral("晴笺簿")}));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].text.startsWith(qjb::online::signatureProblem(c.why)))
            << ui.messages[0].text.toStdString();
    }
    // No key built in: refused before anything is downloaded.
    ui.clear();
    const int before = server.targets.size();
    Config keyless = config();
    keyless.publicKey.clear();
    EXPECT_EQ(runUpdate(kUpdate, keyless), 1);
    EXPECT_EQ(server.targets.size(), before);
    ASSERT_EQ(ui.messages.size(), 1u);
}

TEST_F(Updater, CheckingRecordsTheVersionQuietly)
{
    writeFile(program + QStringLiteral("/更新数据.ini"), "[软件7]\r\n版本=1.2.3\r\n[软件34]\r\n版本=5.0.1\r\n");
    EXPECT_EQ(runCheck(kCheck, config()), 0);
    const QString ini = program + QStringLiteral("/更新数据.ini");
    EXPECT_EQ(qjb::readIniValue(ini, QStringLiteral("软件34"), QStringLiteral("版本")), QStringLiteral("5.0.388"));
    EXPECT_EQ(qjb::readIniValue(ini, QStringLiteral("软件7"), QStringLiteral("版本")), QStringLiteral("1.2.3"));
    EXPECT_TRUE(ui.messages.empty());

    // A version file that is no version leaves the record alone; no site means no request at all.
    server.serve("/update/34.ini", HttpServer::response("[软件34]\r\n版本=5.1\r\n"));
    EXPECT_EQ(runCheck(kCheck, config()), 1);
    EXPECT_EQ(qjb::readIniValue(ini, QStringLiteral("软件34"), QStringLiteral("版本")), QStringLiteral("5.0.388"));
    const int before = server.targets.size();
    Config noSite = config();
    noSite.siteRoot.clear();
    EXPECT_EQ(runCheck(kCheck, noSite), 0);
    EXPECT_EQ(server.targets.size(), before);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(UpdaterProgram, ChecksWithoutASiteAndExitsAtOnce)
{
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QJB_APPDIR"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QJB_UPDATER_BINARY), {QStringLiteral("检测,34,5.0.387,1,1")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    p.start(QStringLiteral(QJB_UPDATER_BINARY), {QStringLiteral("nonsense")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(QFileInfo(QStringLiteral(QJB_UPDATER_BINARY)).fileName() == qjb::online::kUpdaterFile);
}

TEST_F(Updater, CheckingFetchesANewerUpdaterOnlyWhenSigned)
{
    const QByteArray copy = "updater build 5.0.400";
    TestKey other;
    struct Case {
        const char *name;
        QByteArray version;
        QByteArray signature; // empty: none on the site
        bool stored;
    };
    const Case cases[] = {
        {"signed and newer", "5.0.400", key.sign(copy), true},
        {"not newer", "5.0.387", key.sign(copy), false},
        {"bad signature", "5.0.400", key.sign("other build"), false},
        {"other key", "5.0.400", other.sign(copy), false},
        {"no signature", "5.0.400", {}, false},
    };
    const QString stored = program + u'/' + qjb::online::kUpdaterCopyFile;
    const QString storedSig = program + u'/' + qjb::online::kUpdaterCopySignature;
    server.serve("/update/upd.bin", HttpServer::response(copy));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(stored);
        QFile::remove(storedSig);
        server.serve("/update/34.ini", HttpServer::response("[软件34]\r\n版本=5.0.388\r\n更新程序=upd.bin\r\n更新程序版本=" +
                                                            c.version + "\r\n"));
        server.handlers.remove("/update/upd.bin.sig");
        if (!c.signature.isEmpty())
            server.serve("/update/upd.bin.sig", HttpServer::response(c.signature));
        EXPECT_EQ(runCheck(kCheck, config()), 0);
        EXPECT_EQ(readFile(stored), c.stored ? copy : QByteArray());
        EXPECT_EQ(QFile::exists(storedSig), c.stored);
        EXPECT_EQ(QDir(program).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
        if (c.stored) {
            EXPECT_TRUE(qjb::online::installUpdaterCopy(program + u'/', key.publicKey()));
        }
    }
    EXPECT_TRUE(ui.messages.empty());
}
