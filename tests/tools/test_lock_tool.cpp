// qjbtool lock / unlock / check / export on a sealed folder, run as their own processes.
#include "readable_words.h"
#include "recording_ui.h"
#include "engine/dao_database.h"
#include "crypto/folder_lock.h"
#include "crypto/keyring.h"
#include "store/record_ops.h"
#include "crypto/seal.h"
#include "engine/search_index.h"
#include "store/backup.h"
#include "store/template_db.h"

#include "tool_run.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// Runs the tool with the database password in QJB_DB_PASSWORD and writes input to its stdin.
// Closing stdin lets the tool see the end of input. The wait is up to 60 seconds, and a run that
// does not end normally reports code -1.
ToolRun toolWithInput(const QStringList &args, const QString &password, const QByteArray &input)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QJB_DB_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QJBTOOL_PATH), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Each test starts from a new database with the folder 私密 and its card 秘密卡, not yet locked.
class LockTool : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(store::createTemplate(db, pw));
        ASSERT_EQ(DAO数据库::打开数据库(db, pw), 0);
        vault = 新建文件夹记录(0, QStringLiteral("私密"));
        card = 新建文件记录(vault, QStringLiteral("秘密卡"), 2, QStringLiteral("不该出现TopSecret"));
        DAO数据库::关闭数据库();
    }
    // Closes any database left open by a failed assertion. It also clears the keyring, so keys
    // opened in one test cannot open folders in the next.
    void TearDown() override
    {
        DAO数据库::关闭数据库();
        store::Keyring::instance().clear();
    }
    // Runs lock or unlock on the fixture's folder, with the folder password written to stdin.
    ToolRun run(const char *cmd, const QByteArray &input)
    {
        return toolWithInput({QString::fromLatin1(cmd), db, QString::number(vault)}, pw, input);
    }
    // The stored value, read in this process without any key.
    QString stored(int id, const QString &column)
    {
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(DAO数据库::打开数据库(db, pw), 0);
        // Cleared after the open, so no key held in this process can decrypt the value read.
        store::Keyring::instance().clear();
        dao::Recordset rs =
            DAO数据库::db().OpenRecordset(QStringLiteral("select %1 from 晴笺簿 where ID=?").arg(column), {id});
        const QString v = rs.Fields(column).Value().toString();
        rs.Close();
        DAO数据库::关闭数据库();
        return v;
    }

    // Backups of the database as it is now, in the folder beside it, one a day from t0 on.
    QStringList backupsNow(int count)
    {
        QStringList made;
        for (int i = 0; i < count; ++i) {
            // The time is t0 plus the count of backups made so far across calls, so each backup
            // gets its own day. Two calls asking for 2 each use days 0 and 1, then 2 and 3.
            const backup::Result r = backup::make(db, pw, backupFolder(), 10, {}, t0.addDays(made.size() + taken));
            EXPECT_TRUE(r.ok) << r.error.toStdString();
            made << r.path;
        }
        // taken carries the day count over to the next call.
        taken += count;
        return made;
    }
    QString backupFolder() const { return backup::defaultFolder(dir.path() + u'/'); }
    // A card under the folder whose words the search index holds too.
    void addContact()
    {
        ASSERT_EQ(DAO数据库::打开数据库(db, pw), 0);
        contact = 新建文件记录(vault, QStringLiteral("机密联系人"), 2,
                               QStringLiteral("地址:火星基地七号舱\r\n电话:02199887766"));
        ASSERT_GT(contact, 0);
        // Updates the search index, so the index also holds the contact's words in the database
        // and in every backup made after this call.
        ASSERT_TRUE(store::catchUpSearchIndex(DAO数据库::db()));
        DAO数据库::关闭数据库();
    }

    qjb::test::RecordingUi ui;
    QTemporaryDir dir;
    // The time of the first backup; each later backup is one day after the one before it.
    const QDateTime t0 = QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0));
    int taken = 0, contact = 0;
    // The folder's words as bytes in the file, each Chinese one in its pairs too (as the index keeps them).
    std::string readable(const QString &file) const
    {
        const QStringList words{QStringLiteral("机密联系人"), QStringLiteral("火星基地七号舱"),
                                QStringLiteral("02199887766"), QStringLiteral("秘密卡"), QStringLiteral("TopSecret")};
        // An empty string means none of the words was found in the file's bytes.
        return qjb::test::readableWords(qjb::test::wholeFile(file), words).join(u',').toStdString();
    }
    // Built from dir's path, so it has to be declared after dir; members are initialised in
    // declaration order.
    const QString db = dir.filePath(QStringLiteral("通讯数据.TX5"));
    const QString pw = QStringLiteral("库密码");
    int vault = 0, card = 0;
};

TEST_F(LockTool, LockSealsUnlockOpensAndAWrongPasswordChangesNothing)
{
    // The folder password, ended by a line break, on stdin.
    ToolRun locked = run("lock", "芝麻\n");
    ASSERT_EQ(locked.code, 0) << locked.err.toStdString();
    // Read back without a key, the card's content is sealed text, and the folder's content is the
    // lock record.
    EXPECT_TRUE(store::seal::isSealed(stored(card, QStringLiteral("内容"))));
    EXPECT_TRUE(store::seal::isLockRecord(stored(vault, QStringLiteral("内容"))));

    ToolRun check = toolWithInput({QStringLiteral("check"), db}, pw, {});
    EXPECT_EQ(check.code, 0) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains("sealed folders: ok"));

    ToolRun exported = toolWithInput({QStringLiteral("export"), db}, pw, {});
    EXPECT_FALSE(exported.out.contains("TopSecret"));
    // The same export, given the folder's password, shows the card's text in the clear.
    ToolRun opened = toolWithInput(
        {QStringLiteral("export"), db, QStringLiteral("--folder-password"), QStringLiteral("%1=芝麻").arg(vault)}, pw,
        {});
    EXPECT_TRUE(opened.out.contains("不该出现TopSecret")) << opened.out.toStdString();

    struct Case {
        const char *cmd;
        QByteArray input;
        int code;
    } refused[] = {{"unlock", "芝\n", 1}, {"unlock", "\n", 1}, {"lock", "别的\n", 1}};
    for (const Case &c : refused) {
        EXPECT_EQ(run(c.cmd, c.input).code, c.code) << c.cmd << c.input.toStdString();
        EXPECT_TRUE(store::seal::isSealed(stored(card, QStringLiteral("内容"))));
    }

    // Spaces around the password and the CR before the line break are stripped, so this input
    // still unlocks.
    ToolRun unlocked = run("unlock", " 芝麻 \r\n");
    ASSERT_EQ(unlocked.code, 0) << unlocked.err.toStdString();
    // Read back, the content carries one trailing space, just as in the test where the folder was
    // never locked.
    EXPECT_EQ(stored(card, QStringLiteral("内容")), QStringLiteral("不该出现TopSecret "));
    EXPECT_EQ(stored(card, QStringLiteral("名称")), QStringLiteral("秘密卡"));
}

// Folder passwords for export and search come from a descriptor, as lock and unlock read theirs,
// never from the command line that every user sees through ps; the old option says so.
TEST_F(LockTool, FolderPasswordsComeFromADescriptorNotTheCommandLine)
{
    ASSERT_EQ(run("lock", "芝麻\n").code, 0);
    // The descriptor's format: one ID=password line per folder.
    const QByteArray given = QStringLiteral("%1=芝麻\n").arg(vault).toUtf8();
    // Search prints each matching card's ID on its own line.
    const QByteArray cardLine = QByteArray::number(card) + '\n';
    const QString fd0 = QStringLiteral("0"), fdOpt = QStringLiteral("--password-fd");
    struct Case {
        const char *what;
        QStringList args;
        QByteArray input, shown;
    } cases[] = {
        {"tree", {QStringLiteral("export"), db, fdOpt, fd0}, given, "不该出现TopSecret"},
        {"json",
         {QStringLiteral("export"), db, QStringLiteral("--format"), QStringLiteral("json"), fdOpt, fd0},
         given,
         "不该出现TopSecret"},
        {"search", {QStringLiteral("search"), db, QStringLiteral("TopSecret"), fdOpt, fd0}, "\r\n" + given, cardLine},
        {"pinyin search", {QStringLiteral("search"), db, QStringLiteral("mmk"), fdOpt, fd0}, given, cardLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = toolWithInput(c.args, pw, c.input);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.shown)) << r.out.toStdString();
        EXPECT_FALSE(r.err.contains("warning")) << r.err.toStdString();
        // The same arguments with nothing on stdin must not open the folder.
        EXPECT_FALSE(toolWithInput(c.args, pw, {}).out.contains(c.shown)) << "nothing given, nothing opened";
    }

    // Queries on standard input, the passwords on descriptor 3.
    const QString passwords = dir.filePath(QStringLiteral("密码"));
    QFile f(passwords);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(given);
    f.close();
    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QJB_DB_PASSWORD"), pw);
    sh.setProcessEnvironment(env);
    // The shell keeps stdin for the queries ("-") and opens the password file as descriptor 3
    // before running the tool, whose path is $0.
    sh.start(QStringLiteral("/bin/sh"),
             {QStringLiteral("-c"), QStringLiteral("exec \"$0\" search \"$1\" - --password-fd 3 3<\"$2\""),
              QStringLiteral(QJBTOOL_PATH), db, passwords});
    sh.write("TopSecret\n");
    sh.closeWriteChannel();
    ASSERT_TRUE(sh.waitForFinished(60000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    // One query gives the card's line followed by one more line break.
    EXPECT_EQ(sh.readAllStandardOutput(), cardLine + '\n');

    // Queries and passwords cannot both come from standard input, so the tool exits with 1.
    const ToolRun clash = toolWithInput({QStringLiteral("search"), db, QStringLiteral("-"), fdOpt, fd0}, pw, given);
    EXPECT_EQ(clash.code, 1);
    EXPECT_TRUE(clash.err.contains("standard input carries the queries")) << clash.err.toStdString();
    // A line without the ID= form is refused, and the error names its line number.
    const ToolRun badLine = toolWithInput({QStringLiteral("export"), db, fdOpt, fd0}, pw, "芝麻\n");
    EXPECT_EQ(badLine.code, 1);
    EXPECT_TRUE(badLine.err.contains("line 1")) << badLine.err.toStdString();

    // The old option still opens, with a warning; --help warns of it.
    const ToolRun old = toolWithInput(
        {QStringLiteral("export"), db, QStringLiteral("--folder-password"), QString::fromUtf8(given).trimmed()}, pw,
        {});
    EXPECT_EQ(old.code, 0);
    EXPECT_TRUE(old.out.contains("不该出现TopSecret"));
    EXPECT_TRUE(old.err.contains("warning: --folder-password ID=PASSWORD") && old.err.contains("(ps)"))
        << old.err.toStdString();
    const ToolRun help = toolWithInput({QStringLiteral("--help")}, pw, {});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("--password-fd N")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("WARNING: --folder-password ID=PASSWORD")) << help.out.toStdString();
}

// A lock asking for more work than a try may cost is named as damaged wherever the tool reads
// it, and no password is tried on it.
TEST_F(LockTool, ADamagedLockIsNamedWithoutTryingAPassword)
{
    ASSERT_EQ(run("lock", "芝麻\n").code, 0);
    ASSERT_EQ(DAO数据库::打开数据库(db, pw), 0);
    {
        dao::Recordset rs =
            DAO数据库::db().OpenRecordset(QStringLiteral("select 内容 from 晴笺簿 where ID=?"), {vault});
        QStringList record = rs.Fields(QStringLiteral("内容")).Value().toString().split(u'$');
        rs.Close();
        // Only the third field, counting from 0 after splitting on $, changes; the rest of the
        // record stays as lock wrote it.
        record[2] = QStringLiteral("4"); // passes: one more than a try may ask
        DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set 内容=? where ID=?"), {record.join(u'$'), vault});
    }
    DAO数据库::关闭数据库();
    // The message that every run below must print for this folder; it names the folder in quotes.
    const QByteArray named = 文件夹锁损坏说明(vault, QStringLiteral("私密")).toUtf8();
    ASSERT_TRUE(named.contains("“私密”"));
    const QByteArray given = QStringLiteral("%1=芝麻\n").arg(vault).toUtf8();
    struct Case {
        const char *what;
        QStringList args;
        QByteArray input;
        int code; // an export goes on without the folder, as without its password
    } cases[] = {
        {"unlock", {QStringLiteral("unlock"), db, QString::number(vault)}, "芝麻\n", 1},
        {"search",
         {QStringLiteral("search"), db, QStringLiteral("x"), QStringLiteral("--password-fd"), QStringLiteral("0")},
         given,
         1},
        {"export",
         {QStringLiteral("export"), db, QStringLiteral("--format"), QStringLiteral("json"),
          QStringLiteral("--password-fd"), QStringLiteral("0")},
         given,
         0},
        {"check", {QStringLiteral("check"), db}, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = toolWithInput(c.args, pw, c.input);
        // Unlock, search and check fail with 1, and the export still exits with 0.
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE((r.out + r.err).contains(named)) << (r.out + r.err).toStdString();
    }
    // None of the runs opened the folder, so the card is still sealed.
    EXPECT_TRUE(store::seal::isSealed(stored(card, QStringLiteral("内容"))));
}

TEST_F(LockTool, RefusedWhileTheDatabaseIsHeldOpen)
{
    // This process holds the database open, so the tool's lock has to be refused.
    ASSERT_EQ(DAO数据库::打开数据库(db, pw), 0);
    const ToolRun r = run("lock", "芝麻\n");
    // The refusal is code 3, and after the database is closed here the card is still in plain
    // text.
    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    DAO数据库::关闭数据库();
    EXPECT_EQ(stored(card, QStringLiteral("内容")), QStringLiteral("不该出现TopSecret "));
}

TEST_F(LockTool, CheckFindsPlainTextAndMalformedCiphertextUnderASealedFolder)
{
    ASSERT_EQ(run("lock", "芝麻\n").code, 0);
    ASSERT_EQ(DAO数据库::打开数据库(db, pw), 0);
    // A plain card moved under the sealed folder by SQL, so it never went through sealing.
    const int plain = 新建文件记录(0, QStringLiteral("明文"), 2, QStringLiteral("x"));
    DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set 目录ID=? where ID=?"), {vault, plain});
    // The card's sealed value is replaced by a malformed one.
    DAO数据库::db().Execute(QStringLiteral("update 晴笺簿 set 内容=? where ID=?"),
                            {QStringLiteral("\x01qjbs1$%1$@@").arg(vault), card});
    DAO数据库::关闭数据库();
    const ToolRun r = toolWithInput({QStringLiteral("check"), db}, pw, {});
    EXPECT_EQ(r.code, 1);
    // Three problems are counted; the test checks the messages for the malformed card and for the
    // plain one's name.
    EXPECT_TRUE(r.out.contains("sealed folders: 3 problems")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("ID %1 内容: 密文格式不对").arg(card).toUtf8())) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("ID %1 名称: 加密文件夹下有未加密的内容").arg(plain).toUtf8()));
}

// Same as in the backup tests: an unreadable file gives an empty array.
QByteArray sha256(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// Backups made before the lock held the folder's words in the clear: the lock seals it in each
// of them with the same lock, so the same password opens it there, and leaves no word behind.
TEST_F(LockTool, LockSealsTheFolderInEachBackupMadeBefore)
{
    // The contact and the search index both go into the two backups taken next.
    addContact();
    const QStringList ours = backupsNow(2);
    ASSERT_EQ(ours.size(), 2);
    // Another database's backup beside them is not this lock's to touch.
    const QString other = QDir(backupFolder()).filePath(QStringLiteral("别的-20260301-080000.TX5"));
    ASSERT_TRUE(QFile::copy(ours[0], other));
    for (const QString &b : ours)
        ASSERT_NE(readable(b), "") << "the scan finds the plain text";

    const ToolRun locked = run("lock", "芝麻\n");
    ASSERT_EQ(locked.code, 0) << locked.err.toStdString();
    // Two backups are reported as sealed; the other database's copy is not counted.
    EXPECT_TRUE(locked.out.contains("sealed in 2 backups")) << locked.out.toStdString();
    const QString record = stored(vault, QStringLiteral("内容"));
    ASSERT_TRUE(store::seal::isLockRecord(record));
    for (const QString &b : ours) {
        SCOPED_TRACE(b.toStdString());
        EXPECT_EQ(readable(b), "");
        EXPECT_EQ(backup::check(b, pw), QString());
        // Bits 0x0077 are the group and other permissions, and all of them must still be clear.
        EXPECT_EQ((QFileInfo(b).permissions() & 0x0077).toInt(), 0) << "still its owner's alone";
        dao::Database d = dao::DBEngine::OpenDatabase(b, false, true, QStringLiteral(";pwd=") + pw);
        // Cleared after opening the backup, so its sealed rows can be read only once openLock has
        // been given the password.
        store::Keyring::instance().clear();
        dao::Recordset rs = d.OpenRecordset(QStringLiteral("select 内容 from 晴笺簿 where ID=?"), {vault});
        // Each backup holds the same lock record as the live database, so one password opens them
        // all.
        EXPECT_EQ(rs.Fields(QStringLiteral("内容")).Value().toString(), record);
        rs.Close();
        // After openLock succeeds, the contact's name and address read back in clear from the
        // backup.
        ASSERT_TRUE(store::seal::openLock(record, QStringLiteral("芝麻")));
        dao::Recordset cards = d.OpenRecordset(QStringLiteral("select 名称, 内容 from 晴笺簿 where ID=?"), {contact});
        ASSERT_FALSE(cards.Eof());
        EXPECT_EQ(cards.Fields(QStringLiteral("名称")).Value().toString(), QStringLiteral("机密联系人"));
        EXPECT_TRUE(cards.Fields(QStringLiteral("内容")).Value().toString().contains(QStringLiteral("火星基地七号舱")));
        cards.Close();
        d.Close();
        // Cleared again, so that each backup is opened from no key.
        store::Keyring::instance().clear();
    }
    // The other database's copy still holds the words in the clear.
    EXPECT_NE(readable(other), "");
    // Hidden files are listed too, so a temporary file left by sealing would break the comparison.
    QStringList files = QDir(backupFolder()).entryList(QDir::Files | QDir::Hidden);
    files.sort();
    QStringList want = QStringList{QFileInfo(other).fileName()} +
                       QStringList{QFileInfo(ours[0]).fileName(), QFileInfo(ours[1]).fileName()};
    want.sort();
    EXPECT_EQ(files, want) << "nothing left behind";
}

// A backup made before the folder existed, and a damaged one, cannot be sealed: the lock names
// each and leaves it as it was; the others are sealed.
TEST_F(LockTool, BackupsThatCannotBeSealedAreNamed)
{
    addContact();
    const QStringList made = backupsNow(3);
    ASSERT_EQ(made.size(), 3);
    // Three backups: one stays sealable, one loses the folder, and one is damaged.
    const QString &good = made[0], &withoutFolder = made[1], &damaged = made[2];
    {
        dao::Database d = dao::DBEngine::OpenDatabase(withoutFolder, false, false, QStringLiteral(";pwd=") + pw);
        // The folder and the rows directly under it are removed from this backup.
        d.Execute(QStringLiteral("delete from 晴笺簿 where ID=? or 目录ID=?"), {vault, vault});
        d.Close();
    }
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The first 4096 bytes are kept, and every byte after them is overwritten.
        f.seek(4096);
        f.write(QByteArray(int(f.size()) - 4096, '\xA5'));
    }
    const QByteArray before[] = {sha256(withoutFolder), sha256(damaged)};

    const ToolRun locked = run("lock", "芝麻\n");
    // The lock still succeeds. It names each backup it could not seal on stderr, and leaves the
    // sealable one out of that list.
    ASSERT_EQ(locked.code, 0) << locked.err.toStdString();
    EXPECT_EQ(readable(good), "");
    for (const QString &b : {withoutFolder, damaged})
        EXPECT_TRUE(locked.err.contains(QFileInfo(b).fileName().toUtf8())) << locked.err.toStdString();
    EXPECT_FALSE(locked.err.contains(QFileInfo(good).fileName().toUtf8()));
    EXPECT_EQ(sha256(withoutFolder), before[0]);
    EXPECT_EQ(sha256(damaged), before[1]);
    // The folder still holds only the three backups.
    EXPECT_EQ(QDir(backupFolder()).entryList(QDir::Files | QDir::Hidden).size(), 3) << "nothing left behind";
}

} // namespace
