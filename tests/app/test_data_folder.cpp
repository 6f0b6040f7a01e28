// The data folder start-up settles before the database opens: made private for an installed
// program, the template copied once, refused with the path and the cause when it cannot be
// written, and left untouched when another run holds it.
#include "app/data_folder.h"
#include "app/instance.h"
#include "platform/paths.h"
#include "recording_ui.h"
#include "engine/dao_database.h"
#include "store/record_ops.h"
#include "store/template_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns only the permission bits, or -1 when stat fails, so a missing path never equals an
// expected mode. stat follows links.
int modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QByteArray bytes(const QString &path)
{
    QFile f(path);
    // The marker makes a missing file compare unequal to any real content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString makeTemplate(const QTemporaryDir &tmp)
{
    // The template sits in its own subfolder and is made read-only (0444). This shows the copy
    // gets mode 0600 rather than the template's mode.
    const QString templ = tmp.filePath(QStringLiteral("share/原始数据.TX5"));
    QDir().mkpath(QFileInfo(templ).absolutePath());
    QFile f(templ);
    f.open(QIODevice::WriteOnly);
    f.write("template bytes");
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return templ;
}

} // namespace

TEST(DataFolder, InstalledFirstRunMakesAPrivateFolderAndCopiesTheTemplate)
{
    QTemporaryDir tmp;
    const QString templ = makeTemplate(tmp);
    // The data folder lies under parents that do not exist yet, so prepareDataFolder must create
    // the whole path.
    const QString data = tmp.filePath(QStringLiteral("home/.local/share/晴笺簿"));
    qjb::DataFolderLock lock(data);
    const qjb::StartCheck c = qjb::prepareDataFolder(data, true, templ, lock);
    ASSERT_EQ(c.outcome, qjb::StartCheck::Go) << c.message.toStdString();
    EXPECT_EQ(modeOf(data), 0700);
    const QString db = data + QStringLiteral("/通讯数据.TX5");
    EXPECT_EQ(modeOf(db), 0600);
    EXPECT_EQ(bytes(db), bytes(templ));
    // No temporary ".part" copy may remain after a successful copy.
    EXPECT_FALSE(QFileInfo::exists(db + QStringLiteral(".part")));
    // The template itself must be left unchanged by the copy.
    EXPECT_EQ(bytes(templ), QByteArray("template bytes"));

    // A later run keeps the database it finds.
    QFile f(db);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("edited");
    f.close();
    // A fresh lock stands for the later run; the old one is replaced first.
    lock = qjb::DataFolderLock(data);
    ASSERT_EQ(qjb::prepareDataFolder(data, true, templ, lock).outcome, qjb::StartCheck::Go);
    EXPECT_EQ(bytes(db), QByteArray("edited"));
}

TEST(DataFolder, APortableFolderIsNeitherMadeNorFilledHere)
{
    // The window's own first-run copy handles a build or portable folder, as before.
    QTemporaryDir tmp;
    const QString templ = makeTemplate(tmp);
    qjb::DataFolderLock lock(tmp.path());
    ASSERT_EQ(qjb::prepareDataFolder(tmp.path(), false, templ, lock).outcome, qjb::StartCheck::Go);
    // A portable start copies no database into the folder.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(qjb::kDatabaseFile)));
}

TEST(DataFolder, AFolderThatCannotBeMadeOrWrittenIsRefusedNamingPathAndCause)
{
    QTemporaryDir tmp;
    const QString templ = makeTemplate(tmp);
    // A regular file here means no folder can be made beneath it.
    QFile blocker(tmp.filePath(QStringLiteral("afile")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QDir().mkpath(tmp.filePath(QStringLiteral("closed")));
    // "closed" is r-x for its owner, so it can be listed but nothing can be written or made inside
    // it.
    QFile::setPermissions(tmp.filePath(QStringLiteral("closed")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    struct Case {
        const char *name;
        QString folder;
        bool installed;
        QString cause;
        bool needsNonRoot;
    } cases[] = {
        {"under a file, installed", tmp.filePath(QStringLiteral("afile/晴笺簿")), true,
         QStringLiteral("不是文件夹"), false},
        {"under a file, portable", tmp.filePath(QStringLiteral("afile/晴笺簿")), false,
         QStringLiteral("不是文件夹"), false},
        {"no permission", tmp.filePath(QStringLiteral("closed")), false, QStringLiteral("没有写入权限"), true},
        {"no permission to make it", tmp.filePath(QStringLiteral("closed/晴笺簿")), true,
         QStringLiteral("没有写入权限"), true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Permission cases are skipped when running as root.
        if (k.needsNonRoot && ::geteuid() == 0)
            continue; // permissions do not bind the superuser
        qjb::DataFolderLock lock(k.folder);
        const qjb::StartCheck c = qjb::prepareDataFolder(k.folder, k.installed, templ, lock);
        EXPECT_EQ(c.outcome, qjb::StartCheck::Refuse);
        // Every refusal must name both the folder path and the cause.
        EXPECT_TRUE(c.message.contains(k.folder)) << c.message.toStdString();
        EXPECT_TRUE(c.message.contains(k.cause)) << c.message.toStdString();
    }
}

TEST(DataFolder, AReadOnlyDatabaseIsOpenedForReadingOnly)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    qjb::test::RecordingUi ui;
    QTemporaryDir tmp;
    const QString db = tmp.filePath(qjb::kDatabaseFile);
    const QString password = QStringLiteral("库密码");
    ASSERT_TRUE(store::createTemplate(db, password));
    // Creates a real database holding one folder record, closed again before it is made read-only.
    ASSERT_EQ(DAO数据库::打开数据库(db, password), 0);
    ASSERT_NE(新建文件夹记录(0, QStringLiteral("旧夹")), 0);
    DAO数据库::关闭数据库();
    // Owner read only, so the file becomes 0400.
    QFile::setPermissions(db, QFileDevice::ReadOwner);
    const QByteArray before = bytes(db);

    qjb::DataFolderLock lock(tmp.path());
    // An empty template path with a portable start, so only the existing database is examined.
    const qjb::StartCheck c = qjb::prepareDataFolder(tmp.path(), false, QString(), lock);
    EXPECT_EQ(c.outcome, qjb::StartCheck::Go);
    EXPECT_TRUE(c.readOnly);
    EXPECT_TRUE(c.message.contains(db)) << c.message.toStdString();
    EXPECT_TRUE(c.message.contains(QStringLiteral("没有写入权限"))) << c.message.toStdString();
    EXPECT_TRUE(c.message.contains(QStringLiteral("只读"))) << c.message.toStdString();

    // The engine opens it for reading: what it holds can be read, and the file stays as it was.
    ASSERT_EQ(DAO数据库::打开数据库(db, password), 0);
    // Opening read-only must report nothing through the user interface.
    EXPECT_TRUE(ui.reports.empty());
    EXPECT_EQ(DAO数据库::读取数据库记录(QStringLiteral("晴笺簿"), QStringLiteral("名称=?"), QStringLiteral("名称"),
                                       {QStringLiteral("旧夹")}),
              QStringLiteral("旧夹"));
    DAO数据库::关闭数据库();
    // The file's bytes must be unchanged after opening and reading.
    EXPECT_EQ(bytes(db), before);
}

TEST(DataFolder, AFolderHeldByAnotherRunIsHandedOverUntouched)
{
    QTemporaryDir tmp;
    const QString templ = makeTemplate(tmp);
    const QString data = tmp.filePath(QStringLiteral("data"));
    qjb::DataFolderLock first(data);
    ASSERT_EQ(qjb::prepareDataFolder(data, true, templ, first).outcome, qjb::StartCheck::Go);
    // The database is removed, so any template copy made by the second run would show up in the
    // listing.
    ASSERT_TRUE(QFile::remove(data + u'/' + qjb::kDatabaseFile));
    const QStringList before = QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    qjb::DataFolderLock second(data);
    const qjb::StartCheck c = qjb::prepareDataFolder(data, true, templ, second);
    EXPECT_EQ(c.outcome, qjb::StartCheck::HandOver);
    // The holder is this very process, because the first lock is still held in it.
    EXPECT_EQ(second.holderPid(), qint64(::getpid()));
    // Not even the first run's copy of the template is made by the second.
    EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}
