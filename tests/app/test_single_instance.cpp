// Real program processes on one data folder: a second start hands over to the first and leaves
// without touching the folder, a lock left by a killed run is taken over, and the tool's
// writing commands refuse beside a window while its reading ones go on. The lock itself: a
// lock file no running program holds is taken over, whatever it says, by exactly one taker.
#include "app/instance.h"
#include "man_page.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <latch>
#include <thread>
#include <unistd.h>

namespace {

QProcessEnvironment envFor(const QString &dataDir, bool display = true)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QJB_APPDIR"), dataDir);
    if (display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Every file of the folder but the lock, with a digest of its bytes.
QMap<QString, QByteArray> snapshot(const QString &dir)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(dir).entryList(QDir::Files | QDir::Hidden)) {
        if (name == qjb::kLockFileName)
            continue;
        QFile f(QDir(dir).filePath(name));
        f.open(QIODevice::ReadOnly);
        files.insert(name, QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256));
    }
    return files;
}

bool waitFor(const std::function<bool()> &done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The window answers on the folder's socket once it is up.
bool windowListening(const QString &dir)
{
    QLocalSocket s;
    s.connectToServer(qjb::activationServerName(dir));
    return s.waitForConnected(200);
}

struct Window {
    QProcess p;
    explicit Window(const QString &dir, const QProcessEnvironment &env = {})
    {
        p.setProcessEnvironment(env.isEmpty() ? envFor(dir) : env);
        p.start(QStringLiteral(QINGJIANBU_PATH), {});
        p.waitForStarted();
    }
    ~Window()
    {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
        }
    }
};

QProcess *runTool(QProcess &p, const QString &dir, const QStringList &args)
{
    p.setProcessEnvironment(envFor(dir));
    p.start(QStringLiteral(QJBTOOL_PATH), args);
    p.waitForFinished(60000);
    return &p;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(content), content.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The process id the lock file names on its first line.
qint64 namedHolder(const QString &dir)
{
    return readFile(QDir(dir).filePath(qjb::kLockFileName)).split('\n').first().trimmed().toLongLong();
}

// A lock file of a run that is gone.
QByteArray goneRunRecord()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForFinished();
    return QByteArray::number(p.processId()) + "\nqingjianbu\n" + QSysInfo::machineHostName().toUtf8() + '\n';
}

} // namespace

TEST(SingleInstance, ASecondStartRaisesTheFirstAndLeavesTheFolderAlone)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEMPLATE_PATH), tmp.filePath(QStringLiteral("原始数据.TX5"))));

    // The hand-over is a diagnostic: written only when asked for.
    QProcessEnvironment debug = envFor(dir);
    debug.insert(QStringLiteral("QJB_DEBUG"), QStringLiteral("1"));
    Window first(dir, debug);
    ASSERT_TRUE(first.p.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return windowListening(dir); })) << first.p.readAllStandardError().toStdString();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(tmp.filePath(QStringLiteral("通讯数据.TX5"))); }));
    // Let the first run's start-up settle before taking the picture.
    QThread::msleep(1500);
    const auto before = snapshot(dir);

    QProcess second;
    second.setProcessEnvironment(envFor(dir));
    second.start(QStringLiteral(QINGJIANBU_PATH), {QStringLiteral("--from-test")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    QByteArray firstLog;
    EXPECT_TRUE(waitFor([&] {
        firstLog += first.p.readAllStandardError();
        first.p.waitForReadyRead(50);
        return firstLog.contains("activated by a second start (--from-test)");
    }, 10000)) << firstLog.toStdString();
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_EQ(first.p.state(), QProcess::Running);
}

// A start, a second start handing over and the end of the session, on a desktop without a runtime
// folder (Qt would say so): nothing on standard error of either run unless QJB_DEBUG=1 asks.
TEST(SingleInstance, NormalUseWritesNothingOnStandardError)
{
    // This process finds the window's socket where the window puts it.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const auto restore = qScopeGuard([&] {
        if (!runtime.isEmpty())
            qputenv("XDG_RUNTIME_DIR", runtime);
    });
    for (const bool debug : {false, true}) {
        SCOPED_TRACE(debug);
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        ASSERT_TRUE(QFile::copy(QStringLiteral(TEMPLATE_PATH), tmp.filePath(QStringLiteral("原始数据.TX5"))));
        QProcessEnvironment env = envFor(dir);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.remove(QStringLiteral("QJB_DEBUG"));
        if (debug)
            env.insert(QStringLiteral("QJB_DEBUG"), QStringLiteral("1"));
        Window first(dir, env);
        ASSERT_TRUE(waitFor([&] { return windowListening(dir); })) << first.p.readAllStandardError().toStdString();
        ASSERT_TRUE(waitFor([&] { return QFile::exists(tmp.filePath(QStringLiteral("通讯数据.TX5"))); }));
        QThread::msleep(1000);
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(QINGJIANBU_PATH), {QStringLiteral("--from-test")});
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitCode(), 0);
        QThread::msleep(500);
        ::kill(pid_t(first.p.processId()), SIGTERM);
        ASSERT_TRUE(first.p.waitForFinished(20000));
        EXPECT_EQ(first.p.exitCode(), 0);
        const QByteArray firstErr = first.p.readAllStandardError(), secondErr = second.readAllStandardError();
        if (debug) {
            EXPECT_TRUE(firstErr.contains("activated by a second start (--from-test)")) << firstErr.toStdString();
            EXPECT_TRUE(firstErr.contains("XDG_RUNTIME_DIR")) << firstErr.toStdString();
        } else {
            EXPECT_EQ(firstErr, QByteArray());
            EXPECT_EQ(secondErr, QByteArray());
        }
    }
}

TEST(SingleInstance, ALockLeftByAKilledRunIsTakenOverAndWritingToolCommandsRefuseBesideAWindow)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEMPLATE_PATH), tmp.filePath(QStringLiteral("原始数据.TX5"))));
    const QString lockFile = tmp.filePath(qjb::kLockFileName);
    {
        Window killed(dir);
        ASSERT_TRUE(waitFor([&] { return windowListening(dir); }));
        ::kill(pid_t(killed.p.processId()), SIGKILL);
        killed.p.waitForFinished(10000);
    }
    ASSERT_TRUE(QFile::exists(lockFile)) << "the killed run should have left its lock";

    Window next(dir);
    ASSERT_TRUE(waitFor([&] { return windowListening(dir); })) << next.p.readAllStandardError().toStdString();
    QFile f(lockFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readLine().trimmed().toLongLong(), next.p.processId());
    f.close();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(tmp.filePath(QStringLiteral("通讯数据.TX5"))); }));
    QThread::msleep(1000);
    const auto before = snapshot(dir);

    // Writing commands refuse with a plain message; the data stays as it was.
    const QString container = tmp.filePath(QStringLiteral("通讯数据.TX4"));
    QFile c(container);
    ASSERT_TRUE(c.open(QIODevice::WriteOnly));
    c.write("not read");
    c.close();
    QProcess import;
    runTool(import, dir, {QStringLiteral("import-tx4"), container, tmp.filePath(QStringLiteral("通讯数据.TX5"))});
    EXPECT_EQ(import.exitCode(), 3);
    EXPECT_TRUE(QString::fromUtf8(import.readAllStandardError()).contains(QStringLiteral("请先关闭晴笺簿窗口")));
    QProcess start;
    runTool(start, dir, {QStringLiteral("start")});
    EXPECT_EQ(start.exitCode(), 3);
    QFile::remove(container);
    EXPECT_EQ(snapshot(dir), before);

    // Reading commands work beside the window.
    const QString db = tmp.filePath(QStringLiteral("通讯数据.TX5"));
    for (const QStringList &args : {QStringList{QStringLiteral("check"), db}, QStringList{QStringLiteral("export"), db},
                                    QStringList{QStringLiteral("search"), db, QStringLiteral("张")}}) {
        SCOPED_TRACE(args.first().toStdString());
        QProcess read;
        runTool(read, dir, args);
        EXPECT_EQ(read.exitCode(), 0) << read.readAllStandardError().toStdString();
    }
    EXPECT_EQ(next.p.state(), QProcess::Running);
}

TEST(SingleInstance, HelpAndVersionNeedNoDisplayAndWriteNothing)
{
    QTemporaryDir tmp;
    for (const char *option : {"--help", "--version", "-h", "-v"}) {
        SCOPED_TRACE(option);
        QProcess p;
        QProcessEnvironment env = envFor(tmp.path(), false);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("HOME"), tmp.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.filePath(QStringLiteral("xdg")));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(QINGJIANBU_PATH), {QString::fromLatin1(option)});
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QStringLiteral("5.0.387")) || out.contains(QStringLiteral("用法"))) << out.toStdString();
        EXPECT_TRUE(QDir(tmp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// The session's end (SIGTERM) and Ctrl+C close the window through its closing steps: it exits
// on its own and gives back the folder lock, so the next start has nothing to take over.
TEST(SingleInstance, AnEndRequestClosesTheWindowThroughItsClosingSteps)
{
    for (int sig : {SIGTERM, SIGINT}) {
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        ASSERT_TRUE(QFile::copy(QStringLiteral(TEMPLATE_PATH), tmp.filePath(QStringLiteral("原始数据.TX5"))));
        Window w(dir);
        ASSERT_TRUE(waitFor([&] { return windowListening(dir); }));
        ASSERT_TRUE(waitFor([&] { return QFile::exists(tmp.filePath(QStringLiteral("通讯数据.TX5"))); }));
        QThread::msleep(1000);
        ::kill(pid_t(w.p.processId()), sig);
        ASSERT_TRUE(w.p.waitForFinished(20000)) << sig;
        EXPECT_EQ(w.p.exitStatus(), QProcess::NormalExit) << sig;
        EXPECT_EQ(w.p.exitCode(), 0) << sig << w.p.readAllStandardError().toStdString();
        EXPECT_FALSE(QFile::exists(tmp.filePath(qjb::kLockFileName))) << sig;
    }
}

// Only a running program holding the lock keeps it: an empty or damaged file, a process that is
// gone or one of another program, a link or a second name of someone's file are all taken over,
// and what a link or a second name points at is never written.
TEST(FolderLock, ALockFileNoRunningProgramHoldsIsTakenOver)
{
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted());
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    static const char garbage[] = "\x00\xff\xfe not a record\n不是进程号\n";
    struct Case {
        const char *name;
        QByteArray content; // the lock file's bytes, or the victim's when linked
        enum { Plain, SymLink, HardLink } kind = Plain;
    };
    const Case cases[] = {
        {"empty", ""},
        {"garbage", QByteArray(garbage, sizeof garbage - 1)},
        {"process 0", "0\n"},
        {"a run that is gone", goneRunRecord()},
        {"a running process of another program", QByteArray::number(other.processId()) + "\nsleep\n" + host + '\n'},
        {"a link to the user's file", "precious", Case::SymLink},
        {"a second name of the user's file", "precious", Case::HardLink},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString lockFile = tmp.filePath(qjb::kLockFileName);
        const QString victim = tmp.filePath(QStringLiteral("我的笔记.txt"));
        if (c.kind == Case::Plain) {
            writeFile(lockFile, c.content);
        } else {
            writeFile(victim, c.content);
            if (c.kind == Case::SymLink)
                ASSERT_TRUE(QFile::link(victim, lockFile));
            else
                ASSERT_EQ(::link(QFile::encodeName(victim).constData(), QFile::encodeName(lockFile).constData()), 0);
        }
        {
            qjb::DataFolderLock lock(tmp.path());
            ASSERT_EQ(lock.take(), qjb::DataFolderLock::Taken);
            EXPECT_EQ(namedHolder(tmp.path()), qint64(::getpid()));
            EXPECT_FALSE(QFileInfo(lockFile).isSymLink());
            qjb::DataFolderLock second(tmp.path());
            EXPECT_EQ(second.take(), qjb::DataFolderLock::HeldByOther);
            EXPECT_EQ(second.holderPid(), qint64(::getpid()));
        }
        if (c.kind != Case::Plain) {
            EXPECT_FALSE(QFileInfo(victim).isSymLink());
            EXPECT_EQ(readFile(victim), c.content);
        }
        EXPECT_FALSE(QFileInfo::exists(lockFile)) << "given back at the end";
    }
    other.kill();
    other.waitForFinished();
}

// The kernel's lock on the file decides, not what the file says: a holder whose record has been
// emptied or overwritten still keeps the folder.
TEST(FolderLock, ARunningHolderKeepsTheFolderWhateverItsFileSays)
{
    QTemporaryDir tmp;
    qjb::DataFolderLock holder(tmp.path());
    ASSERT_EQ(holder.take(), qjb::DataFolderLock::Taken);
    for (const QByteArray &content : {QByteArray(), QByteArray("garbage"), goneRunRecord()}) {
        SCOPED_TRACE(content.toStdString());
        writeFile(tmp.filePath(qjb::kLockFileName), content);
        qjb::DataFolderLock later(tmp.path());
        EXPECT_EQ(later.take(), qjb::DataFolderLock::HeldByOther);
    }
}

// Where the file system has no locks to ask, the record decides: only a running process of one of
// this system's programs on this host (or one on another host, which cannot be asked) holds it.
TEST(FolderLock, WithoutFileSystemLocksOnlyARecordOfARunningProgramHolds)
{
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(other.waitForStarted());
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    const QByteArray sleeper = QByteArray::number(other.processId());
    const QByteArray ownProgram = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName().toUtf8();
    struct Case {
        const char *name;
        QByteArray record;
        bool holds;
    } cases[] = {
        {"this run's own record", qjb::lockRecord(), true},
        {"this running program", self + '\n' + ownProgram + '\n' + host + '\n', true},
        {"one of ours on another host", "4242\nqingjianbu\nelsewhere.example\n", true},
        {"empty", "", false},
        {"garbage", "garbage\n\xff\n", false},
        {"process 0", "0\nqingjianbu\n" + host + '\n', false},
        {"a run that is gone", goneRunRecord(), false},
        {"another program's process", sleeper + "\nsleep\n" + host + '\n', false},
        {"our name on another program's process", sleeper + "\nqingjianbu\n" + host + '\n', false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qjb::recordNamesRunningProgram(c.record), c.holds) << c.name;
    other.kill();
    other.waitForFinished();
}

// Starts racing for a folder whose lock file no one holds: exactly one wins each time.
TEST(FolderLock, RacingTakersOfAnUnheldLockFileLeaveExactlyOneHolder)
{
    constexpr int kTakers = 8;
    const QByteArray contents[] = {QByteArray(), QByteArray("garbage\n"), goneRunRecord()};
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir tmp;
        writeFile(tmp.filePath(qjb::kLockFileName), contents[round % 3]);
        std::vector<std::unique_ptr<qjb::DataFolderLock>> locks;
        for (int i = 0; i < kTakers; ++i)
            locks.push_back(std::make_unique<qjb::DataFolderLock>(tmp.path()));
        std::latch start(kTakers);
        std::atomic<int> taken{0}, refused{0};
        std::vector<std::thread> takers;
        for (int i = 0; i < kTakers; ++i) {
            takers.emplace_back([&, i] {
                start.arrive_and_wait();
                const auto r = locks[i]->take();
                (r == qjb::DataFolderLock::Taken ? taken : refused)++;
            });
        }
        for (std::thread &t : takers)
            t.join();
        EXPECT_EQ(taken.load(), 1);
        EXPECT_EQ(refused.load(), kTakers - 1);
    }
}

// The window and the tool's writing commands start on a folder whose lock file is empty or
// damaged, as they do after a killed run.
TEST(SingleInstance, AnEmptyOrDamagedLockFileKeepsNeitherTheWindowNorTheToolOut)
{
    for (const QByteArray &content : {QByteArray(), QByteArray("\xff\xfe garbage \x01")}) {
        QTemporaryDir tmp;
        const QString dir = tmp.path();
        ASSERT_TRUE(QFile::copy(QStringLiteral(TEMPLATE_PATH), tmp.filePath(QStringLiteral("原始数据.TX5"))));
        writeFile(tmp.filePath(qjb::kLockFileName), content);
        QProcess start;
        runTool(start, dir, {QStringLiteral("start")});
        EXPECT_EQ(start.exitCode(), 0) << start.readAllStandardError().toStdString();

        writeFile(tmp.filePath(qjb::kLockFileName), content);
        Window w(dir);
        ASSERT_TRUE(waitFor([&] { return windowListening(dir); }, 20000))
            << w.p.readAllStandardError().toStdString();
        EXPECT_EQ(namedHolder(dir), w.p.processId());
    }
}

// The manual page names every option and environment variable that --help does, and reads whole
// in the POSIX locale: no character groff cannot show there is dropped from a path.
TEST(SingleInstance, TheManualPageCoversTheHelpAndReadsInEveryLocale)
{
    QProcess p;
    p.start(QStringLiteral(QINGJIANBU_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString help = QString::fromUtf8(p.readAllStandardOutput());
    QSet<QString> names;
    for (const QRegularExpressionMatch &m :
         QRegularExpression(QStringLiteral("(--?[a-z][a-z-]*|QJB_[A-Z_]+)")).globalMatch(help))
        names.insert(m.captured(1));
    EXPECT_TRUE(names.contains(QStringLiteral("QJB_DEBUG")));
    for (const QString locale : {QStringLiteral("C"), QStringLiteral("C.UTF-8")}) {
        SCOPED_TRACE(locale.toStdString());
        const ManPage man = renderManPage(QStringLiteral(QJB_MAN_DIR "/qingjianbu.1"), locale);
        ASSERT_EQ(man.code, 0) << man.warnings.toStdString();
        EXPECT_TRUE(man.warnings.isEmpty()) << man.warnings.toStdString();
        for (const QString &n : names)
            EXPECT_TRUE(man.text.contains(n)) << n.toStdString();
        EXPECT_FALSE(man.text.contains(QStringLiteral("//"))) << man.text.toStdString();
        if (locale != QLatin1String("C"))
            EXPECT_TRUE(man.text.contains(QStringLiteral("~/.local/share/晴笺簿/通讯数据.TX5")));
    }
}
