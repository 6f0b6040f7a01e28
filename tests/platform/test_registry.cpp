/*
 * Tests the registry layer in 读写注册表, which here keeps values in a store file named by 注册表文件() and
 * serves some keys from desktop files: the default browser through mimeapps.list and .desktop
 * entries, and run-at-login through autostart entries. The Registry fixture points every XDG
 * folder into one temporary directory, so the store, the autostart folder and the application
 * entries all land there and are removed with it. Most operations report through 最后状态() rather
 * than a return value, so tests check it right after each call; format errors go to the recording
 * UI instead, and tests assert ui.messages stays empty where none is expected.
 */
#include "platform/registry.h"
#include "platform/registry_desktop.h"
#include "recording_ui.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace 读写注册表;

namespace {

// Each of these is saved in SetUp and restored in TearDown; XDG_CURRENT_DESKTOP is unset rather
// than redirected.
const char *const kXdgVars[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
                                "XDG_CURRENT_DESKTOP"};

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates missing parent folders first, since tests write into nested XDG paths such as
    // applications/org.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every XDG folder points into a temporary folder of its own.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each variable's value and whether it was set at all are saved first; the flag lets
        // TearDown unset a variable that was absent instead of leaving it set to empty.
        for (const char *v : kXdgVars)
            saved.push_back({v, qgetenv(v), qEnvironmentVariableIsSet(v)});
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", dir.filePath(QStringLiteral("etc")).toUtf8());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_DATA_DIRS", dir.filePath(QStringLiteral("share")).toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    void TearDown() override
    {
        for (const auto &s : saved)
            s.set ? qputenv(s.name, s.value) : qunsetenv(s.name);
    }

    // config() and data() build the paths the code under test resolves through XDG_CONFIG_HOME and
    // XDG_DATA_HOME as set in SetUp.
    QString config(const QString &rel) { return dir.filePath(QStringLiteral("config/") + rel); }
    QString data(const QString &rel) { return dir.filePath(QStringLiteral("data/") + rel); }

    struct Saved {
        const char *name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> saved;
    QTemporaryDir dir;
    // Collects the messages the code under test shows, each with its text and flags.
    qjb::test::RecordingUi ui;
};

// The value tests write under this key, whose names are not ASCII.
const QString kKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\璇舸\\晴笺簿");

} // namespace

TEST_F(Registry, PathFormat)
{
    // 分解注册表路径 returns the root's value and rewrites path in place to the part after the first
    // backslash. An unknown root such as HKEY_FOO gives 0 with no message yet still strips its
    // prefix; a trailing backslash with nothing after it, a path with no root, and a lower-case
    // root are refused with one OK-only message quoting the path. A bare root like HKEY_USERS is
    // accepted with an empty rest.
    struct Case {
        const char16_t *path;
        std::uint32_t root;
        const char16_t *sub;
        bool refused;
    } cases[] = {
        {u"HKEY_CLASSES_ROOT\\.htm", HKEY_CLASSES_ROOT, u".htm", false},
        {u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft", HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft", false},
        {u"HKEY_USERS", HKEY_USERS, u"", false},
        {u"HKEY_DYN_DATA\\x", HKEY_DYN_DATA, u"x", false},
        {u"HKEY_FOO\\x", 0, u"x", false},
        {u"HKEY_CLASSES_ROOT\\", 0, nullptr, true},
        {u"SOFTWARE\\Microsoft", 0, nullptr, true},
        {u"hkey_classes_root\\.htm", 0, nullptr, true},
    };
    for (const Case &c : cases) {
        // Messages are cleared per case so each refused path is checked to produce exactly one.
        ui.clear();
        const QString original = QString::fromUtf16(c.path);
        QString path = original;
        EXPECT_EQ(分解注册表路径(path), c.root) << original.toStdString();
        if (c.refused) {
            ASSERT_EQ(ui.messages.size(), 1u) << original.toStdString();
            EXPECT_EQ(ui.messages[0].text, QStringLiteral("不正确的格式：\n\n") + original);
            EXPECT_EQ(ui.messages[0].flags, qjb::vbOKOnly);
        } else {
            EXPECT_TRUE(ui.messages.empty()) << original.toStdString();
            EXPECT_EQ(path, QString::fromUtf16(c.sub));
        }
    }
    // Refused and unknown paths neither write nor read anything.
    写注册表字符串(QStringLiteral("HKEY_CURRENT_USER\\"), QStringLiteral("a"), QStringLiteral("b"));
    写注册表字符串(QStringLiteral("HKEY_FOO\\x"), QStringLiteral("a"), QStringLiteral("b"));
    新建注册表键(QStringLiteral("Software\\x"));
    // The store file appears only on a successful write, so its absence shows none of the three
    // calls got through.
    EXPECT_FALSE(QFile::exists(注册表文件()));
    // A read through an unknown root returns the text 错误 rather than an empty string.
    EXPECT_EQ(读注册表数值(QStringLiteral("HKEY_FOO\\x"), QStringLiteral("a")), QStringLiteral("错误"));
}

TEST_F(Registry, ValuesRoundTripAndFailures)
{
    写注册表字符串(kKey, QStringLiteral("路径"), QStringLiteral("/opt/晴笺簿 -a"));
    EXPECT_EQ(最后状态(), 成功);
    // Numbers from -5 up to 0x7fffffff are stored whole and read back as decimal text.
    写注册表数值(kKey, QStringLiteral("次数"), -5);
    写注册表数值(kKey, QStringLiteral("大"), 0x7fffffff);
    写注册表二进制(kKey, QStringLiteral("块"), QStringLiteral("ab中"));
    // An empty string is a real value: reading it gives an empty result with 成功, unlike a missing
    // name below.
    写注册表字符串(kKey, QStringLiteral("空"), QString());
    // 254 characters is the longest string shown to read back; the 255-character write is not
    // checked, but reading it gives an empty string and 数据太多.
    写注册表字符串(kKey, QStringLiteral("长254"), QString(254, u'x'));
    写注册表字符串(kKey, QStringLiteral("长255"), QString(255, u'x'));
    EXPECT_TRUE(QFile::exists(注册表文件()));

    // Key and value names compare without regard to case.
    const QString lower = kKey.toLower().replace(QStringLiteral("hkey_current_user"), QStringLiteral("HKEY_CURRENT_USER"));
    EXPECT_EQ(读注册表字符串(lower, QStringLiteral("路径")), QStringLiteral("/opt/晴笺簿 -a"));
    EXPECT_EQ(读注册表数值(kKey, QStringLiteral("次数")), QStringLiteral("-5"));
    EXPECT_EQ(读注册表数值(kKey, QStringLiteral("大")), QStringLiteral("2147483647"));
    EXPECT_EQ(读注册表二进制(kKey, QStringLiteral("块")), QStringLiteral("ab中"));
    EXPECT_EQ(读注册表字符串(kKey, QStringLiteral("空")), QString());
    EXPECT_EQ(最后状态(), 成功);
    EXPECT_EQ(读注册表字符串(kKey, QStringLiteral("长254")), QString(254, u'x'));
    EXPECT_EQ(读注册表字符串(kKey, QStringLiteral("长255")), QString());
    EXPECT_EQ(最后状态(), 数据太多);
    // Reading a string value as a number fails with the text 错误.
    EXPECT_EQ(读注册表数值(kKey, QStringLiteral("路径")), QStringLiteral("错误"));

    // A missing name reads as an empty string with 键名错误 through the string reader, but as 错误
    // through the binary reader.
    EXPECT_EQ(读注册表字符串(kKey, QStringLiteral("无")), QString());
    EXPECT_EQ(最后状态(), 键名错误);
    EXPECT_EQ(读注册表二进制(kKey, QStringLiteral("无")), QStringLiteral("错误"));

    // Removing 路径 leaves 次数 in the same key in place.
    删除注册表值(kKey, QStringLiteral("路径"));
    EXPECT_EQ(最后状态(), 成功);
    EXPECT_EQ(读注册表字符串(kKey, QStringLiteral("路径")), QString());
    EXPECT_EQ(最后状态(), 键名错误);
    EXPECT_EQ(读注册表数值(kKey, QStringLiteral("次数")), QStringLiteral("-5"));

    新建注册表键(kKey + QStringLiteral("\\子键\\孙键"));
    写注册表数值(kKey + QStringLiteral("\\子键"), QStringLiteral("n"), 7);
    // The parent of kKey is deleted with two levels of subkeys below it, and every value beneath
    // it is gone afterwards.
    删除注册表键(QStringLiteral("HKEY_CURRENT_USER\\Software\\璇舸"));
    EXPECT_EQ(最后状态(), 成功);
    EXPECT_EQ(读注册表数值(kKey, QStringLiteral("次数")), QStringLiteral("错误"));
    EXPECT_EQ(读注册表数值(kKey + QStringLiteral("\\子键"), QStringLiteral("n")), QStringLiteral("错误"));
    // Deleting a key that no longer exists sets 键名错误.
    删除注册表键(QStringLiteral("HKEY_CURRENT_USER\\Software\\璇舸"));
    EXPECT_EQ(最后状态(), 键名错误);
    // None of these calls, the failed reads included, shows a message.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Registry, DamagedStoreIsNeitherReadNorOverwritten)
{
    // The store holds malformed JSON.
    writeFile(注册表文件(), "{\"keys\": {broken");
    EXPECT_EQ(读注册表字符串(kKey, QStringLiteral("a")), QString());
    EXPECT_EQ(最后状态(), 数据库已损坏);
    // A write to a damaged store is refused too, and the bytes on disk stay exactly as they were.
    写注册表字符串(kKey, QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(最后状态(), 数据库已损坏);
    EXPECT_EQ(readFile(注册表文件()), QByteArray("{\"keys\": {broken"));
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Registry, DefaultBrowserFromTheDesktop)
{
    // No browser set: nothing to read.
    EXPECT_EQ(读注册表字符串(QStringLiteral("HKEY_CLASSES_ROOT\\.htm"), QString()), QString());
    EXPECT_EQ(最后状态(), 键名错误);

    // The browser entry's Exec quotes a path with a space and ends in the %U field code.
    writeFile(data(QStringLiteral("applications/web-browser.desktop")),
              "[Desktop Entry]\nName=Web\nExec=\"/opt/My Browser/browser\" --new-window %U\n");
    // The handler list names a missing entry first; the lookup passes over it to the first id that
    // has a file.
    writeFile(config(QStringLiteral("mimeapps.list")),
              "[Default Applications]\nx-scheme-handler/http=gone.desktop;web-browser.desktop;\n");
    const QString id = 读注册表字符串(QStringLiteral("HKEY_CLASSES_ROOT\\.htm"), QString());
    EXPECT_EQ(id, QStringLiteral("web-browser.desktop"));
    // The open command under that id is the Exec line in Windows form, with %U turned into %1 and
    // the quoted path kept as written.
    EXPECT_EQ(读注册表字符串(QStringLiteral("HKEY_CLASSES_ROOT\\") + id + QStringLiteral("\\shell\\open\\command"), QString()),
              QStringLiteral("\"/opt/My Browser/browser\" --new-window %1"));
    EXPECT_EQ(最后状态(), 成功);
    // The id may name an entry in a vendor folder.
    writeFile(data(QStringLiteral("applications/org/browser.desktop")), "[Desktop Entry]\nExec=org-browser %u\n");
    // The id org-browser.desktop is found at applications/org/browser.desktop, the dash standing
    // for the folder separator.
    EXPECT_EQ(qjb::desktop::openCommand(QStringLiteral("org-browser.desktop")), QStringLiteral("org-browser %1"));
    // A program given by name is looked up on PATH, as Windows commands carry full paths.
    writeFile(data(QStringLiteral("applications/sh.desktop")), "[Desktop Entry]\nExec=sh -c x %u\n");
    // sh is replaced by its full path from PATH; the rest of the line is converted as usual.
    EXPECT_EQ(qjb::desktop::openCommand(QStringLiteral("sh.desktop")),
              QStandardPaths::findExecutable(QStringLiteral("sh")) + QStringLiteral(" -c x %1"));
    writeFile(data(QStringLiteral("applications/none.desktop")), "[Desktop Entry]\nExec=qjb-no-such-program %u\n");
    // A program not found on PATH keeps its bare name.
    EXPECT_EQ(qjb::desktop::openCommand(QStringLiteral("none.desktop")), QStringLiteral("qjb-no-such-program %1"));
    // An id that would leave the applications folder is not followed.
    EXPECT_EQ(qjb::desktop::openCommand(QStringLiteral("../applications/web-browser.desktop")), std::nullopt);
}

TEST(DesktopExec, FieldCodesBecomeTheWindowsForm)
{
    // %u, %U and %F become %1; %i, %c and %k are dropped but the spaces around them stay, so
    // browser %i %c %k %u leaves four spaces before %1. %% becomes one %, an escaped quote inside
    // a quoted argument loses its backslash while the outer quotes stay, and \s becomes a space.
    struct Case {
        const char16_t *exec, *command;
    } cases[] = {
        {u"firefox %u", u"firefox %1"},
        {u"chromium --profile %F", u"chromium --profile %1"},
        {u"browser %i %c %k %u", u"browser    %1"},
        {u"run 100%% %u", u"run 100% %1"},
        {u"\"/opt/a b/c\" \"arg \\\"x\\\"\" %U", u"\"/opt/a b/c\" \"arg \"x\"\" %1"},
        {u"/opt/a\\sb %u", u"/opt/a b %1"},
        {u"plain", u"plain"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qjb::desktop::execToCommand(QString::fromUtf16(c.exec)), QString::fromUtf16(c.command))
            << QString::fromUtf16(c.exec).toStdString();
}

TEST_F(Registry, RunAtLoginIsAnAutostartEntry)
{
    // The command holds non-ASCII text and a backslash.
    const QString command = QStringLiteral("/opt/晴笺簿/qingjianbu --min \\x");
    设置开机运行(QStringLiteral("晴笺簿"), command);
    EXPECT_EQ(最后状态(), 成功);
    const QString file = config(QStringLiteral("autostart/晴笺簿.desktop"));
    EXPECT_EQ(开机运行文件(QStringLiteral("晴笺簿")), file);
    // In the Exec line the backslash is doubled, while the value read back through kRunKey is the
    // command as given.
    EXPECT_TRUE(readFile(file).contains("Exec=/opt/晴笺簿/qingjianbu --min \\\\x\n"));
    EXPECT_EQ(读注册表字符串(kRunKey, QStringLiteral("晴笺簿")), command);

    // A name with a slash or a leading dot still names a file inside the folder.
    设置开机运行(QStringLiteral("../evil"), QStringLiteral("x"));
    // The entry's folder is still the autostart folder itself, and the value stays readable under
    // the name as given.
    EXPECT_EQ(QFileInfo(开机运行文件(QStringLiteral("../evil"))).absolutePath(), config(QStringLiteral("autostart")));
    EXPECT_EQ(读注册表字符串(kRunKey, QStringLiteral("../evil")), QStringLiteral("x"));

    // Cancelling removes both the autostart file and the value, so a later read reports 键名错误.
    取消开机运行(QStringLiteral("晴笺簿"));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(读注册表字符串(kRunKey, QStringLiteral("晴笺簿")), QString());
    EXPECT_EQ(最后状态(), 键名错误);
}

TEST(RegistryStatus, Texts)
{
    // Several codes share a text; a code without one, such as 0 or 31, gives 不明确错误代号： followed by
    // the number.
    struct Case {
        long code;
        const char16_t *text;
    } cases[] = {
        {2, u"键名错误"},      {1010, u"键名错误"},  {4, u"读取键出错"}, {1012, u"读取键出错"},
        {5, u"这个键拒绝存取"}, {8, u"内存溢出"},     {14, u"内存溢出"},   {87, u"无效的参数"},
        {234, u"缓冲区数据太多，不能执行分配。"},     {1009, u"这个注册表数据库已损坏！"},
        {1015, u"这个注册表数据库已损坏！"},          {1011, u"键打开出错"}, {1013, u"写键出错"},
        {0, u"不明确错误代号：0"},                    {31, u"不明确错误代号：31"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(注册表错误说明(c.code), QString::fromUtf16(c.text)) << c.code;
}
