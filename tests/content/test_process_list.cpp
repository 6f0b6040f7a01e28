// The running processes as /proc lists them, checked against this test program itself.

#include "platform/process_list.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

TEST(ProcessList, FindsThisProgram)
{
    // The test's own pid and canonical executable are the reference values.
    const qint64 self = getpid();
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    ASSERT_FALSE(exe.isEmpty());
    EXPECT_EQ(QFileInfo(qjb::取进程文件名(self)).canonicalFilePath(), exe);

    const QVector<qjb::ProcessEntry> all = qjb::进程列表();
    bool found = false;
    for (int i = 0; i < all.size(); ++i) {
        if (i > 0) {
            // The list must be sorted by strictly ascending pid.
            EXPECT_LT(all[i - 1].pid, all[i].pid);
        }
        if (all[i].pid == self) {
            found = true;
            // exeName holds only the executable's file name, not its path.
            EXPECT_EQ(all[i].exeName, QFileInfo(exe).fileName());
        }
    }
    EXPECT_TRUE(found);
}

TEST(ProcessList, NoNameForMissingProcesses)
{
    // Pid 0, a negative pid and an unused large pid all give an empty name.
    EXPECT_TRUE(qjb::取进程文件名(0).isEmpty());
    EXPECT_TRUE(qjb::取进程文件名(-5).isEmpty());
    EXPECT_TRUE(qjb::取进程文件名(0x7FFFFFF0).isEmpty());
}

} // namespace
