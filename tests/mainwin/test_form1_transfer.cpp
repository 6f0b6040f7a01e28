// The tasks page's export and import inside the window: the folder the list shows is the
// current one, and locked folders are asked and stay open as opening them does.
#include "form1_fixture.h"

#include "controls/vlist.h"
#include "mainwin/resource_area.h"
#include "settings/tasks_page.h"
#include "crypto/folder_lock.h"
#include "store/record_ops.h"

#include <QFile>

TEST_F(Form1Test, TheTasksPageImportsIntoTheListedFolderAndOpensLocksAsTheWindowDoes)
{
    int folder = 0, locked = 0;
    QString expected;
    withDatabase([&] {
        folder = 新建文件夹记录(0, QStringLiteral("朋友"));
        const int home = 新建文件记录(folder, QStringLiteral("李四"), 3, QStringLiteral("QQ:5"));
        写设置(QStringLiteral("主页"), QString::number(home));
        locked = 新建文件夹记录(0, QStringLiteral("私密"));
        const QString hash = 文件夹密码散列(QStringLiteral("芝麻"));
        更新文件(locked, QString(), 1, hash);
        expected = 文件夹密码期望值(hash);
        新建文件记录(locked, QStringLiteral("秘密卡"), 2, QStringLiteral("电话:4321"));
    });
    ASSERT_TRUE(start(600, 400));
    ASSERT_EQ(form->state.CurrentFolderId, folder);

    const QString csv = dir.filePath(QStringLiteral("表.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("名称,电话\n甲,1\n");
    f.close();
    ui.clear();
    ui.choiceAnswers = {2, 0};
    ui.fileAnswers = {csv};
    ASSERT_TRUE(form->tasksPage->选择输入().ok);
    ASSERT_FALSE(ui.dialogs.isEmpty());
    EXPECT_TRUE(ui.dialogs.last().contains(QStringLiteral("当前文件夹“朋友”里"))) << ui.dialogs.last().toStdString();
    QStringList listed;
    for (int i = 0; i < form->resource->list()->ListCount(); ++i)
        listed << form->resource->list()->List(i);
    EXPECT_TRUE(listed.contains(QStringLiteral("甲"))) << "the list shows the folder again";

    // The whole tree: the locked folder is asked once, and is then open for the rest of the run.
    const QString json = dir.filePath(QStringLiteral("树.jsonl"));
    ui.clear();
    ui.passwordAnswers = {expected};
    ui.choiceAnswers = {0};
    ui.fileAnswers = {json};
    ASSERT_TRUE(form->tasksPage->选择输出().ok);
    EXPECT_EQ(ui.prompts.size(), 1);
    EXPECT_TRUE(form->state.locks.isOpen(locked));
    QFile out(json);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_TRUE(out.readAll().contains("4321"));
}
