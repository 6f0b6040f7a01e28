// Real program processes on one data folder: a second start hands over to the first and leaves
// without touching the folder, a lock left by a killed run is taken over, and the tool's
// writing commands refuse beside a window while its reading ones go on.
#include "app/instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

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
    explicit Window(const QString &dir)
    {
        p.setProcessEnvironment(envFor(dir));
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

} // namespace

TEST(SingleInstance, ASecondStartRaisesTheFirstAndLeavesTheFolderAlone)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEMPLATE_PATH), tmp.filePath(QStringLiteral("原始数据.TX5"))));

    Window first(dir);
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
