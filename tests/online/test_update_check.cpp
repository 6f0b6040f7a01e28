/*
 * Exercises the update check run at program start. It reads the version recorded in the update
 * INI, asks the user when that version is newer, and starts the updater either to update or to
 * check again. A RecordingStarter stands in for process creation and a RecordingUi for message
 * boxes, so every start and box is recorded instead of happening. The context gives both folders,
 * the running version, the public key and the starter. Before the question the check also installs
 * a waiting updater copy, but only one whose signature verifies with the context key.
 */
#include "core_app_env.h"
#include "online/signature.h"
#include "online/update_logic.h"
#include "recording_ui.h"
#include "test_keys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qjb::online;
using qjb::test::RecordingUi;
using qjb::test::TestKey;

namespace {

struct StartRecord {
    QString program;
    QStringList arguments;
    QString folder;
    bool minimized;
};

class RecordingStarter : public ProcessStarter
{
public:
    bool start(const QString &program, const QStringList &arguments, const QString &folder, bool minimized) override
    {
        // Each call is recorded with its minimized flag, and the return value lets a test make the
        // start fail.
        starts.push_back({program, arguments, folder, minimized});
        return succeed;
    }
    std::vector<StartRecord> starts;
    bool succeed = true;
};

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UpdateCheck : public ::testing::Test
{
protected:
    UpdateCheckContext context()
    {
        // Both folders are the same temporary directory with a trailing slash; a test that needs
        // them apart changes dataDir afterwards.
        return {dir.path() + u'/', dir.path() + u'/', QStringLiteral("5.0.387"), key.publicKey(), &starter};
    }
    QString path(const QString &name) const { return dir.path() + u'/' + name; }
    void recordVersion(const QByteArray &version)
    {
        // Writes the record in the form the updater leaves: one section per program number,
        // holding its version key.
        writeFile(path(kUpdateIni), "[软件34]\r\n版本=" + version + "\r\n");
    }

    QTemporaryDir dir;
    TestKey key;
    RecordingStarter starter;
    RecordingUi ui;
};

} // namespace

TEST_F(UpdateCheck, QuestionAndStartsTable)
{
    // The check argument ends in 1 because the flag passed is true; the update argument has the
    // same fields without the leading word.
    const QString check = QStringLiteral("检测,34,5.0.387,1234,1");
    const QString update = QStringLiteral("34,5.0.387,1234,1");
    struct Case {
        const char *name;
        QByteArray recorded; // empty: no INI file
        bool updaterPresent;
        int answer;
        bool asked;
        QString started; // the single argument, empty for none
        int result;
        QString box;     // the box after the question, if any
    };
    // Only a recorded version of three numeric parts above 5.0.387, such as 5.0.388, leads to the
    // question. Two parts, four parts, letters or a blank value count as no update, and the
    // updater is started to check again.
    const Case cases[] = {
        {"no ini", "", true, qjb::vbYes, false, check, 0, {}},
        {"newer, yes", "5.0.388", true, qjb::vbYes, true, update, -1, {}},
        {"newer, no", "5.0.388", true, qjb::vbNo, true, check, 0, {}},
        {"two parts", "5.1", true, qjb::vbYes, false, check, 0, {}},
        {"four parts, same", "5.0.387.9", true, qjb::vbYes, false, check, 0, {}},
        {"letters", "a.b.c", true, qjb::vbYes, false, check, 0, {}},
        {"empty value", " ", true, qjb::vbYes, false, check, 0, {}},
        {"newer, yes, no updater", "5.0.388", false, qjb::vbYes, true, {}, 0, updaterNotFoundText()},
        {"no ini, no updater", "", false, qjb::vbYes, false, {}, 0, updaterMissingText()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed first, so each case starts from the folder it describes whatever
        // the previous case left.
        QFile::remove(path(kUpdateIni));
        QFile::remove(path(kUpdaterFile));
        if (!c.recorded.isEmpty())
            recordVersion(c.recorded);
        if (c.updaterPresent)
            writeFile(path(kUpdaterFile), "updater");
        ui.clear();
        ui.answers = {c.answer};
        starter.starts.clear();

        // A result of -1 means the updater was started to update; 0 means the program carries on.
        EXPECT_EQ(更新检测(34, 1234, true, context()), c.result);
        size_t next = 0;
        // When the question is asked it is always the first box, so any error box is looked for
        // after it.
        if (c.asked) {
            ASSERT_GE(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].title, QStringLiteral("发现本软件有新版本"));
            EXPECT_EQ(ui.messages[0].flags, qjb::vbYesNo | qjb::vbExclamation);
            EXPECT_EQ(ui.messages[0].text, updateQuestionText(QStringLiteral("璇舸_晴笺簿")));
            next = 1;
        }
        if (c.box.isEmpty()) {
            EXPECT_EQ(ui.messages.size(), next);
        } else {
            ASSERT_EQ(ui.messages.size(), next + 1);
            EXPECT_EQ(ui.messages[next].text, c.box);
            EXPECT_EQ(ui.messages[next].title, QStringLiteral("出错提示"));
            EXPECT_EQ(ui.messages[next].flags, qjb::vbInformation);
        }
        if (c.started.isEmpty()) {
            EXPECT_TRUE(starter.starts.empty());
        } else {
            ASSERT_EQ(starter.starts.size(), 1u);
            EXPECT_EQ(starter.starts[0].program, path(kUpdaterFile));
            EXPECT_EQ(starter.starts[0].arguments, QStringList{c.started});
            EXPECT_EQ(starter.starts[0].folder, dir.path() + u'/');
            // Only the update start is minimized; the checking start is not.
            EXPECT_EQ(starter.starts[0].minimized, c.result == -1);
        }
    }
}

TEST_F(UpdateCheck, TextsAndFlagArgument)
{
    EXPECT_EQ(updaterMissingText(),
              QStringLiteral("《璇舸软件_在线自动更新.exe》\r\n\r\n文件丢失！\r\n\r\n    此程序是负责自动更新你的软件的，\r\n\r\n让你的"
                             "软件同步保持最新的状态，\r\n\r\n没有他就缺少这功能了，\r\n\r\n建议你重装这个软件。"));
    EXPECT_EQ(updateQuestionText(QStringLiteral("P")),
              QStringLiteral("P\r\n\r\n有新的版本了...........\r\n\r\n你是否要立即在线更新你的软件？\r\n\r\n............感谢使用"
                             "璇舸软件产品！"));
    // The false flag becomes 0 at the end of the argument, and the handle 77 passes through as
    // given.
    EXPECT_EQ(checkArgument(34, QStringLiteral("5.0.387"), 77, false), QStringLiteral("检测,34,5.0.387,77,0"));
}

TEST_F(UpdateCheck, AnUpdaterThatCannotStartDoesNotEndTheProgram)
{
    recordVersion("5.0.388");
    writeFile(path(kUpdaterFile), "updater");
    starter.succeed = false;
    ui.answers = {qjb::vbYes};
    // The user says yes and the updater exists, but the start fails, so the result is 0 and a
    // second box reports it.
    EXPECT_EQ(更新检测(34, 1, true, context()), 0);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, updaterNotStartedText());
}

TEST_F(UpdateCheck, OnlyAVerifiedUpdaterCopyIsInstalled)
{
    TestKey other;
    const QByteArray copy = "new updater build";
    struct Case {
        const char *name;
        QByteArray signature; // empty: no signature file
        bool installed;
    };
    // Signatures are accepted raw or in base64. A missing one, one over other bytes, one from
    // another key, or plain text leaves the old updater in place.
    const Case cases[] = {
        {"good", key.sign(copy), true},
        {"good as base64", key.sign(copy).toBase64(), true},
        {"no signature", {}, false},
        {"bad signature", key.sign("something else"), false},
        {"other key", other.sign(copy), false},
        {"garbage", "not a signature", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(path(kUpdaterFile), "old updater");
        writeFile(path(kUpdaterCopyFile), copy);
        QFile::remove(path(kUpdaterCopySignature));
        if (!c.signature.isEmpty())
            writeFile(path(kUpdaterCopySignature), c.signature);
        ui.clear();
        ui.answers = {qjb::vbNo};
        recordVersion("5.0.388"); // installed before the question, even when the update is declined
        更新检测(34, 1, true, context());
        // An installed copy replaces the updater file and its own file is gone; a refused copy
        // stays where it was.
        EXPECT_EQ(readFile(path(kUpdaterFile)), c.installed ? copy : QByteArray("old updater"));
        EXPECT_EQ(QFile::exists(path(kUpdaterCopyFile)), !c.installed);
        if (c.installed) {
            EXPECT_TRUE(QFileInfo(path(kUpdaterFile)).isExecutable());
        }
    }
    // No key built in: nothing is ever installed.
    writeFile(path(kUpdaterCopySignature), key.sign(copy));
    // The signature is valid for the copy still lying there from the last case, so only the empty
    // key makes this fail.
    EXPECT_FALSE(installUpdaterCopy(dir.path() + u'/', QByteArray()));
}

TEST(Signature, KeyTextAndSignatureFileForms)
{
    TestKey key;
    const QByteArray raw = key.publicKey();
    // The key text is 64 hex digits in either case, with trailing space allowed. 62 digits, or a
    // non-hex digit, gives an empty key.
    EXPECT_EQ(publicKeyFromHex(QString::fromLatin1(raw.toHex())), raw);
    EXPECT_EQ(publicKeyFromHex(QString::fromLatin1(raw.toHex().toUpper()) + u' '), raw);
    EXPECT_TRUE(publicKeyFromHex(QString::fromLatin1(raw.toHex().left(62))).isEmpty());
    EXPECT_TRUE(publicKeyFromHex(QString::fromLatin1(raw.toHex().left(63)) + u'g').isEmpty());
    EXPECT_TRUE(publicKeyFromHex(QString()).isEmpty());

    QTemporaryDir dir;
    const QByteArray message = "package bytes";
    const QByteArray signature = key.sign(message);
    struct Case {
        const char *name;
        QByteArray content;
        bool readable;
    };
    // A signature file may hold the 64 raw bytes, hex or base64 with a line end. 63 bytes or other
    // text reads as empty.
    const Case cases[] = {
        {"raw", signature, true},
        {"hex", signature.toHex() + "\n", true},
        {"base64", signature.toBase64() + "\r\n", true},
        {"short", signature.left(63), false},
        {"text", "signed by me", false},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeFile(path, c.content);
        const QByteArray got = readSignatureFile(path);
        EXPECT_EQ(!got.isEmpty(), c.readable) << c.name;
        if (c.readable) {
            // Each readable form decodes to a signature that verifies the original message.
            EXPECT_TRUE(verifyEd25519(raw, message, got)) << c.name;
        }
    }
    // One added byte is enough for verification to fail.
    EXPECT_FALSE(verifyEd25519(raw, message + "!", signature));
    EXPECT_FALSE(verifyEd25519(QByteArray(32, '\0'), message, signature));
}

TEST_F(UpdateCheck, ProgramFilesFromTheProgramFolderAndTheRecordFromTheDataFolder)
{
    QTemporaryDir data;
    const QString dataDir = data.path() + u'/';
    UpdateCheckContext c = context();
    // The data folder is set apart from the program folder, so each file can be traced to the
    // folder it was read from.
    c.dataDir = dataDir;
    const QByteArray copy = "new updater build";
    writeFile(path(kUpdaterFile), "updater");
    writeFile(path(kUpdaterCopyFile), copy);
    writeFile(path(kUpdaterCopySignature), key.sign(copy));
    // Whatever lies in the data folder under the program's names is neither run nor installed.
    writeFile(dataDir + kUpdaterCopyFile, "stray copy");
    // The data folder's copy is correctly signed for its own bytes, so it is left alone because of
    // where it lies, not because of its signature.
    writeFile(dataDir + kUpdaterCopySignature, key.sign("stray copy"));
    writeFile(dataDir + kUpdateIni, "[软件34]\r\n版本=5.0.388\r\n");
    // The program folder's record says 5.0.1, older than the running 5.0.387. The question still
    // appears, so the record was read from the data folder's 5.0.388.
    writeFile(path(kUpdateIni), "[软件34]\r\n版本=5.0.1\r\n");
    ui.answers = {qjb::vbYes};

    EXPECT_EQ(更新检测(34, 1234, true, c), -1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, QStringLiteral("发现本软件有新版本"));
    ASSERT_EQ(starter.starts.size(), 1u);
    EXPECT_EQ(starter.starts[0].program, path(kUpdaterFile));
    EXPECT_EQ(starter.starts[0].folder, dir.path() + u'/');
    EXPECT_EQ(readFile(path(kUpdaterFile)), copy);
    EXPECT_EQ(readFile(dataDir + kUpdaterCopyFile), QByteArray("stray copy"));
    // The updater runs from the program folder, and no updater file appears in the data folder.
    EXPECT_FALSE(QFile::exists(dataDir + kUpdaterFile));
}
