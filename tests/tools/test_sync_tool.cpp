// qjbtool sync: refuses while a window holds the data folder, and says what one exchange did.
#include "tool_run.h"

#include "instance/data_folder_lock.h"
#include "store/template_db.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// The one password creates both template databases and goes to every tool run, so each run can
// open either file.
const QString kPw = QStringLiteral("同步工具pw");

struct Counts {
    // Each count starts at -1, so output without the summary line gives values that fail every
    // check below instead of passing as zero.
    int sent = -1, received = -1, conflicts = -1, skipped = -1;
};

Counts countsOf(const QByteArray &out)
{
    // For example, "sent 12, received 0, conflicts 0, skipped moves 0" gives {12, 0, 0, 0}. With
    // no match, all four counts stay at -1.
    const auto m = QRegularExpression(QStringLiteral("sent (\\d+), received (\\d+), conflicts (\\d+), skipped moves (\\d+)"))
                       .match(QString::fromUtf8(out));
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
}

} // namespace

TEST(SyncTool, RefusesBesideAWindowAndOtherwisePrintsWhatItSentAndReceived)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a")) && QDir(dir.path()).mkpath(QStringLiteral("b")));
    const QString a = dir.filePath(QStringLiteral("a/通讯数据.TX5")), b = dir.filePath(QStringLiteral("b/通讯数据.TX5"));
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(store::createTemplate(a, kPw));
    ASSERT_TRUE(store::createTemplate(b, kPw));
    {
        // This process holds folder a's lock the way a window would, so the tool must exit with 3,
        // name this pid on standard error and create no shared folder.
        qjb::DataFolderLock window(dir.filePath(QStringLiteral("a")));
        ASSERT_EQ(window.take(), qjb::DataFolderLock::Taken);
        const ToolRun r = runTool({QStringLiteral("sync"), a, shared}, kPw);
        EXPECT_EQ(r.code, 3) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QByteArray::number(QCoreApplication::applicationPid()))) << r.err.toStdString();
        EXPECT_FALSE(QDir(shared).exists());
    }
    // The lock was freed when its scope closed. A first exchange into the empty shared folder
    // sends something and receives nothing.
    const ToolRun first = runTool({QStringLiteral("sync"), a, shared}, kPw);
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const Counts sent = countsOf(first.out);
    EXPECT_GT(sent.sent, 0) << first.out.toStdString();
    EXPECT_EQ(sent.received, 0);
    // The second database then receives exactly as many items as the first one sent, with no
    // conflicts and no skipped moves.
    const ToolRun second = runTool({QStringLiteral("sync"), b, shared}, kPw);
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    const Counts got = countsOf(second.out);
    EXPECT_EQ(got.received, sent.sent) << second.out.toStdString();
    EXPECT_EQ(got.conflicts, 0);
    EXPECT_EQ(got.skipped, 0);
    // A sync without the shared folder argument is a wrong call and exits with 64.
    EXPECT_EQ(runTool({QStringLiteral("sync"), a}, kPw).code, 64);
}
