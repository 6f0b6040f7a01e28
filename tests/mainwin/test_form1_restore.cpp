// A restore from a backup inside the window: afterwards the window is what a start on the
// restored file makes it, and nothing held from the replaced file is written into it.
#include "form1_fixture.h"

#include "content/content_area.h"
#include "controls/command.h"
#include "controls/vlist.h"
#include "crypto/folder_lock.h"
#include "crypto/keyring.h"
#include "mainwin/modify_ops.h"
#include "mainwin/pages.h"
#include "mainwin/resource_area.h"
#include "platform/paths.h"
#include "settings/backup_list_dialog.h"
#include "settings/settings_page.h"
#include "settings/tasks_page.h"
#include "store/backup.h"
#include "store/record_ops.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
}

QStringList namesOf(const QVector<content::FieldType> &types)
{
    QStringList names;
    for (const content::FieldType &t : types)
        names << t.名称;
    return names;
}

} // namespace

class RestoreInWindowTest : public Form1Test
{
  protected:
    // Opens the edit box on line j of the card (the first line shown) and types text into it.
    void typeIntoLine(int j, const QString &text)
    {
        QTest::mouseClick(form->Picture1, Qt::LeftButton, {}, QPoint(100, 93 + 20 * (j - 1) + 8));
        ASSERT_FALSE(form->Picture1->Text->isHidden());
        ASSERT_EQ(form->Picture1->TextTag, QString::number(j));
        form->Picture1->Text->setText(text);
    }
    // 任务 → 从备份恢复, choosing the backup in the given row of the list.
    void restoreRow(int row)
    {
        click(form->pages->Command6);
        ASSERT_EQ(form->shownPage(), 2);
        ui.clear();
        QTimer::singleShot(0, [row] {
            auto *d = qobject_cast<BackupListDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            d->list->setCurrentRow(row);
            d->restoreButton->click();
        });
        click(form->tasksPage->restoreFrom);
        ASSERT_FALSE(ui.messages.empty());
        ASSERT_TRUE(ui.messages.back().text.startsWith(QStringLiteral("已恢复为"))) << ui.messages.back().text.toStdString();
    }
    QString backupFolder() const { return app + backup::kFolderName; }
};

// The steps a user took: a line changed, a field type added, the colours changed and a search
// made after the backup; then the restore and 主页.
TEST_F(RestoreInWindowTest, TheWindowShowsTheRestoredFileAndTheNextEditKeepsIt)
{
    int folder = 0, card = 0;
    const QString backedUp = QStringLiteral("电话:1\r\n第二行\r\n第四行X\r\n暂存:值");
    withDatabase([&] {
        folder = 新建文件夹记录(0, QStringLiteral("朋友"));
        card = 新建文件记录(folder, QStringLiteral("李四"), 3, backedUp);
        写设置(QStringLiteral("主页"), QString::number(card));
        写设置(QStringLiteral("目录色"), QStringLiteral("255"));
        写设置(QStringLiteral("标题色"), QStringLiteral("65280"));
        写设置(QStringLiteral("内容色"), QStringLiteral("16711680"));
    });
    ASSERT_TRUE(start(600, 400));
    ASSERT_EQ(form->Picture1->CurrentCardId(), card);
    const QStringList types = namesOf(form->Picture1->fieldTypes());
    ASSERT_FALSE(types.contains(QStringLiteral("暂存")));
    ASSERT_TRUE(form->tasksPage->备份(true).ok);

    SettingsPage &settings = *form->settingsPage;
    settings.askName = [](const QString &, const QString &) { return QStringLiteral("暂存"); };
    settings.chooseColour = [] { return qint32(0x123456); };
    click(form->pages->Command9);
    click(settings.Command12);
    for (int k = 1; k <= 3; ++k)
        click(settings.Label2[size_t(k)]);
    click(form->pages->Command1);
    ASSERT_TRUE(namesOf(form->Picture1->fieldTypes()).contains(QStringLiteral("暂存")));
    ASSERT_EQ(form->Picture1->HitAreas().size(), 2) << "暂存:值 is drawn as a value";
    ASSERT_EQ(form->resource->list()->文本色(), 0x123456);

    typeIntoLine(3, QStringLiteral("第四行Y"));
    form->Picture1->保存();
    ASSERT_EQ(读文件内容(card).trimmed(), QStringLiteral("电话:1\r\n第二行\r\n第四行Y\r\n暂存:值"));
    form->resource->Text2->setText(QStringLiteral("zd"));
    QTest::keyClick(form->resource->Text2, Qt::Key_Return);
    ASSERT_TRUE(form->state.searchShown);
    ASSERT_EQ(form->resource->list()->ListCount(), 0);

    restoreRow(0);
    click(form->pages->Command1);
    EXPECT_EQ(读文件内容(card).trimmed(), backedUp);

    // The card, the list, the search box and the history as a start shows them.
    EXPECT_EQ(form->state.CurrentFolderId, folder) << "the home entry's folder is listed";
    EXPECT_FALSE(form->state.searchShown);
    EXPECT_EQ(form->resource->searchText(), QString());
    EXPECT_FALSE(form->state.canGoBack());
    EXPECT_FALSE(form->resource->Command3[0]->isEnabled());
    EXPECT_EQ(form->Picture1->CurrentCardId(), card);
    ASSERT_EQ(form->Picture1->CardLines().size(), 5);
    EXPECT_EQ(form->Picture1->CardLines()[3], QStringLiteral("第四行X"));

    // The field types, the quick-name menu, the drawing and the colours of the restored file.
    EXPECT_EQ(namesOf(form->Picture1->fieldTypes()), types);
    EXPECT_EQ(namesOf(settings.fieldTypes()), types);
    QStringList listed;
    for (int i = 0; i < settings.VList2->ListCount(); ++i)
        listed << settings.VList2->List(i);
    EXPECT_EQ(listed, types);
    QStringList offered;
    for (QAction *a : form->Picture1->快捷->actions())
        offered << a->text();
    EXPECT_FALSE(offered.contains(QStringLiteral("暂存"))) << offered.join(u' ').toStdString();
    EXPECT_EQ(form->Picture1->HitAreas().size(), 1) << "暂存:值 is plain text again";
    EXPECT_EQ(form->resource->list()->文本色(), 255);
    EXPECT_EQ(settings.Label2[1]->colour(), 255);
    EXPECT_EQ(settings.Label2[2]->colour(), 65280);
    EXPECT_EQ(settings.Label2[3]->colour(), 16711680);
    EXPECT_EQ(form->Picture1->titleColour(), 65280);
    EXPECT_EQ(form->Picture1->contentColour(), 16711680);

    // The next edit is made on the restored text.
    typeIntoLine(2, QStringLiteral("第二行改"));
    form->Picture1->保存();
    EXPECT_EQ(读文件内容(card).trimmed(), QStringLiteral("电话:1\r\n第二行改\r\n第四行X\r\n暂存:值"));

    // Searches look at the restored file.
    form->resource->Text2->setText(QStringLiteral("第四行Y"));
    QTest::keyClick(form->resource->Text2, Qt::Key_Return);
    EXPECT_EQ(form->resource->list()->ListCount(), 0);
    form->resource->Text2->setText(QStringLiteral("第四行X"));
    QTest::keyClick(form->resource->Text2, Qt::Key_Return);
    ASSERT_EQ(form->resource->list()->ListCount(), 1);
    EXPECT_EQ(form->resource->list()->List(0), QStringLiteral("李四"));
}

// A line still being edited belongs to the file it was typed into: it is stored there (and so in
// the backup made of it before the restore), never into the restored file. Locked folders opened
// before are closed again, their keys gone.
TEST_F(RestoreInWindowTest, NothingHeldFromTheReplacedFileIsWrittenOrKeptOpen)
{
    int card = 0, vault = 0;
    withDatabase([&] {
        vault = 新建文件夹记录(0, QStringLiteral("保险箱"));
        新建文件记录(vault, QStringLiteral("秘卡"), 2, QStringLiteral("电话:9"));
        ASSERT_TRUE(modify::lockFolder(vault, QStringLiteral("芝麻")));
        card = 新建文件记录(0, QStringLiteral("甲"), 2, QStringLiteral("第一行\r\n第二行"));
    });
    ASSERT_TRUE(start(600, 400));
    ASSERT_EQ(form->Picture1->CurrentCardId(), card);
    ASSERT_TRUE(form->tasksPage->备份(true).ok);

    // The prompt checks the password, which puts the lock's keys into the keyring.
    const QString stored = 读文件内容(vault);
    ASSERT_TRUE(文件夹密码核对(stored, QStringLiteral("芝麻")));
    ui.passwordAnswers = {文件夹密码期望值(stored)};
    ASSERT_TRUE(form->state.locks.open(vault, FolderLocks::Reach::Contents));
    ASSERT_TRUE(store::Keyring::instance().has(vault));
    typeIntoLine(2, QStringLiteral("第二行未存"));

    restoreRow(0);
    EXPECT_TRUE(form->Picture1->Text->isHidden());
    EXPECT_EQ(读文件内容(card).trimmed(), QStringLiteral("第一行\r\n第二行"));
    const QList<backup::Entry> backups = backup::list(backupFolder(), app + qjb::kDatabaseFile);
    ASSERT_EQ(backups.size(), 2);
    {
        dao::Database replaced = dao::DBEngine::OpenDatabase(backups[0].path, false, true,
                                                             QStringLiteral(";pwd=") + kFormPassword);
        dao::Recordset rs = replaced.OpenRecordset(QStringLiteral("select 内容 from 晴笺簿 where ID=?"), {card});
        EXPECT_EQ(rs.Fields(QStringLiteral("内容")).Value().toString().trimmed(), QStringLiteral("第一行\r\n第二行未存"))
            << "the edit went into the file it was typed into";
    }

    // What usually commits an edit: 主页, a click on a line, closing.
    click(form->pages->Command1);
    click(form->pages->Command1);
    QTest::mouseClick(form->Picture1, Qt::LeftButton, {}, QPoint(100, 93 + 8));
    form->Picture1->保存();
    EXPECT_EQ(读文件内容(card).trimmed(), QStringLiteral("第一行\r\n第二行"));
    EXPECT_EQ(form->Picture1->CardLines().value(2).trimmed(), QStringLiteral("第二行"));

    EXPECT_FALSE(form->state.locks.isOpen(vault));
    EXPECT_FALSE(store::Keyring::instance().has(vault));
    ui.clear();
    EXPECT_FALSE(form->resource->加载文件表(vault)) << "asked again, and cancelled";
    EXPECT_EQ(ui.prompts.size(), 1);
}
