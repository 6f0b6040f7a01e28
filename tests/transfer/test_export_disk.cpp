// Exports where the disk gives out, by the tool and by the window: the cause told, the file they
// would replace left as it was, nothing else left behind; and exports holding an opened locked
// folder readable by their owner only.

#include "recording_ui.h"
#include "engine/dao_database.h"
#include "crypto/folder_lock.h"
#include "store/record_ops.h"
#include "store/template_db.h"
#include "transfer/transfer_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace
{

const QString kPw = QStringLiteral("库密码");
const QString kName = QStringLiteral("库"); // the window suggests the database's name
const QByteArray kOld = "the export before";

struct Format {
    const char *tool;   // --format
    const char *suffix; // of the file; empty for the Markdown folder
    int choice;         // in the window's list of formats
};
const Format kFormats[] = {
    {"json", ".jsonl", 0}, {"md", "", 1}, {"html", ".html", 2}, {"vcf", ".vcf", 3}, {"csv", ".csv", 4}};

struct ToolResult {
    int code = -1;
    QString err;
};

ToolResult runTool(const QStringList &args, const std::function<void(QProcess &)> &setup = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QJB_DB_PASSWORD"), kPw);
    p.setProcessEnvironment(env);
    if (setup)
        setup(p);
    p.start(QStringLiteral(QJBTOOL_PATH), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardError())};
}

// No file may grow past this many bytes; a write beyond it fails with EFBIG, as on a full disk.
constexpr rlim_t kFileLimit = 16 * 1024;

void limitFiles()
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit r{};
    ::getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = kFileLimit;
    ::setrlimit(RLIMIT_FSIZE, &r);
}

// This process under the limit while it runs (the window's exports run in it).
struct LimitedFiles {
    LimitedFiles()
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previous = std::signal(SIGXFSZ, SIG_IGN);
        limitFiles();
    }
    ~LimitedFiles()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    rlimit saved{};
    void (*previous)(int) = nullptr;
};

QStringList entriesIn(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class ExportDisk : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        source = dir.filePath(QStringLiteral("源.TX5"));
        ASSERT_TRUE(store::createTemplate(source, kPw));
        ASSERT_EQ(DAO数据库::打开数据库(source, kPw), 0);
        // Cards of about 3 KB in every format, and one of 30 KB, so that every export, and the
        // Markdown file of that card alone, is larger than the limit and than the small disk.
        QString lines;
        for (int i = 0; i < 40; ++i)
            lines += QStringLiteral("电话:1380000%1\r\n备注 一行不短的说明文字，好让卡片有些分量\r\n").arg(i, 4, 10, QChar(u'0'));
        for (int i = 0; i < 40; ++i)
            新建文件记录(0, QStringLiteral("卡片%1").arg(i), 2, lines);
        新建文件记录(0, QStringLiteral("长卡"), 2, lines.repeated(10));
        locked = 新建文件夹记录(0, QStringLiteral("私密"));
        更新文件(locked, QString(), 1, 文件夹密码散列(QStringLiteral("芝麻")));
        新建文件记录(locked, QStringLiteral("秘密卡"), 2, QStringLiteral("电话:999"));
        DAO数据库::关闭数据库();
    }

    QString target(const QString &folder, const Format &f) const
    {
        return QDir(folder).filePath(kName + QString::fromUtf8(f.suffix));
    }

    // Every format, by the tool and by the window, into folder, where every export fails: each
    // is refused with a message naming cause, the file it would replace keeps its old bytes,
    // and nothing else is left in folder. inWindow runs the window's export.
    void expectEveryExportRefused(const QString &folder, const std::function<void(QProcess &)> &toolSetup,
                                  const std::function<void(const std::function<void()> &)> &inWindow,
                                  const QString &cause)
    {
        for (const Format &f : kFormats) {
            for (const bool window : {false, true}) {
                SCOPED_TRACE(std::string(f.tool) + (window ? " by the window" : " by the tool"));
                const bool file = *f.suffix;
                const QString to = target(folder, f);
                if (file) {
                    QFile old(to);
                    ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    ASSERT_EQ(old.write(kOld), kOld.size());
                }
                const QStringList before = entriesIn(folder);
                if (window) {
                    ui.clear();
                    ui.choiceAnswers = {f.choice};
                    ui.fileAnswers = {file ? to : folder};
                    transfer::ExportRequest request;
                    request.databasePath = source;
                    request.password = kPw;
                    request.name = kName;
                    inWindow([&] { transfer::exportAsked(request); });
                    ASSERT_EQ(ui.messages.size(), 1u);
                    EXPECT_EQ(ui.messages[0].flags, qjb::vbExclamation);
                    EXPECT_TRUE(ui.messages[0].text.contains(cause)) << ui.messages[0].text.toStdString();
                    EXPECT_FALSE(ui.messages[0].text.contains(QStringLiteral("输出完成")));
                } else {
                    const ToolResult r = runTool({QStringLiteral("export"), source, QStringLiteral("--format"),
                                                  QString::fromUtf8(f.tool), QStringLiteral("--output"), to},
                                                 toolSetup);
                    EXPECT_NE(r.code, 0) << r.err.toStdString();
                    EXPECT_TRUE(r.err.contains(cause)) << r.err.toStdString();
                    EXPECT_FALSE(r.err.contains(QStringLiteral("exported"))) << r.err.toStdString();
                }
                EXPECT_EQ(entriesIn(folder), before) << "nothing half-written is left";
                if (file) {
                    EXPECT_EQ(readAll(to), kOld);
                }
            }
        }
    }

    QTemporaryDir dir;
    QString source;
    int locked = 0;
    qjb::test::RecordingUi ui;
};

} // namespace

// Without a small disk: the file size limit makes every write past it fail as a full disk does.
TEST_F(ExportDisk, AWriteThatFailsIsToldAndLeavesTheOldFile)
{
    const QString out = dir.filePath(QStringLiteral("出"));
    ASSERT_TRUE(QDir().mkpath(out));
    expectEveryExportRefused(
        out, [](QProcess &p) { p.setChildProcessModifier(limitFiles); },
        [](const std::function<void()> &run) {
            LimitedFiles limit;
            run();
        },
        QString::fromLocal8Bit(std::strerror(EFBIG)));
}

TEST_F(ExportDisk, StandardOutputThatCannotTakeItAllIsAFailure)
{
    for (const Format &f : kFormats) {
        if (!*f.suffix)
            continue; // a folder never goes to standard output
        SCOPED_TRACE(f.tool);
        const ToolResult r =
            runTool({QStringLiteral("export"), source, QStringLiteral("--format"), QString::fromUtf8(f.tool)},
                    [](QProcess &p) { p.setStandardOutputFile(QStringLiteral("/dev/full")); });
        EXPECT_NE(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("exported"))) << r.err.toStdString();
    }
}

TEST_F(ExportDisk, ARealFullDiskOnASmallTmpfs)
{
    const QString disk = dir.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    if (::mount("tmpfs", QFile::encodeName(disk).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "a 64 KiB tmpfs cannot be mounted here: " << std::strerror(errno);
    struct Unmount {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(disk)};
    // Most of the disk taken, so that every export runs out of room.
    QFile filler(QDir(disk).filePath(QStringLiteral("占位")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
    ASSERT_EQ(filler.write(QByteArray(40 * 1024, 'x')), 40 * 1024);
    filler.close();
    expectEveryExportRefused(
        disk, {}, [](const std::function<void()> &run) { run(); },
        QString::fromLocal8Bit(std::strerror(ENOSPC)));
}

TEST_F(ExportDisk, AnOpenedLockedFolderGoesOutForTheOwnerOnly)
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    for (const Format &f : kFormats) {
        SCOPED_TRACE(f.tool);
        const bool file = *f.suffix;
        const QString plain = dir.filePath(QStringLiteral("plain") + QString::fromUtf8(f.suffix));
        const QString opened = dir.filePath(QStringLiteral("opened") + QString::fromUtf8(f.suffix));
        // A file replaced keeps no wider mode than the lock allows.
        if (file) {
            QFile old(opened);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.close();
            ASSERT_EQ(::chmod(QFile::encodeName(opened).constData(), 0644), 0);
        }
        const QStringList args{QStringLiteral("export"), source, QStringLiteral("--format"), QString::fromUtf8(f.tool),
                               QStringLiteral("--output")};
        ASSERT_EQ(runTool(args + QStringList{plain}).code, 0);
        const ToolResult r =
            runTool(args + QStringList{opened, QStringLiteral("--folder-password"), QStringLiteral("%1=芝麻").arg(locked)});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QString inside = file ? opened : opened + QStringLiteral("/私密/秘密卡.md");
        ASSERT_TRUE(readAll(inside).contains("999"));
        EXPECT_EQ(modeOf(plain), (file ? 0666 : 0777) & ~mask);
        EXPECT_EQ(modeOf(opened), file ? 0600 : 0700);
        if (!file) {
            EXPECT_EQ(modeOf(opened + QStringLiteral("/私密")), 0700);
            EXPECT_EQ(modeOf(inside), 0600);
        }
    }

    // The window: the folder opened when asked.
    ASSERT_EQ(DAO数据库::打开数据库(source, kPw), 0);
    transfer::ExportRequest request;
    request.db = &DAO数据库::db();
    request.name = QStringLiteral("窗口");
    request.openFolder = [](int) { return true; };
    ui.choiceAnswers = {4};
    ui.fileAnswers = {dir.filePath(QStringLiteral("窗口.csv"))};
    const transfer::WrittenExport w = transfer::exportAsked(request);
    DAO数据库::关闭数据库();
    ASSERT_TRUE(w.ok) << w.error.toStdString();
    EXPECT_EQ(w.withheld, 0);
    EXPECT_EQ(modeOf(dir.filePath(QStringLiteral("窗口.csv"))), 0600);
}
