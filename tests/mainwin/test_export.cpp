// 输出 of the modify menu: the selected entry in the format chosen, locked folders inside asked
// as opening them is, the file written only when every question was answered.
#include "mainwin/modify_ops.h"
#include "platform/paths.h"
#include "crypto/folder_lock.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTemporaryDir>

#include "resource_area_fixture.h"

namespace
{

// Returns an empty array when the file cannot be opened, so the contains checks fail instead of
// stopping the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds 名片夹, holding the card 张三 and the folder 私密, which is locked with 芝麻 and holds 秘密卡. 别处
// sits at the root. 名片夹 is selected, and ui is cleared so the setup leaves no records.
class ExportTest : public ResourceAreaTest
{
  protected:
    void SetUp() override
    {
        ResourceAreaTest::SetUp();
        ASSERT_TRUE(out.isValid());
        box = folder(0, QStringLiteral("名片夹"));
        file(box, QStringLiteral("张三"), QStringLiteral("电话:13800001111\r\n备注 老同学"));
        secret = folder(box, QStringLiteral("私密"));
        file(secret, QStringLiteral("秘密卡"), QStringLiteral("电话:999"));
        ASSERT_TRUE(modify::lockFolder(secret, QStringLiteral("芝麻")));
        file(0, QStringLiteral("别处"), QStringLiteral("电话:555"));
        show(0);
        area->selectEntry(indexOf(QStringLiteral("名片夹")));
        ui.clear();
    }

    QTemporaryDir out;
    int box = 0, secret = 0;
};

} // namespace

TEST_F(ExportTest, TheEntryComesAfterTheOthersAndWorksOnReadOnlyData)
{
    const QList<QAction *> actions = area->modifyMenu()->menu()->actions();
    ASSERT_EQ(actions.size(), ModifyMenu::EntryCount);
    EXPECT_EQ(actions[ModifyMenu::Print]->text(), QStringLiteral("打印"));
    EXPECT_EQ(actions.back()->text(), QStringLiteral("输出"));
    EXPECT_TRUE(entry(ModifyMenu::Export)->isEnabled());
    // With no selection, followSelection disables 输出.
    area->selectEntry(-1);
    area->modifyMenu()->followSelection(-1);
    EXPECT_FALSE(entry(ModifyMenu::Export)->isEnabled());

    area->selectEntry(indexOf(QStringLiteral("名片夹")));
    area->modifyMenu()->followSelection(0);
    // Read-only mode is switched off again right after, so later tests are not affected.
    qjb::setReadOnlyData(true);
    ui.choiceAnswers = {0};
    ui.fileAnswers = {out.filePath(QStringLiteral("a.jsonl"))};
    trigger(ModifyMenu::Export);
    qjb::setReadOnlyData(false);
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("a.jsonl"))));
}

TEST_F(ExportTest, ALockedFolderInsideIsAskedAndLeftOutWhenNotOpened)
{
    const QString target = out.filePath(QStringLiteral("名片夹.jsonl"));
    ui.choiceAnswers = {0};
    ui.fileAnswers = {target};
    // passwordAnswers is empty, so the prompt for 私密 is answered with nothing.
    trigger(ModifyMenu::Export); // the prompt is cancelled
    ASSERT_EQ(ui.prompts.size(), 1);
    EXPECT_TRUE(ui.prompts[0].contains(QStringLiteral("私密")));
    ASSERT_EQ(ui.messages.size(), 1u);
    // The count of 2 is 名片夹 and 张三, because 私密 and its card are left out.
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("输出完成：2 个文件夹和文件")))
        << ui.messages[0].text.toStdString();
    EXPECT_TRUE(ui.messages[0].text.endsWith(QStringLiteral("有 1 个加锁的文件夹没有输出。")));
    QByteArray json = readAll(target);
    EXPECT_TRUE(json.contains("张三"));
    EXPECT_FALSE(json.contains("秘密卡"));
    EXPECT_FALSE(json.contains("别处")) << "only the selected folder";
    // The selected folder is the file's top entry.
    const QJsonObject first = QJsonDocument::fromJson(json.split('\n').value(1)).object();
    EXPECT_EQ(first.value(QStringLiteral("名称")).toString().trimmed(), QStringLiteral("名片夹"));
    EXPECT_EQ(first.value(QStringLiteral("目录ID")).toInt(-1), 0);

    // Opened with its password, it goes out too, and is not asked again in this run.
    ui.clear();
    // The prompt's answer is the value that a typed password would unwrap, as typedRight in the
    // fixture obtains it.
    ui.passwordAnswers = {文件夹密码期望值(contentOf(secret))};
    // Each of the two exports asks for a format and a file.
    ui.choiceAnswers = {0, 0};
    ui.fileAnswers = {target, target};
    trigger(ModifyMenu::Export);
    EXPECT_TRUE(readAll(target).contains("秘密卡"));
    trigger(ModifyMenu::Export);
    // Still one prompt: the folder opened in the first export stays open for the second.
    EXPECT_EQ(ui.prompts.size(), 1);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_FALSE(ui.messages[1].text.contains(QStringLiteral("加锁")));
}

TEST_F(ExportTest, EveryFormatWritesTheSelectedCard)
{
    show(box);
    area->selectEntry(indexOf(QStringLiteral("张三")));
    struct Case {
        int choice;
        const char *name;   // of the file, or of the folder made in the chosen folder
        const char *inside; // for a folder: the file that holds the card
    } cases[] = {{0, "a.jsonl", nullptr},
                 {1, "张三", "张三.md"},
                 {2, "a.html", nullptr},
                 {3, "a.vcf", nullptr},
                 {4, "a.csv", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui.clear();
        ui.choiceAnswers = {c.choice};
        ui.fileAnswers = {c.inside ? out.path() : out.filePath(QString::fromUtf8(c.name))};
        trigger(ModifyMenu::Export);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("输出完成：1 ")))
            << ui.messages[0].text.toStdString();
        QString path = out.filePath(QString::fromUtf8(c.name));
        if (c.inside)
            path += u'/' + QString::fromUtf8(c.inside);
        const QByteArray text = readAll(path);
        EXPECT_TRUE(text.contains("13800001111")) << path.toStdString();
        EXPECT_FALSE(text.contains("555"));
    }
    // A second Markdown export does not write into the first one's folder.
    ui.clear();
    ui.choiceAnswers = {1};
    ui.fileAnswers = {out.path()};
    trigger(ModifyMenu::Export);
    // The name already exists, so the second folder gets a " (2)" suffix.
    EXPECT_TRUE(QFile::exists(out.filePath(QStringLiteral("张三 (2)/张三.md"))));
}

TEST_F(ExportTest, CancellingAQuestionWritesAndSaysNothing)
{
    // choiceAnswers is empty, so the format question is cancelled. The second trigger picks CSV
    // and then gets no file.
    trigger(ModifyMenu::Export); // the format is not chosen
    ui.choiceAnswers = {4};
    trigger(ModifyMenu::Export); // the file is not chosen
    EXPECT_EQ(ui.dialogs.size(), 3);
    // The third dialog is the file question, and it suggests the selected folder's name with the
    // .csv suffix.
    EXPECT_TRUE(ui.dialogs[2].contains(QStringLiteral("名片夹.csv"))) << ui.dialogs[2].toStdString();
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.prompts.isEmpty());
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

TEST_F(ExportTest, ACardInsideAnOpenedLockGoesOutWithoutAskingAgain)
{
    ui.passwordAnswers = {文件夹密码期望值(contentOf(secret))};
    // The lock is opened in the window state first, so an export from inside it needs no prompt.
    ASSERT_TRUE(state.locks.open(secret, FolderLocks::Reach::Contents));
    show(secret);
    area->selectEntry(indexOf(QStringLiteral("秘密卡")));
    ui.clear();
    ui.choiceAnswers = {3};
    ui.fileAnswers = {out.filePath(QStringLiteral("秘密.vcf"))};
    trigger(ModifyMenu::Export);
    EXPECT_TRUE(ui.prompts.isEmpty());
    EXPECT_TRUE(readAll(out.filePath(QStringLiteral("秘密.vcf"))).contains("999"));
}
