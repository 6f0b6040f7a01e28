/*
 * Runs DownloadControl against the loopback test server. Every download signal is recorded, and
 * each test waits in a local event loop until Download全部完成 quits it or a safety timer does. The
 * timeouts set through 网页 are global, so the two tests that set one set it back to 0 once their
 * loop returns.
 */
#include "core_app_env.h"
#include "http_server.h"
#include "online/download_control.h"
#include "online/web_page.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using qjb::online::DownloadControl;
using qjb::test::HttpServer;

TEST(DownloadControl, TwoFilesAtOnceWithOneFailing)
{
    HttpServer server;
    server.serve("/a", HttpServer::response("first file"));
    // /b promises 100 bytes but sends nine and closes, so it fails. The ftp address is refused at
    // once and never enters the list.
    server.serve("/b", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly part");
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt")), b = dir.filePath(QStringLiteral("b.txt"));

    DownloadControl control;
    QStringList events;
    QStringList notDownloaded;
    QEventLoop loop;
    QObject::connect(&control, &DownloadControl::Download完成, [&](qint64 size, const QString &name) {
        events << QStringLiteral("完成 %1 %2").arg(size).arg(name);
    });
    QObject::connect(&control, &DownloadControl::Download出错,
                     [&](const QString &name) { events << QStringLiteral("出错 ") + name; });
    QObject::connect(&control, &DownloadControl::Download全部完成, [&](const QStringList &list) {
        events << QStringLiteral("全部完成");
        notDownloaded = list;
        loop.quit();
    });
    control.下载文件(server.url(QStringLiteral("/a")), a);
    control.下载文件(server.url(QStringLiteral("/b")), b);
    control.下载文件(QStringLiteral("ftp://127.0.0.1/x"), dir.filePath(QStringLiteral("refused")));
    // The name list always starts with an empty entry, followed by each accepted target. The
    // states list shows 0 for that first slot and 255 for each pending download.
    EXPECT_EQ(control.names(), (QStringList{QString(), a, b}));
    EXPECT_EQ(control.states(), (QVector<int>{0, 255, 255}));
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();

    ASSERT_EQ(events.size(), 3) << events.join(u'|').toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral("完成 10 ") + a));
    EXPECT_TRUE(events.contains(QStringLiteral("出错 ") + b));
    EXPECT_EQ(events.last(), QStringLiteral("全部完成"));
    // The list of files not downloaded keeps the leading empty entry, and /b is the only target in
    // it.
    EXPECT_EQ(notDownloaded, (QStringList{QString(), b}));
    QFile fa(a);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    EXPECT_EQ(fa.readAll(), QByteArray("first file"));
    // The partly received file is not left behind.
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_EQ(control.names(), QStringList{QString()});
}

TEST(DownloadControl, CancelAllWithNothingListedAndWhileRunning)
{
    DownloadControl control;
    // Cancelling with nothing listed still reports success and leaves only the empty first entry.
    EXPECT_TRUE(control.CancelAllDownload());
    EXPECT_EQ(control.names(), QStringList{QString()});
    EXPECT_EQ(control.states(), QVector<int>{0});

    HttpServer server;
    server.silent("/never");
    QTemporaryDir dir;
    int events = 0;
    QObject::connect(&control, &DownloadControl::Download出错, [&] { ++events; });
    QObject::connect(&control, &DownloadControl::Download全部完成, [&] { ++events; });
    control.下载文件(server.url(QStringLiteral("/never")), dir.filePath(QStringLiteral("x")));
    EXPECT_EQ(control.names().size(), 2);
    EXPECT_TRUE(control.CancelAllDownload());
    EXPECT_EQ(control.names(), QStringList{QString()});
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    // After a cancel, no error and no completion signal arrive within the following 200 ms.
    EXPECT_EQ(events, 0);
}

TEST(DownloadControl, ADeadServerEndsAsAFailure)
{
    HttpServer server;
    server.silent("/never");
    QTemporaryDir dir;
    // A 500 ms timeout turns the silent server into a failure well before the 5 s safety timer.
    网页::设置超时(500);
    DownloadControl control;
    QStringList failed;
    QEventLoop loop;
    QObject::connect(&control, &DownloadControl::Download全部完成, [&](const QStringList &list) {
        failed = list;
        loop.quit();
    });
    control.下载文件(server.url(QStringLiteral("/never")), dir.filePath(QStringLiteral("x")));
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    网页::设置超时(0);
    EXPECT_EQ(failed, (QStringList{QString(), dir.filePath(QStringLiteral("x"))}));
}

TEST(DownloadControl, ATricklingServerEndsAsAFailureAtTheDeadline)
{
    HttpServer server;
    // Roughly 1560 bytes at one byte every 2 ms take at least 3 s, well past the 500 ms download
    // limit. So the download fails even though data keeps arriving.
    server.trickle("/slow", HttpServer::response(QByteArray(1500, 's')), 2);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("slow"));
    网页::设置下载时限(500);
    DownloadControl control;
    QStringList failed, done;
    QEventLoop loop;
    QObject::connect(&control, &DownloadControl::Download出错, [&](const QString &name) { failed << name; });
    QObject::connect(&control, &DownloadControl::Download完成, [&](qint64, const QString &name) { done << name; });
    QObject::connect(&control, &DownloadControl::Download全部完成, [&](const QStringList &) { loop.quit(); });
    control.下载文件(server.url(QStringLiteral("/slow")), target);
    // The loop's safety timer of 15 s is far above the expected 500 ms deadline.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    网页::设置下载时限(0);
    EXPECT_EQ(failed, QStringList{target});
    EXPECT_TRUE(done.isEmpty());
    EXPECT_FALSE(QFile::exists(target));
}
