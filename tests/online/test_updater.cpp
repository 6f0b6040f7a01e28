/*
 * Exercises the updater that downloads, verifies and installs a program package, and its checking
 * mode that records the latest version and fetches a newer updater copy. The Updater fixture
 * builds a program folder with one installed file, the user's database and settings and an install
 * list. It packs a newer content folder with tar and serves it, with the update INI, from a local
 * HTTP server; each test decides whether and how the signature is served. runUpdate and runCheck
 * take parsed Arguments and a Config, and the tests read the folders back afterwards. Later tests
 * cover the install list, user file names, the folder swap, tree removal and runs of the real
 * updater binary.
 */
#include "core_app_env.h"
#include "http_server.h"
#include "online/signature.h"
#include "online/update_logic.h"
#include "online/web_page.h"
#include "platform/ini.h"
#include "recording_ui.h"
#include "test_keys.h"
#include "updater/updater_core.h"
#include "updater/install_list.h"
#include "updater/updater_install.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace qjb::updater;
using qjb::test::HttpServer;
using qjb::test::RecordingUi;
using qjb::test::TestKey;

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    // Parent folders are made first because files are written at nested paths such as lib/part.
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

// The list of the files packages installed, in the program folder.
const QString kManifest = QStringLiteral("安装清单.txt");

class Updater : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The program folder lies inside base, so siblings() can see anything an update leaves
        // beside it.
        program = base.path() + QStringLiteral("/晴笺簿");
        writeFile(program + QStringLiteral("/program"), "v1");
        writeFile(program + QStringLiteral("/通讯数据.TX5"), "the user's data");
        writeFile(program + QStringLiteral("/晴笺簿.ini"), "[在线]\r\n网址=x\r\n");
        // An earlier package installed the program.
        writeFile(program + u'/' + kManifest, "# 晴笺簿安装清单 1\nprogram\n");
        // The package: the program folder's new content at its top level.
        const QString content = base.path() + QStringLiteral("/content");
        writeFile(content + QStringLiteral("/program"), "v2");
        writeFile(content + QStringLiteral("/lib/part"), "new part");
        package = base.path() + QStringLiteral("/pkg.tar.gz");
        // tar packs the folder's contents at the archive's top level, so the package root stands
        // for the program folder.
        ASSERT_EQ(QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-czf"), package, QStringLiteral("-C"), content,
                                                            QStringLiteral(".")}),
                  0);
        // The update INI names the newer version and the package file. The signature would be
        // fetched at the package name plus .sig, which SetUp leaves unserved.
        server.serve("/update/34.ini", HttpServer::response("[软件34]\r\n版本=5.0.388\r\n包=pkg.tar.gz\r\n"));
        server.serve("/update/pkg.tar.gz", HttpServer::response(readFile(package)));
    }
    // The program folder serves as both program and data folder, so the version record is written
    // inside it.
    Config config() const { return {program + u'/', program + u'/', server.root(), key.publicKey(), 0}; }
    // Every folder and link beside the program folder, hidden ones included.
    QStringList siblings() const
    {
        // Before any update the siblings are only content and the program folder, so any other
        // entry after a run was left behind by the run.
        return QDir(base.path()).entryList(QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    // A signed package from a content folder that fill() writes.
    void servePackage(const std::function<void(const QString &)> &fill)
    {
        const QString content = base.path() + QStringLiteral("/content");
        // The content folder is emptied first, so no file from the SetUp package carries into this
        // one.
        QDir(content).removeRecursively();
        QDir().mkpath(content);
        fill(content);
        QFile::remove(package);
        ASSERT_EQ(QProcess::execute(QStringLiteral("tar"), {QStringLiteral("-czf"), package, QStringLiteral("-C"),
                                                            content, QStringLiteral(".")}),
                  0);
        server.serve("/update/pkg.tar.gz", HttpServer::response(readFile(package)));
        // The signature is made over the exact archive bytes being served, so it verifies.
        server.serve("/update/pkg.tar.gz.sig", HttpServer::response(key.sign(readFile(package))));
    }

    QTemporaryDir base;
    QString program, package;
    HttpServer server;
    TestKey key;
    RecordingUi ui;
};

// The fields are check, program number, version, handle and flag, in the order of the argument
// text. kUpdate installs and kCheck only checks.
const Arguments kUpdate{false, 34, QStringLiteral("5.0.387"), 1, true};
const Arguments kCheck{true, 34, QStringLiteral("5.0.387"), 1, true};

} // namespace

TEST(UpdaterArguments, BothFormsAndNothingElse)
{
    // The checking form has five comma fields led by the checking word; the updating form has the
    // other four.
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
    // Rejected: an empty text, three fields, a two-part version, a non-numeric program, a flag
    // other than 0 or 1, a field with extra characters, and a fifth field in updating form.
    for (const char *bad : {"", "34,5.0.387,1234", "34,5.0,1,1", "x,5.0.387,1,1", "34,5.0.387,1,2", "检测,34;rm,5.0.387,1,1",
                            "34,5.0.387,1,1,extra"})
        EXPECT_FALSE(parseArguments({QString::fromUtf8(bad)})) << bad;
    // More than one command-line argument is refused even when the first is valid.
    EXPECT_FALSE(parseArguments({QStringLiteral("34,5.0.387,1,1"), QStringLiteral("more")}));
}

TEST_F(Updater, InstallsACorrectlySignedPackageAndKeepsTheData)
{
    // The signature covers the SetUp package, so the install goes ahead.
    server.serve("/update/pkg.tar.gz.sig", HttpServer::response(key.sign(readFile(package))));
    EXPECT_EQ(runUpdate(kUpdate, config()), 0);
    EXPECT_EQ(readFile(program + QStringLiteral("/program")), QByteArray("v2"));
    EXPECT_EQ(readFile(program + QStringLiteral("/lib/part")), QByteArray("new part"));
    EXPECT_EQ(readFile(program + QStringLiteral("/通讯数据.TX5")), QByteArray("the user's data"));
    // The version from the site's INI is recorded in the program folder's update record.
    EXPECT_EQ(qjb::readIniValue(program + QStringLiteral("/更新数据.ini"), QStringLiteral("软件34"), QStringLiteral("版本")),
              QStringLiteral("5.0.388"));
    // No work or backup folder remains beside the program folder.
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
    // A signature over other bytes and one from another key are both Bad; no signature on the site
    // is NoSignature.
    const Case cases[] = {
        {"bad signature", key.sign("another package"), qjb::online::SignatureCheck::Bad},
        {"no signature", {}, qjb::online::SignatureCheck::NoSignature},
        {"other key", other.sign(readFile(package)), qjb::online::SignatureCheck::Bad},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The handler is dropped so nothing from the previous case is served at the signature
        // path.
        server.handlers.remove("/update/pkg.tar.gz.sig");
        if (!c.signature.isEmpty())
            server.serve("/update/pkg.tar.gz.sig", HttpServer::response(c.signature));
        ui.clear();
        // Each refusal returns 1 and leaves the program folder as SetUp made it, with one box
        // whose text begins with the reason.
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
    // The request count is taken before and compared after, so any download attempt would show.
    keyless.publicKey.clear();
    EXPECT_EQ(runUpdate(kUpdate, keyless), 1);
    EXPECT_EQ(server.targets.size(), before);
    ASSERT_EQ(ui.messages.size(), 1u);
}

TEST_F(Updater, CheckingRecordsTheVersionQuietly)
{
    // The record also holds another program's section, and only section 软件34 may change.
    writeFile(program + QStringLiteral("/更新数据.ini"), "[软件7]\r\n版本=1.2.3\r\n[软件34]\r\n版本=5.0.1\r\n");
    EXPECT_EQ(runCheck(kCheck, config()), 0);
    const QString ini = program + QStringLiteral("/更新数据.ini");
    EXPECT_EQ(qjb::readIniValue(ini, QStringLiteral("软件34"), QStringLiteral("版本")), QStringLiteral("5.0.388"));
    EXPECT_EQ(qjb::readIniValue(ini, QStringLiteral("软件7"), QStringLiteral("版本")), QStringLiteral("1.2.3"));
    // Checking shows no box at all.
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
    // The offscreen platform lets the binary run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QJB_UPDATER_BINARY), {QStringLiteral("检测,34,5.0.387,1,1")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    // A check with no site writes nothing into the data folder.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    p.start(QStringLiteral(QJB_UPDATER_BINARY), {QStringLiteral("nonsense")});
    ASSERT_TRUE(p.waitForFinished(10000));
    // An argument that does not parse gives exit code 2, distinct from 0 and 1.
    EXPECT_EQ(p.exitCode(), 2);
    // The built binary carries the name the start-up check expects for the updater.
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
    // The copy is stored only when its version is above the running 5.0.387 and its signature
    // verifies with the key. An equal version, a wrong signature, another key or no signature
    // stores nothing.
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
        // Besides the program version, the update INI names an updater file and that updater's
        // version.
        server.serve("/update/34.ini", HttpServer::response("[软件34]\r\n版本=5.0.388\r\n更新程序=upd.bin\r\n更新程序版本=" +
                                                            c.version + "\r\n"));
        server.handlers.remove("/update/upd.bin.sig");
        if (!c.signature.isEmpty())
            server.serve("/update/upd.bin.sig", HttpServer::response(c.signature));
        // Checking returns 0 even when it turns the updater copy down.
        EXPECT_EQ(runCheck(kCheck, config()), 0);
        EXPECT_EQ(readFile(stored), c.stored ? copy : QByteArray());
        EXPECT_EQ(QFile::exists(storedSig), c.stored);
        // No download is left behind as a .part file, whether or not the copy was kept.
        EXPECT_EQ(QDir(program).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());
        if (c.stored) {
            // A stored copy with its signature passes the same check the start-up code makes
            // before installing it.
            EXPECT_TRUE(qjb::online::installUpdaterCopy(program + u'/', key.publicKey()));
        }
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Updater, ThePackageNeverBringsTheUsersFiles)
{
    // A backup folder of the user's own exists in the program folder before the update.
    writeFile(program + QStringLiteral("/备份/旧.TX5"), "old backup");
    const QString victim = base.path() + QStringLiteral("/victim");
    writeFile(victim + QStringLiteral("/file"), "not the user's");
    struct Case {
        const char *name;
        std::function<void(const QString &)> userNames; // writes package entries named as the user's files
    };
    // The first case ships real files under the user's names; the second ships links to outside
    // paths under the same names.
    const Case cases[] = {
        {"files",
         [](const QString &c) {
             writeFile(c + QStringLiteral("/通讯数据.TX5"), "the package's database");
             writeFile(c + QStringLiteral("/晴笺簿.ini"), "[在线]\r\n网址=http://elsewhere/\r\n");
             writeFile(c + QStringLiteral("/更新数据.ini"), "[软件34]\r\n版本=9.9.9\r\n");
             writeFile(c + QStringLiteral("/通讯数据.TX4"), "a container");
             writeFile(c + QStringLiteral("/通讯数据.TX4bak"), "a container");
             writeFile(c + QStringLiteral("/通讯数据@@@@.TX5"), "half a compaction");
             writeFile(c + QStringLiteral("/备份/旧.TX5"), "the package's backup");
         }},
        {"links",
         [&](const QString &c) {
             // An install that followed these links would write into the outside folder, which the
             // end of the test checks is untouched.
             QFile::link(victim + QStringLiteral("/file"), c + QStringLiteral("/通讯数据.TX5"));
             QFile::link(victim + QStringLiteral("/file"), c + QStringLiteral("/晴笺簿.ini"));
             QFile::link(victim, c + QStringLiteral("/备份"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(program + QStringLiteral("/program"), "v1");
        servePackage([&](const QString &content) {
            writeFile(content + QStringLiteral("/program"), "v2");
            c.userNames(content);
        });
        ui.clear();
        // The update still succeeds, and the program file is taken from the package.
        EXPECT_EQ(runUpdate(kUpdate, config()), 0);
        EXPECT_EQ(readFile(program + QStringLiteral("/program")), QByteArray("v2"));
        const QString database = program + QStringLiteral("/通讯数据.TX5");
        EXPECT_FALSE(QFileInfo(database).isSymLink());
        // The database, settings and backup stay the user's own files, not links.
        EXPECT_EQ(readFile(database), QByteArray("the user's data"));
        EXPECT_FALSE(QFileInfo(program + QStringLiteral("/晴笺簿.ini")).isSymLink());
        EXPECT_EQ(readFile(program + QStringLiteral("/晴笺簿.ini")), QByteArray("[在线]\r\n网址=x\r\n"));
        EXPECT_FALSE(QFileInfo(program + QStringLiteral("/备份")).isSymLink());
        EXPECT_EQ(readFile(program + QStringLiteral("/备份/旧.TX5")), QByteArray("old backup"));
        // The record holds the site's 5.0.388, not the package's 9.9.9.
        EXPECT_EQ(qjb::readIniValue(program + QStringLiteral("/更新数据.ini"), QStringLiteral("软件34"),
                                    QStringLiteral("版本")),
                  QStringLiteral("5.0.388"));
        // User-owned names the user did not have are not created from the package either.
        for (const char *absent : {"通讯数据.TX4", "通讯数据.TX4bak", "通讯数据@@@@.TX5"})
            EXPECT_FALSE(QFileInfo(program + u'/' + QString::fromUtf8(absent)).exists()) << absent;
        ASSERT_EQ(ui.messages.size(), 1u);
        // The user is told which files of the package were left out.
        EXPECT_TRUE(ui.messages[0].text.contains(QStringLiteral("《通讯数据.TX5》")))
            << ui.messages[0].text.toStdString();
    }
    // The outside file is unchanged after both cases.
    EXPECT_EQ(readFile(victim + QStringLiteral("/file")), QByteArray("not the user's"));
}

// Only what an earlier package installed is replaced: a file of the user's at a name the package
// also brings stays, at the top or in a folder the package shares; the lock file and a list of
// the package's own never come in. The list the update leaves keeps it so the next time.
TEST_F(Updater, APackageReplacesOnlyWhatAPackageInstalled)
{
    // Two user files sit at names the package also brings: one at the top, one inside lib, which
    // the package shares.
    writeFile(program + QStringLiteral("/我的笔记.txt"), "the user's notes");
    writeFile(program + QStringLiteral("/lib/mine.txt"), "the user's own");
    servePackage([](const QString &c) {
        writeFile(c + QStringLiteral("/program"), "v2");
        writeFile(c + QStringLiteral("/lib/part"), "new part");
        writeFile(c + QStringLiteral("/lib/mine.txt"), "the package's");
        writeFile(c + QStringLiteral("/我的笔记.txt"), "the package's notes");
        // The package's own lock file and install list are never installed.
        writeFile(c + QStringLiteral("/晴笺簿.lock"), "4242\nplanted\n");
        // This list claims the user's files; reading it would let them be replaced.
        writeFile(c + u'/' + kManifest, "# 晴笺簿安装清单 1\n我的笔记.txt\nlib/mine.txt\n");
        writeFile(c + QStringLiteral("/新文件.txt"), "new in this version");
        // A newline in a name would add a line to the install list, so this entry is refused and
        // counted.
        writeFile(c + QStringLiteral("/lib/a\nqjbtool"), "a name that would add a line to the list");
    });
    // The second run works from the list the first run left behind: the user's files must still be
    // kept, and 新文件.txt, now listed, is replaced.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        writeFile(program + QStringLiteral("/program"), "v1");
        if (run == 2) // installed by the first package, so the second replaces it
            writeFile(program + QStringLiteral("/新文件.txt"), "older");
        ui.clear();
        ASSERT_EQ(runUpdate(kUpdate, config()), 0);
        EXPECT_EQ(readFile(program + QStringLiteral("/program")), QByteArray("v2"));
        EXPECT_EQ(readFile(program + QStringLiteral("/lib/part")), QByteArray("new part"));
        EXPECT_EQ(readFile(program + QStringLiteral("/我的笔记.txt")), QByteArray("the user's notes"));
        EXPECT_EQ(readFile(program + QStringLiteral("/lib/mine.txt")), QByteArray("the user's own"));
        EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("/晴笺簿.lock")));
        EXPECT_EQ(readFile(program + QStringLiteral("/新文件.txt")), QByteArray("new in this version"));
        ASSERT_EQ(ui.messages.size(), 1u);
        const QString told = ui.messages[0].text;
        // The box names every skipped file and counts the refused name.
        for (const char *name : {"《我的笔记.txt》", "《lib/mine.txt》", "《晴笺簿.lock》", "1 个名字不合规矩"})
            EXPECT_TRUE(told.contains(QString::fromUtf8(name))) << name << told.toStdString();
        // Nothing was created inside lib from the name with the newline.
        EXPECT_EQ(QDir(program + QStringLiteral("/lib")).entryList(QDir::Files),
                  (QStringList{QStringLiteral("mine.txt"), QStringLiteral("part")}));
    }
}

// A program folder without the list, from before it was kept: the files this version installs
// are the program's, everything else is the user's.
TEST_F(Updater, WithoutTheListOnlyTheProgramsOwnFilesAreReplaced)
{
    // With no list, the seeded names stand in for it.
    QFile::remove(program + u'/' + kManifest);
    writeFile(program + QStringLiteral("/qjbtool"), "tool v1");
    writeFile(program + QStringLiteral("/我的笔记.txt"), "the user's notes");
    servePackage([](const QString &c) {
        writeFile(c + QStringLiteral("/program"), "v2");
        writeFile(c + QStringLiteral("/qjbtool"), "tool v2");
        writeFile(c + QStringLiteral("/我的笔记.txt"), "the package's notes");
    });
    ASSERT_EQ(runUpdate(kUpdate, config()), 0);
    EXPECT_EQ(readFile(program + QStringLiteral("/qjbtool")), QByteArray("tool v2"));
    EXPECT_EQ(readFile(program + QStringLiteral("/我的笔记.txt")), QByteArray("the user's notes"));
    // program stays at v1, so it is not among the seeded names, while qjbtool is.
    EXPECT_EQ(readFile(program + QStringLiteral("/program")), QByteArray("v1"));
}

// The list counts only when it is a well-formed file of its own; its lines name clean relative
// paths. The build starts the program folder with the list a folder without one stands for.
TEST(UpdaterInstallList, ReadOnlyFromAWellFormedFileOfItsOwn)
{
    QTemporaryDir base;
    const QString folder = base.path() + QStringLiteral("/prog");
    const QString list = folder + u'/' + kManifest;
    const QStringList seed = seedList();
    const QSet<QString> seeded(seed.begin(), seed.end());
    // Comment and blank lines are skipped. Entries with .., a leading slash, a double slash or a
    // ./ part are dropped, leaving program and lib/part.
    const QByteArray good = "# 晴笺簿安装清单 1\nprogram\n# a note\n\nlib/part\n../outside\n/etc/passwd\nlib//x\n./y\n";
    struct Case {
        const char *name;
        std::function<void()> make;
        QSet<QString> expected;
    } cases[] = {
        {"none", [] {}, seeded},
        {"well formed", [&] { writeFile(list, good); }, {QStringLiteral("program"), QStringLiteral("lib/part")}},
        {"header only", [&] { writeFile(list, "# 晴笺簿安装清单 1\n"); }, {}},
        {"no header", [&] { writeFile(list, "我的笔记.txt\n"); }, seeded},
        {"a link to a list elsewhere",
         [&] {
             writeFile(base.path() + QStringLiteral("/elsewhere"), "# 晴笺簿安装清单 1\n我的笔记.txt\n");
             QFile::link(base.path() + QStringLiteral("/elsewhere"), list);
         },
         seeded},
    };
    // A missing list, one without the header line, or a link to a list elsewhere falls back to the
    // seed. A header alone means an empty list.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        c.make();
        EXPECT_EQ(installedList(folder), c.expected);
    }
    EXPECT_EQ(readFile(QStringLiteral(QJB_BUILD_INSTALL_LIST)), listText(seedList()));
}

TEST(UpdaterUserFiles, NamesTheUserOwns)
{
    // These include the database in any letter case, its journal, compaction and backup variants,
    // INI files of any name, the backup folder, an executable with its .sig, the lock file and the
    // install list.
    for (const char *name : {"通讯数据.TX5", "通讯数据.tx5", "通讯数据@@@@.TX5", "通讯数据.TX5-journal", "通讯数据.TX4",
                             "通讯数据.TX4bak", "通讯数据.TX4bak3", "旧.TX4", "别的.TX5", "晴笺簿.ini", "更新数据.ini",
                             "x.INI", "备份", "更新_璇舸_软件升级.exe", "更新_璇舸_软件升级.exe.sig", "晴笺簿.lock",
                             "安装清单.txt"})
        EXPECT_TRUE(isUserFile(QString::fromUtf8(name))) << name;
    // Other program files stay replaceable, including a .TX5 of another name and a name that only
    // starts like the backup folder.
    for (const char *name :
         {"原始数据.TX5", "拼音表", "qingjianbu", "璇舸软件_在线自动更新.exe", "lib", "ini", "备份说明.txt"})
        EXPECT_FALSE(isUserFile(QString::fromUtf8(name))) << name;
}

TEST_F(Updater, PlantedLinksAtOldFixedNamesAreLeftAlone)
{
    const QString victim = base.path() + QStringLiteral("/victim");
    writeFile(victim + QStringLiteral("/keep"), "precious");
    // Links at these fixed names beside the program folder point at an outside folder before any
    // run.
    const QStringList planted{QStringLiteral("晴笺簿.download"), QStringLiteral("晴笺簿.new"),
                              QStringLiteral("晴笺簿.old")};
    for (const QString &name : planted)
        ASSERT_TRUE(QFile::link(victim, base.path() + u'/' + name));
    // Whatever lay beside the program folder before the runs must still be there after them, links
    // included.
    const QStringList before = siblings();
    struct Case {
        const char *name;
        QByteArray signature;
        int result;
        QByteArray program;
    };
    const Case cases[] = {
        {"refused", key.sign("another package"), 1, "v1"},
        {"installed", key.sign(readFile(package)), 0, "v2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.serve("/update/pkg.tar.gz.sig", HttpServer::response(c.signature));
        // A refused update and a completed one must both leave the links and the outside folder
        // untouched.
        EXPECT_EQ(runUpdate(kUpdate, config()), c.result);
        EXPECT_EQ(readFile(program + QStringLiteral("/program")), c.program);
        EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("keep")});
        EXPECT_EQ(readFile(victim + QStringLiteral("/keep")), QByteArray("precious"));
        for (const QString &name : planted)
            EXPECT_EQ(QFileInfo(base.path() + u'/' + name).symLinkTarget(), victim) << name.toStdString();
        EXPECT_EQ(siblings(), before);
    }
}

TEST_F(Updater, CheckingWritesNothingThroughAPlantedLink)
{
    const QString victim = base.path() + QStringLiteral("/victim.txt");
    writeFile(victim, "precious");
    // A link sits where the downloaded copy's .part file would go.
    const QString part = program + u'/' + qjb::online::kUpdaterCopyFile + QStringLiteral(".part");
    ASSERT_TRUE(QFile::link(victim, part));
    const QByteArray copy = "updater build 5.0.400";
    server.serve("/update/34.ini",
                 HttpServer::response("[软件34]\r\n版本=5.0.388\r\n更新程序=upd.bin\r\n更新程序版本=5.0.400\r\n"));
    server.serve("/update/upd.bin", HttpServer::response(copy));
    server.serve("/update/upd.bin.sig", HttpServer::response(key.sign(copy)));
    EXPECT_EQ(runCheck(kCheck, config()), 0);
    // The copy is stored anyway, and both the link and its target are left as they were.
    EXPECT_EQ(readFile(program + u'/' + qjb::online::kUpdaterCopyFile), copy);
    EXPECT_EQ(readFile(victim), QByteArray("precious"));
    EXPECT_EQ(QFileInfo(part).symLinkTarget(), victim);
}

TEST_F(Updater, ATricklingServerMeetsTheDeadline)
{
    server.serve("/update/pkg.tar.gz.sig", HttpServer::response(key.sign(readFile(package))));
    // About 20 ms a byte: several seconds for the whole package, against a deadline of one.
    server.trickle("/update/pkg.tar.gz", HttpServer::response(readFile(package)), 20);
    Config c = config();
    c.downloadDeadlineMs = 1000;
    const QStringList before = siblings();
    // Passing the deadline fails the update with 1 and leaves nothing partial in the program
    // folder or beside it.
    EXPECT_EQ(runUpdate(kUpdate, c), 1);
    EXPECT_EQ(readFile(program + QStringLiteral("/program")), QByteArray("v1"));
    EXPECT_EQ(siblings(), before);
    // The program folder holds only its four SetUp entries, listed in name order.
    EXPECT_EQ(QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("program"), kManifest, QStringLiteral("晴笺簿.ini"),
                           QStringLiteral("通讯数据.TX5")}));
    ASSERT_EQ(ui.messages.size(), 1u);
    // The box names the passed deadline as the reason.
    EXPECT_TRUE(ui.messages[0].text.contains(qjb::online::kDeadlinePassed)) << ui.messages[0].text.toStdString();
}

TEST_F(Updater, AReadOnlyProgramFolderKeepsItsModeAndOwner)
{
    // These flags make mode 0555: read and enter for everyone, write for no one.
    const auto readOnly =
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    server.serve("/update/pkg.tar.gz.sig", HttpServer::response(key.sign(readFile(package))));
    writeFile(program + QStringLiteral("/备份/旧.TX5"), "old backup");
    ASSERT_TRUE(QFile::setPermissions(program + QStringLiteral("/备份"), readOnly));
    // Both the program folder and its backup subfolder are read-only before the update.
    ASSERT_TRUE(QFile::setPermissions(program, readOnly));
    // Run as root, the folder is given to another user, whose it must stay.
    if (::geteuid() == 0) {
        // chown needs root; otherwise the folder already belongs to the user running the test.
        ASSERT_EQ(::chown(QFile::encodeName(program).constData(), 65534, 65534), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(program).constData(), &before), 0);

    EXPECT_EQ(runUpdate(kUpdate, config()), 0);
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(program).constData(), &after), 0);
    // Only the permission bits are compared, so the file type bits in st_mode play no part.
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    ASSERT_EQ(::stat(QFile::encodeName(program + QStringLiteral("/备份")).constData(), &after), 0);
    // The backup folder, carried over from the old folder, keeps its 0555 mode.
    EXPECT_EQ(after.st_mode & 07777, 0555u);
    EXPECT_EQ(readFile(program + QStringLiteral("/program")), QByteArray("v2"));
    EXPECT_EQ(readFile(program + QStringLiteral("/通讯数据.TX5")), QByteArray("the user's data"));
    EXPECT_EQ(readFile(program + QStringLiteral("/备份/旧.TX5")), QByteArray("old backup"));
    EXPECT_EQ(siblings(), (QStringList{QStringLiteral("content"), QStringLiteral("晴笺簿")}));
    // Write permission is given back so QTemporaryDir can remove the folders at the end.
    QFile::setPermissions(program, readOnly | QFile::WriteOwner);
    QFile::setPermissions(program + QStringLiteral("/备份"), readOnly | QFile::WriteOwner);
}

namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvGuard
{
public:
    EnvGuard(const char *name, const QString &value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value.toUtf8());
    }
    ~EnvGuard()
    {
        // A variable that was unset is removed again rather than left empty.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char *name_;
    bool had_;
    QByteArray old_;
};

class RecordingStarter : public qjb::online::ProcessStarter
{
public:
    bool start(const QString &program, const QStringList &arguments, const QString &folder, bool) override
    {
        // The minimized flag is ignored; program, arguments and folder are joined with bars so one
        // comparison checks all three.
        starts.append(program + u'|' + arguments.join(u' ') + u'|' + folder);
        return true;
    }
    QStringList starts;
};

} // namespace

TEST(UpdaterUnderAppDir, TheCheckAndTheUpdaterShareTheDataFolderAndUpdateTheProgramFolder)
{
    QTemporaryDir base;
    HttpServer server;
    TestKey key;
    RecordingUi ui;
    const QString program = base.path() + QStringLiteral("/程序"), data = base.path() + QStringLiteral("/数据");
    const QString updater = program + u'/' + qjb::online::kUpdaterFile;
    writeFile(program + QStringLiteral("/program"), "v1");
    // The list names the updater too, so the update may replace it.
    writeFile(program + u'/' + kManifest, "# 晴笺簿安装清单 1\nprogram\n" + qjb::online::kUpdaterFile.toUtf8() + '\n');
    // The real updater binary is placed in the program folder, under the name the check looks for.
    ASSERT_TRUE(QFile::copy(QStringLiteral(QJB_UPDATER_BINARY), updater));
    writeFile(data + QStringLiteral("/通讯数据.TX5"), "the user's data");
    // Data and settings live in the data folder, and the settings name the local server as the
    // site.
    writeFile(data + QStringLiteral("/晴笺簿.ini"), "[在线]\r\n网址=" + server.root().toUtf8() + "\r\n");
    const QString content = base.path() + QStringLiteral("/content");
    writeFile(content + QStringLiteral("/program"), "v2");
    writeFile(content + QStringLiteral("/lib/part"), "new part");
    const QString package = base.path() + QStringLiteral("/pkg.tar.gz");
    ASSERT_EQ(QProcess::execute(QStringLiteral("tar"),
                                {QStringLiteral("-czf"), package, QStringLiteral("-C"), content, QStringLiteral(".")}),
              0);
    server.serve("/update/34.ini", HttpServer::response("[软件34]\r\n版本=5.0.388\r\n包=pkg.tar.gz\r\n"));
    server.serve("/update/pkg.tar.gz", HttpServer::response(readFile(package)));
    server.serve("/update/pkg.tar.gz.sig", HttpServer::response(key.sign(readFile(package))));
    // The guard keeps QJB_APPDIR at the data folder for the rest of the test and restores it
    // afterwards.
    EnvGuard appDir("QJB_APPDIR", data);

    // The updater beside the program, started by the check in its checking mode, inherits QJB_APPDIR.
    QProcess checking;
    checking.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    checking.start(updater, {QStringLiteral("检测,34,5.0.387,1,1")});
    ASSERT_TRUE(checking.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    // The loop lets this process handle events in 20 ms steps while the child runs, for at most 20
    // seconds.
    while (checking.state() != QProcess::NotRunning && waited.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        checking.waitForFinished(20);
    }
    ASSERT_EQ(checking.state(), QProcess::NotRunning);
    EXPECT_EQ(checking.exitCode(), 0);

    // The next start's check finds the version it recorded and hands over to that updater.
    RecordingStarter starter;
    // The context is built from the program folder alone; only its starter is replaced.
    qjb::online::UpdateCheckContext context = qjb::online::updateContextFor(program + u'/');
    context.starter = &starter;
    ui.answers = {qjb::vbYes};
    // The check finds the version the child recorded in the data folder, asks, and starts the
    // updater in updating form from the program folder.
    EXPECT_EQ(qjb::online::更新检测(34, 1, true, context), -1);
    EXPECT_EQ(starter.starts, QStringList{updater + QStringLiteral("|34,5.0.387,1,1|") + program + u'/'});

    // The update goes into the program folder; the data folder keeps the data and the record.
    Config config = configFor(program + u'/');
    config.publicKey = key.publicKey();
    // configFor takes the site from the data folder's settings.
    EXPECT_EQ(config.siteRoot, server.root());
    ui.clear();
    EXPECT_EQ(runUpdate(kUpdate, config), 0);
    EXPECT_EQ(readFile(program + QStringLiteral("/program")), QByteArray("v2"));
    EXPECT_EQ(readFile(program + QStringLiteral("/lib/part")), QByteArray("new part"));
    EXPECT_TRUE(QFileInfo(updater).isExecutable());
    // No update record appears in the program folder.
    EXPECT_FALSE(QFileInfo::exists(program + u'/' + qjb::online::kUpdateIni));
    // The data folder ends with exactly the record, the settings and the database.
    QStringList inData = QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    inData.sort();
    QStringList expected{qjb::online::kUpdateIni, QStringLiteral("晴笺簿.ini"), QStringLiteral("通讯数据.TX5")};
    expected.sort();
    EXPECT_EQ(inData, expected);
    EXPECT_EQ(readFile(data + QStringLiteral("/通讯数据.TX5")), QByteArray("the user's data"));
    EXPECT_EQ(
        qjb::readIniValue(data + u'/' + qjb::online::kUpdateIni, QStringLiteral("软件34"), QStringLiteral("版本")),
        QStringLiteral("5.0.388"));
}

TEST(UpdaterSwap, BothMethodsPutTheNewFolderInPlaceWithTheOldMode)
{
    // Each method runs on a fresh pair of folders.
    for (const SwapMethod method : {SwapMethod::Exchange, SwapMethod::Renames}) {
        SCOPED_TRACE(method == SwapMethod::Exchange ? "exchange" : "renames");
        QTemporaryDir base;
        const QString program = base.path() + QStringLiteral("/prog"), work = base.path() + QStringLiteral("/.work");
        writeFile(program + QStringLiteral("/file"), "old");
        writeFile(work + QStringLiteral("/new/file"), "new");
        // The program folder gets mode 0750, which must survive the swap.
        ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0750), 0);
        QString why;
        ASSERT_TRUE(swapFolders(program, work + QStringLiteral("/new"), work + QStringLiteral("/old"), &why, method))
            << why.toStdString();
        EXPECT_EQ(readFile(program + QStringLiteral("/file")), QByteArray("new"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(program).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0750u);
        // The old content is kept inside the private folder until that goes.
        EXPECT_EQ(readFile(work + QStringLiteral("/new/file")) + readFile(work + QStringLiteral("/old/file")),
                  QByteArray("old"));
        // Nothing but the work folder and the program folder is left in base.
        EXPECT_EQ(QDir(base.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral(".work"), QStringLiteral("prog")}));

        // A failed swap leaves the program folder as it was.
        EXPECT_FALSE(
            swapFolders(program, work + QStringLiteral("/missing"), work + QStringLiteral("/aside"), &why, method));
        // A swap with a missing new folder fails, and the program folder keeps the content it had.
        EXPECT_EQ(readFile(program + QStringLiteral("/file")), QByteArray("new"));
        // removeOwnTree clears the work folder with everything in it.
        EXPECT_TRUE(removeOwnTree(work));
        EXPECT_FALSE(QFileInfo::exists(work));
    }
}

TEST(UpdaterSwap, RemovingItsOwnTreeFollowsNoLinkAndPassesReadOnlyFolders)
{
    QTemporaryDir base;
    const QString outside = base.path() + QStringLiteral("/outside"), tree = base.path() + QStringLiteral("/tree");
    writeFile(outside + QStringLiteral("/keep"), "precious");
    writeFile(tree + QStringLiteral("/locked/inner/file"), "x");
    // A link to a folder, a link to a file and a dangling link are placed inside the tree.
    ASSERT_TRUE(QFile::link(outside, tree + QStringLiteral("/to-folder")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep"), tree + QStringLiteral("/locked/to-file")));
    ASSERT_TRUE(QFile::link(base.path() + QStringLiteral("/nowhere"), tree + QStringLiteral("/dangling")));
    // Both nested folders are read-only 0500, yet removal must still empty and remove them.
    ASSERT_EQ(::chmod(QFile::encodeName(tree + QStringLiteral("/locked/inner")).constData(), 0500), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(tree + QStringLiteral("/locked")).constData(), 0500), 0);
    EXPECT_TRUE(removeOwnTree(tree));
    EXPECT_FALSE(QFileInfo::exists(tree));
    // The outside file survives, so no link was followed.
    EXPECT_EQ(readFile(outside + QStringLiteral("/keep")), QByteArray("precious"));
    // A link given as the tree itself goes, its target stays.
    ASSERT_TRUE(QFile::link(outside, tree));
    // When the tree path is itself a link, only the link is removed.
    EXPECT_TRUE(removeOwnTree(tree));
    EXPECT_FALSE(QFileInfo(tree).isSymLink());
    EXPECT_EQ(readFile(outside + QStringLiteral("/keep")), QByteArray("precious"));
}
