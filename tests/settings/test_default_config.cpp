/*
 * Tests the settings helpers that turn a browser open command or a program path into the software
 * text of a field type, and the restoring of the default field-type table. Each command is cleaned
 * with 整理浏览器命令 or 软件路径文本, put into a content::HitArea and opened with content::处理打开 against a
 * RecordingOpener, so the checks read which program would start and with which arguments. The
 * fixture tests first set a desktop browser entry with setBrowser, then read 浏览器命令 or call 替换成默认配置
 * and compare the result with store::defaultFieldTypes and the stored table.
 */
#include "content/field_types.h"
#include "content/open_value.h"
#include "recording_opener.h"
#include "settings/default_config.h"
#include "settings/field_type_names.h"
#include "settings_fixture.h"
#include "store/record_ops.h"

#include <QProcess>

using settings::colourValue;

namespace {

// Flattens each field type into one text row, so two tables compare with a single QStringList
// equality and a failure prints the rows that differ.
QStringList asText(const QVector<content::FieldType> &table)
{
    QStringList out;
    for (const content::FieldType &t : table)
        out << QStringLiteral("%1|%2|%3|%4|%5").arg(t.名称, t.原名, t.软件).arg(t.色彩).arg(t.提示色);
    return out;
}

} // namespace

// What a click on a web value starts once the browser's open command is the web rows' software.
TEST(BrowserCommand, AClickStartsTheBrowserWithItsOptionsAndTheValue)
{
    // command is the raw open command, program is the one expected to start (null when nothing may
    // start), and arguments are the list it should receive.
    struct Case {
        const char16_t *command, *program;
        QStringList arguments;
    };
    const QString value = QStringLiteral("www.abc.com");
    // The third case expects the first %1 to be dropped, a second %1 to pass through as literal
    // text, and the value to go last. The sixth case shows that the value is appended even when
    // the command has no %1.
    const Case cases[] = {
        {u"\"/usr/bin/firefox\" %1", u"/usr/bin/firefox", {value}},
        {u"\"/usr/bin/web\" -nohome \"%1\"", u"/usr/bin/web", {QStringLiteral("-nohome"), value}},
        {u"/usr/bin/web %1 --again %1", u"/usr/bin/web", {QStringLiteral("--again"), QStringLiteral("%1"), value}},
        {u"\"/opt/My Browser/web\" %1", u"/opt/My Browser/web", {value}},
        {u"\"/opt/My Browser/web\" --new-window \"%1\"", u"/opt/My Browser/web", {QStringLiteral("--new-window"), value}},
        {u"\"C:\\Program Files\\Web\\web.exe\" -nohome", u"C:\\Program Files\\Web\\web.exe",
         {QStringLiteral("-nohome"), value}},
        // Nothing that names a program: nothing starts.
        {u"\"unbalanced %1", nullptr, {}},
        {u"http://", nullptr, {}},
        {u"", nullptr, {}},
    };
    for (const Case &c : cases) {
        qjb::test::RecordingUi ui;
        qjb::test::RecordingOpener opener;
        content::HitArea area;
        // The cleaned command goes into Software, the same field the web rows of the default table
        // get their browser command in.
        area.Software = settings::整理浏览器命令(QString::fromUtf16(c.command));
        area.FullValue = area.ShownValue = value;
        content::处理打开(area, opener);
        const std::string tag = QString::fromUtf16(c.command).toStdString();
        EXPECT_TRUE(opener.urls.isEmpty()) << tag;
        if (!c.program) {
            EXPECT_TRUE(opener.programs.isEmpty()) << tag;
            continue;
        }
        ASSERT_EQ(opener.programs, QStringList{QString::fromUtf16(c.program)}) << tag;
        // QList::value gives an empty list when no start was recorded, so a missing call fails the
        // comparison instead of reading past the end.
        EXPECT_EQ(opener.args.value(0), c.arguments) << tag;
        EXPECT_TRUE(ui.messages.empty()) << tag;
    }
}

TEST(FieldTypeNames, AnswersAndProgramPaths)
{
    // 整理名称 trims the outer blanks and also drops the inner line break, so "  生日\r\n：  " becomes
    // "生日：". Input that is only blanks or only a line break gives a null QString.
    EXPECT_EQ(settings::整理名称(QStringLiteral("  生日\r\n：  ")), QStringLiteral("生日："));
    EXPECT_EQ(settings::整理名称(QStringLiteral("   ")), QString());
    EXPECT_EQ(settings::整理名称(QStringLiteral("\r\n")), QString());
    // Whatever the path holds, a click on a value starts that program with the value.
    for (const QString &p : {QStringLiteral("/usr/bin/gedit"), QStringLiteral("/opt/my tools/run it"),
                             QStringLiteral("/opt/say \"hi\"/x"), QStringLiteral("/opt/tab\there")}) {
        // The quoting must survive QProcess::splitCommand as a single element, whether the path
        // holds spaces, double quotes or a tab.
        EXPECT_EQ(QProcess::splitCommand(settings::软件路径文本(p)), QStringList{p}) << p.toStdString();
        qjb::test::RecordingOpener opener;
        content::HitArea area;
        area.Software = settings::软件路径文本(p);
        area.FullValue = area.ShownValue = QStringLiteral("a b.txt");
        content::处理打开(area, opener);
        EXPECT_EQ(opener.programs, QStringList{p}) << area.Software.toStdString();
        EXPECT_EQ(opener.args.value(0), QStringList{QStringLiteral("a b.txt")}) << p.toStdString();
    }
    // A path with nothing to quote comes back unchanged, with no quotes added.
    EXPECT_EQ(settings::软件路径文本(QStringLiteral("/usr/bin/gedit")), QStringLiteral("/usr/bin/gedit"));
    // colourValue puts red in the low byte, green in the middle byte and blue in the high byte:
    // (255,0,0) is 0x0000FF = 255, and (0,255,255) is 0xFFFF00.
    EXPECT_EQ(colourValue(255, 0, 0), 255);
    EXPECT_EQ(colourValue(0, 255, 255), 0xFFFF00);
}

TEST_F(SettingsTest, BrowserCommandFromTheDesktopEntry)
{
    // No browser on the desktop: the web rows get "http://".
    EXPECT_EQ(settings::浏览器命令(), QStringLiteral("http://"));
    setBrowser("Exec=\"/opt/web/browser\" --new-window %u");
    // Quotes around the program are removed and the %u placeholder is dropped, which leaves the
    // trailing space in the expected text.
    EXPECT_EQ(settings::浏览器命令(), QStringLiteral("/opt/web/browser --new-window "));
    // An entry without a command line: associated, but nothing to read.
    setBrowser("NoExec=1");
    EXPECT_EQ(settings::浏览器命令(), QString());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SettingsTest, DefaultConfigurationKeepsUserLabelsAndRestoresDefaults)
{
    setBrowser("Exec=/opt/web/browser %U");
    // 电话: is a default row given custom software and colours, 生日： is a label of the user's own,
    // and 邮编： is a default row that gets deleted.
    ASSERT_EQ(写自定项(QStringLiteral("电话:"), QStringLiteral("/bin/true"), 1, 2), 1);
    ASSERT_EQ(写自定项(QStringLiteral("生日："), QStringLiteral("文件"), 7, 8), 1);
    ASSERT_EQ(删除项(QStringLiteral("邮编：")), 1);

    const QVector<content::FieldType> table = settings::替换成默认配置();
    // The returned table must equal what 读取项表 reads back afterwards, so the defaults are stored as
    // well as returned.
    EXPECT_EQ(asText(table), asText(content::读取项表()));
    ASSERT_EQ(table.size(), 18);
    // The expected defaults take the browser command that the Exec line above yields, with %U
    // dropped and the trailing space left in.
    const auto defaults = store::defaultFieldTypes(QStringLiteral("/opt/web/browser "));
    for (const store::DefaultFieldType &d : defaults) {
        // Each default label must be present with its default software and colours again,
        // including the overwritten 电话: row and the deleted 邮编： row.
        const auto it = std::find_if(table.begin(), table.end(), [&](const auto &t) { return t.原名 == d.label; });
        ASSERT_NE(it, table.end()) << d.label.toStdString();
        EXPECT_EQ(it->软件, d.software) << d.label.toStdString();
        EXPECT_EQ(it->色彩, d.colour) << d.label.toStdString();
        EXPECT_EQ(it->提示色, d.hintColour) << d.label.toStdString();
    }
    const auto user =
        std::find_if(table.begin(), table.end(), [](const auto &t) { return t.原名 == QStringLiteral("生日："); });
    ASSERT_NE(user, table.end());
    EXPECT_EQ(user->软件, QStringLiteral("文件"));
    EXPECT_EQ(user->色彩, 7);
    EXPECT_EQ(user->名称, QStringLiteral("生日："));
    // The fourth row's 名称 is expected in upper case, while the user row above keeps a 名称 equal to
    // its 原名.
    EXPECT_EQ(table[3].名称, QStringLiteral("HTTP://"));
}
