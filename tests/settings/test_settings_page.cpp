/*
 * Drives the settings page widget with simulated clicks and checks what reaches the settings
 * store, the field-type table and the page's signals. The SettingsPageTest fixture replaces the
 * page's colour, name and program dialogs with lambdas. These answer from the queued colours,
 * names and program and record each name prompt in asked, so a test fills the queues before it
 * clicks. A QSignalSpy on fieldTypesChanged counts every change the window would reload on, and
 * one test connects that signal back to setFieldTypes the way the window does. The last tests use
 * a second page with its real dialogs, answered by timers that find the open dialog, and the sync
 * menu over the fixture's data folder.
 */
#include "content/field_types.h"
#include "controls/command.h"
#include "controls/inputdialog.h"
#include "controls/vlist.h"
#include "settings/field_type_names.h"
#include "settings/settings_page.h"
#include "settings/sync_setting.h"
#include "search/search.h"
#include <QCheckBox>
#include "settings_fixture.h"
#include "store/record_ops.h"
#include "widget_test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>

using settings::colourValue;

namespace {

// Clicks the centre of the widget, so the click lands inside it whatever size the layout gave it.
void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
}

} // namespace

class SettingsPageTest : public SettingsTest {
protected:
    void SetUp() override
    {
        // The base fixture runs first, so the store is ready before the page reads its table.
        SettingsTest::SetUp();
        host.resize(360, 320);
        host.setAutoFillBackground(true);
        host.setPalette(QPalette(QColor(232, 240, 248)));
        page = new SettingsPage(&host);
        page->setGeometry(0, 0, 340, 310);
        // Each call takes the next queued colour, or -1 when the queue is empty. The tests use -1
        // as a cancelled dialog. colourAsked counts every call, cancelled ones too.
        page->chooseColour = [this] {
            ++colourAsked;
            const qint32 c = colours.empty() ? -1 : colours.front();
            if (!colours.empty())
                colours.pop_front();
            return c;
        };
        // Records "initial|caption" for each prompt and returns the next queued name. An empty
        // queue gives a null QString, which the page takes as a cancelled prompt.
        page->askName = [this](const QString &initial, const QString &caption) {
            asked << initial + u'|' + caption;
            const QString a = names.empty() ? QString() : names.front();
            if (!names.empty())
                names.pop_front();
            return a;
        };
        // An empty program stands for a cancelled choice, as KindWordsAndProgramsBecomeTheSoftware
        // relies on.
        page->chooseProgram = [this] { return program; };
        // All swatches start at colour 0, which the swatch test expects to still hold after a
        // cancelled dialog.
        page->setColours(0, 0, 0);
        page->setFieldTypes(content::读取项表());
        host.show();
        // The spy is created after setColours and setFieldTypes, so the initial load is not
        // counted and each test's count starts at zero.
        changed = std::make_unique<QSignalSpy>(page, &SettingsPage::fieldTypesChanged);
    }

    // Clicks entry i of VList2, scrolled so that it is the sixth row at most (style 1 rows are
    // 22 pixels apart).
    void select(int i)
    {
        // For example, i = 8 gives top = 3, so the click goes to y = 22*5 + 14 = 124, inside the
        // sixth visible row. For i below 6 the list stays unscrolled.
        const int top = std::max(0, i - 5);
        page->VList2->滚动条值(top);
        page->VList2->显示();
        QTest::mouseClick(page->VList2, Qt::LeftButton, {}, QPoint(30, 22 * (i - top) + 14));
    }
    // Compares the exact listed text and returns -1 when no row matches.
    int indexOf(const QString &text) const
    {
        for (int i = 0; i < page->VList2->ListCount(); ++i)
            if (page->VList2->List(i) == text)
                return i;
        return -1;
    }
    // Reads the 软件 column straight from the 项 table, bypassing the page. A missing row gives an
    // empty string.
    QString storedSoftware(const QString &label)
    {
        return scalar(QStringLiteral("select 软件 from 项 where 名称=?"), {label}).toString();
    }
    // What the window reloads on fieldTypesChanged.
    QStringList storedLabels()
    {
        QStringList out;
        // Collects 原名, the labels as stored, which can differ in case from the text the list
        // shows.
        for (const content::FieldType &t : content::读取项表())
            out << t.原名;
        return out;
    }

    // Parent of the page. Its palette gives the background seen in the screenshot.
    QWidget host;
    SettingsPage *page = nullptr;
    std::deque<qint32> colours;
    std::deque<QString> names;
    QStringList asked;
    QString program;
    int colourAsked = 0;
    // Held by pointer because it can only be built once the page exists in SetUp.
    std::unique_ptr<QSignalSpy> changed;
};

TEST_F(SettingsPageTest, ColourSwatchesStoreAndAnnounceTheirColour)
{
    QSignalSpy list(page, &SettingsPage::listColourChanged);
    QSignalSpy content(page, &SettingsPage::contentColoursChanged);
    struct Case {
        int swatch;
        const char16_t *key;
    } cases[] = {{1, u"目录色"}, {2, u"标题色"}, {3, u"内容色"}};
    // c goes up by one before each swatch, so after the loop the swatches hold c-2, c-1 and c in
    // that order.
    qint32 c = colourValue(10, 20, 30);
    for (const Case &k : cases) {
        const QString key = QString::fromUtf16(k.key);
        const QString before = 读设置(key);
        // A cancelled dialog changes nothing.
        colours = {-1};
        click(page->Label2[k.swatch]);
        EXPECT_EQ(读设置(key), before);
        EXPECT_EQ(page->Label2[k.swatch]->colour(), 0);

        colours = {++c};
        click(page->Label2[k.swatch]);
        EXPECT_EQ(读设置(key), QString::number(c)) << key.toStdString();
        EXPECT_EQ(page->Label2[k.swatch]->colour(), c);
        // The background decodes c as colourValue packs it: red from the low byte, blue from the
        // high byte.
        EXPECT_EQ(page->Label2[k.swatch]->palette().color(QPalette::Window), QColor(c & 0xFF, (c >> 8) & 0xFF, c >> 16));
    }
    // Cancelled dialogs emit nothing, so each signal fires only for the accepted colours. The list
    // colour fires once with the first swatch's value.
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list[0][0].toInt(), c - 2);
    ASSERT_EQ(content.count(), 2);
    // contentColoursChanged carries the title and content colours together. The content colour is
    // still 0 from setColours until swatch 3 is set.
    EXPECT_EQ(content[0], (QList<QVariant>{c - 1, 0}));
    EXPECT_EQ(content[1], (QList<QVariant>{c - 1, c}));
    // Page colours are not field-type changes, so the window is not asked to reload the table.
    EXPECT_EQ(changed->count(), 0);
}

TEST_F(SettingsPageTest, SelectionShowsTheTypeAndItsColoursAreStored)
{
    // Nothing selected: the type's controls are off and its swatches ask for nothing.
    EXPECT_FALSE(page->Command7->isEnabled());
    EXPECT_FALSE(page->Text3->isEnabled());
    click(page->Label2[4]);
    EXPECT_EQ(colourAsked, 0);

    // The list shows this row upper-case, while the store keeps it as "E-mail:" (queried below).
    const int mail = indexOf(QStringLiteral("E-MAIL:"));
    ASSERT_GE(mail, 0);
    select(mail);
    EXPECT_EQ(page->VList2->ListIndex(), mail);
    EXPECT_TRUE(page->Command14->isEnabled());
    EXPECT_EQ(page->Text3->text(), QStringLiteral("邮件"));
    // Label2[4] shows the row's 色彩 and Label2[0] its 提示色, as the stored columns checked below
    // confirm.
    EXPECT_EQ(page->Label2[4]->colour(), colourValue(0, 125, 100));
    EXPECT_EQ(page->Label2[0]->colour(), colourValue(130, 255, 0));

    // Answers in click order: the first goes to Label2[4], -1 cancels the first Label2[0] click,
    // and the third answers the second one.
    colours = {colourValue(1, 2, 3), -1, colourValue(4, 5, 6)};
    click(page->Label2[4]);
    click(page->Label2[0]); // cancelled
    click(page->Label2[0]);
    EXPECT_EQ(scalar(QStringLiteral("select 色彩 from 项 where 名称=?"), {QStringLiteral("E-mail:")}).toInt(),
              colourValue(1, 2, 3));
    EXPECT_EQ(scalar(QStringLiteral("select 提示色 from 项 where 名称=?"), {QStringLiteral("E-mail:")}).toInt(),
              colourValue(4, 5, 6));
    EXPECT_EQ(page->fieldTypes()[mail].色彩, colourValue(1, 2, 3));
    // Two accepted colours give two changes; the cancelled click adds none.
    EXPECT_EQ(changed->count(), 2);
}

TEST_F(SettingsPageTest, AddRenameDeleteWithTheirMessages)
{
    const int before = page->VList2->ListCount();
    // Refused names: a backslash, one already listed (case-sensitive), blanks only.
    names = {QStringLiteral("a\\b"), QStringLiteral("QQ:"), QStringLiteral("   ")};
    for (int i = 0; i < 3; ++i)
        click(page->Command12);
    // Three names are refused but only two messages appear, so a name of blanks only is dropped
    // silently.
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("你输入的名字有“\\”\r\na\\b"));
    EXPECT_EQ(ui.messages[0].flags, qjb::vbCritical);
    EXPECT_EQ(ui.messages[1].text, QStringLiteral("“QQ: ”已存在,请用其它名字"));
    EXPECT_EQ(ui.messages[1].flags, qjb::vbOKOnly);
    // Typing a name that is already listed selects the existing row.
    EXPECT_EQ(page->VList2->ListIndex(), indexOf(QStringLiteral("QQ:")));
    EXPECT_EQ(page->VList2->ListCount(), before);
    EXPECT_EQ(changed->count(), 0);
    EXPECT_EQ(asked.first(), QStringLiteral("|输入名称"));

    // Added: shown as typed, red and cyan, selected, stored, and in what the window reloads.
    names = {QStringLiteral(" 生日： ")};
    click(page->Command12);
    EXPECT_EQ(page->VList2->ListCount(), before + 1);
    const int added = indexOf(QStringLiteral("生日："));
    EXPECT_EQ(page->VList2->ListIndex(), added);
    // A new type starts with 色彩 red and 提示色 cyan.
    EXPECT_EQ(page->Label2[4]->colour(), colourValue(255, 0, 0));
    EXPECT_EQ(page->Label2[0]->colour(), colourValue(0, 255, 255));
    EXPECT_TRUE(storedLabels().contains(QStringLiteral("生日：")));
    EXPECT_EQ(changed->count(), 1);

    // Renamed, with an apostrophe: the old name is offered and the store follows.
    names = {QStringLiteral("Bob's:")};
    click(page->Command13);
    // Rename offers the old name as the prompt's initial text.
    EXPECT_EQ(asked.last(), QStringLiteral("生日：|输入文件夹的名称"));
    EXPECT_EQ(page->VList2->List(added), QStringLiteral("Bob's:"));
    EXPECT_TRUE(storedLabels().contains(QStringLiteral("Bob's:")));
    EXPECT_FALSE(storedLabels().contains(QStringLiteral("生日：")));
    EXPECT_EQ(changed->count(), 2);

    // Deleted: gone from the list and the store, nothing selected.
    click(page->Command14);
    EXPECT_EQ(page->VList2->ListCount(), before);
    EXPECT_EQ(indexOf(QStringLiteral("Bob's:")), -1);
    EXPECT_FALSE(storedLabels().contains(QStringLiteral("Bob's:")));
    EXPECT_EQ(page->VList2->ListIndex(), -1);
    EXPECT_FALSE(page->Command14->isEnabled());
    EXPECT_EQ(changed->count(), 3);
    EXPECT_EQ(ui.messages.size(), 2u);
    // The page's table and its list stay the same length after every change.
    EXPECT_EQ(page->fieldTypes().size(), page->VList2->ListCount());
}

TEST_F(SettingsPageTest, ACaseVariantOfAStoredLabelIsListedOnce)
{
    const int before = page->VList2->ListCount();
    // Unlike the exact duplicate "QQ:", which is refused with a message, this case variant adds no
    // row. It selects the existing row, which then shows the typed spelling, and the store keeps
    // the same row count.
    names = {QStringLiteral("qq:")};
    click(page->Command12);
    EXPECT_EQ(page->VList2->ListCount(), before);
    const int k = page->VList2->ListIndex();
    ASSERT_GE(k, 0);
    EXPECT_EQ(page->VList2->List(k), QStringLiteral("qq:"));
    EXPECT_EQ(page->fieldTypes()[k].色彩, colourValue(255, 0, 0));
    EXPECT_EQ(content::读取项表().size(), before);
}

TEST_F(SettingsPageTest, CancelledAndLongNames)
{
    const int before = page->VList2->ListCount();
    // The null first answer cancels. The second, 200 characters long, is stored whole with no
    // message.
    names = {QString(), QString(200, u'长')};
    click(page->Command12); // cancelled
    EXPECT_EQ(page->VList2->ListCount(), before);
    click(page->Command12);
    EXPECT_EQ(page->VList2->ListCount(), before + 1);
    EXPECT_TRUE(storedLabels().contains(QString(200, u'长')));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(changed->count(), 1);
}

TEST_F(SettingsPageTest, TheLastFieldTypeCannotBeDeleted)
{
    // The store is cut down to one row and handed to the page again.
    DAO数据库::db().Execute(QStringLiteral("DELETE FROM 项 WHERE 名称 <> ?"), {QStringLiteral("QQ:")});
    page->setFieldTypes(content::读取项表());
    ASSERT_EQ(page->VList2->ListCount(), 1);
    select(0);
    EXPECT_TRUE(page->Command13->isEnabled());
    // With a single type left, delete is disabled but rename stays available.
    EXPECT_FALSE(page->Command14->isEnabled());
}

TEST_F(SettingsPageTest, KindWordsAndProgramsBecomeTheSoftware)
{
    const int phone = indexOf(QStringLiteral("电话:"));
    select(phone);
    click(page->Command10);
    EXPECT_TRUE(page->PPP->isVisible());
    const QList<QAction *> words = page->PPP->actions();
    // Command10 opens a menu of five kind words. Picking one sets the text box, the stored 软件 and
    // the page's own table at once.
    ASSERT_EQ(words.size(), 5);
    EXPECT_EQ(words[4]->text(), QStringLiteral("ＱＱ"));
    words[4]->trigger();
    page->PPP->hide();
    EXPECT_EQ(page->Text3->text(), QStringLiteral("ＱＱ"));
    EXPECT_EQ(storedSoftware(QStringLiteral("电话:")), QStringLiteral("ＱＱ"));
    EXPECT_EQ(page->fieldTypes()[phone].软件, QStringLiteral("ＱＱ"));

    // Typing does not change it.
    QTest::keyClicks(page->Text3, QStringLiteral("x"));
    EXPECT_EQ(page->Text3->text(), QStringLiteral("ＱＱ"));

    // "浏览" and a double-click on Text3; a cancelled choice changes nothing.
    program = QStringLiteral("/opt/my tools/say \"hi\"");
    click(page->Command7);
    const QString stored = storedSoftware(QStringLiteral("电话:"));
    EXPECT_EQ(QProcess::splitCommand(stored), QStringList{program});
    EXPECT_EQ(page->Text3->text(), stored);
    program = QStringLiteral("/usr/bin/gedit");
    // A double-click on the text box also asks for a program.
    QTest::mouseDClick(page->Text3, Qt::LeftButton, {}, QPoint(20, 8));
    EXPECT_EQ(storedSoftware(QStringLiteral("电话:")), program);
    program.clear();
    click(page->Command7);
    EXPECT_EQ(storedSoftware(QStringLiteral("电话:")), QStringLiteral("/usr/bin/gedit"));
    // The kind word, the browse and the double-click each count once; the cancelled choice counts
    // nothing.
    EXPECT_EQ(changed->count(), 3);
}

TEST_F(SettingsPageTest, DefaultConfigurationReloadsTheList)
{
    setBrowser("Exec=\"/opt/web/browser\" %u");
    // A user row, and a default row overwritten with other software and colours, both present
    // before the reset.
    ASSERT_EQ(写自定项(QStringLiteral("生日："), QString(), 1, 1), 1);
    ASSERT_EQ(写自定项(QStringLiteral("网址:"), QStringLiteral("x"), 5, 5), 1);
    select(2);
    click(page->Command17);
    // The reset is one change, clears the selection, and keeps the user row after the 17 default
    // rows.
    EXPECT_EQ(changed->count(), 1);
    EXPECT_EQ(page->VList2->ListCount(), 18);
    EXPECT_EQ(page->VList2->ListIndex(), -1);
    EXPECT_EQ(page->VList2->List(7), QStringLiteral("E-MAIL:"));
    EXPECT_EQ(page->VList2->List(17), QStringLiteral("生日："));
    const int web = indexOf(QStringLiteral("网址:"));
    // The web row gets the browser command back from the quoted Exec line, trailing space
    // included.
    EXPECT_EQ(page->fieldTypes()[web].软件, QStringLiteral("/opt/web/browser "));
    EXPECT_EQ(page->fieldTypes()[web].色彩, colourValue(255, 0, 0));
}

// The window answers every change by handing the reloaded table back to the page.
TEST_F(SettingsPageTest, TheWindowsReloadKeepsSelectionAndTypedNames)
{
    // Reloads on every change, as the window does, so the checks below show that a reload keeps
    // the selection and the shown names.
    QObject::connect(page, &SettingsPage::fieldTypesChanged, page, [this] { page->setFieldTypes(content::读取项表()); });
    names = {QStringLiteral("Birthday:")};
    click(page->Command12);
    const int added = indexOf(QStringLiteral("Birthday:"));
    ASSERT_GE(added, 0);
    EXPECT_EQ(page->VList2->ListIndex(), added);
    EXPECT_TRUE(page->Command13->isEnabled());

    // The colour change below reloads the table while this row is selected; the selection and the
    // new swatch colour must survive it.
    const int mail = indexOf(QStringLiteral("MAIL:"));
    select(mail);
    colours = {colourValue(9, 9, 9)};
    click(page->Label2[4]);
    EXPECT_EQ(page->VList2->ListIndex(), mail);
    EXPECT_EQ(page->Label2[4]->colour(), colourValue(9, 9, 9));
    EXPECT_EQ(page->VList2->List(added), QStringLiteral("Birthday:"));
}

TEST_F(SettingsPageTest, PinyinSearchIsOnUntilTurnedOffAndStaysAsStored)
{
    page->show();
    // The box starts checked, and unchecking it stores "0".
    EXPECT_TRUE(page->Check1->isChecked());
    page->Check1->click();
    EXPECT_FALSE(page->Check1->isChecked());
    EXPECT_EQ(读设置(store::kPinyinSetting), QStringLiteral("0"));
    page->hide();
    // The value is written behind the page's back while it is hidden, so showing the page again
    // must read it anew.
    ASSERT_EQ(写设置(store::kPinyinSetting, QStringLiteral("1")), 1);
    page->show();
    EXPECT_TRUE(page->Check1->isChecked()) << "read again as the page is shown";
    page->Check1->click();
    // Two clicks bring the stored value back to "1".
    page->Check1->click();
    EXPECT_EQ(读设置(store::kPinyinSetting), QStringLiteral("1"));
}

TEST_F(SettingsPageTest, CloseAsksTheWindow)
{
    QSignalSpy closed(page, &SettingsPage::closeRequested);
    click(page->Command11);
    EXPECT_EQ(closed.count(), 1);
}

// The real dialogs: the name box as the user fills it, a cancelled colour dialog.
TEST_F(SettingsPageTest, RealDialogs)
{
    // No lambdas are set on this page, so its own dialogs open.
    SettingsPage real(&host);
    real.setFieldTypes(content::读取项表());
    QSignalSpy changedReal(&real, &SettingsPage::fieldTypesChanged);
    bool typed = false;
    // click() blocks in the dialog's modal loop, so the timer answers from inside it by finding
    // the active modal widget, typing a name and pressing its command1 button.
    QTimer::singleShot(100, [&] {
        auto *d = qobject_cast<qjb::InputDialog *>(QApplication::activeModalWidget());
        if (!d)
            return;
        typed = true;
        d->text1()->setText(QStringLiteral("籍贯："));
        click(d->command1());
    });
    click(real.Command12);
    EXPECT_TRUE(typed);
    EXPECT_TRUE(storedLabels().contains(QStringLiteral("籍贯：")));
    EXPECT_EQ(changedReal.count(), 1);

    bool cancelled = false;
    // The swatch opens a real colour dialog, which Escape cancels, so the stored title colour must
    // stay as it was.
    QTimer::singleShot(100, [&] {
        if (QWidget *d = QApplication::activeModalWidget()) {
            cancelled = true;
            QTest::keyClick(d, Qt::Key_Escape);
        }
    });
    const QString before = 读设置(QStringLiteral("标题色"));
    click(real.Label2[2]);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(读设置(QStringLiteral("标题色")), before);
}

// The real "浏览" dialog, as the user sees it: folders and programs are listed, other files are
// not, and the program chosen becomes the software.
TEST_F(SettingsPageTest, TheBrowseDialogListsFoldersAndPrograms)
{
    // A folder, an executable script and a plain text file, so the listing shows which entries the
    // dialog filters out.
    QTemporaryDir programs;
    ASSERT_TRUE(programs.isValid());
    ASSERT_TRUE(QDir(programs.path()).mkdir(QStringLiteral("工具")));
    const QString program = programs.filePath(QStringLiteral("my web"));
    for (const QString &name : {QStringLiteral("my web"), QStringLiteral("说明.txt")}) {
        QFile f(programs.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
    }
    // Only "my web" gets the owner-execute bit. "说明.txt" has the same content but stays a plain
    // file.
    ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
    // The dialog opens in this folder, as the listing checked below shows.
    qputenv("QJB_APPDIR", programs.path().toUtf8());

    SettingsPage real(&host);
    real.setGeometry(0, 0, 340, 310);
    real.setFieldTypes(content::读取项表());
    real.show();
    // An unscrolled list, so y = 14 falls in the first row.
    QTest::mouseClick(real.VList2, Qt::LeftButton, {}, QPoint(30, 14));
    ASSERT_EQ(real.VList2->ListIndex(), 0);
    const QString label = real.VList2->List(0);

    QStringList listed;
    bool seen = false;
    // Every 20 ms the timer looks among the top-level widgets for a visible QFileDialog, because
    // click() below does not return until that dialog closes.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFileDialog *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                dialog = d;
        if (!dialog)
            return;
        poll.stop();
        seen = true;
        // Relies on Qt's own dialog widgets. Without its list view the dialog is rejected, and the
        // checks below then fail.
        auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
        if (!view) {
            dialog->reject();
            return;
        }
        const auto names = [view] {
            QStringList out;
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < view->model()->rowCount(root); ++r)
                out << view->model()->index(r, 0, root).data().toString();
            return out;
        };
        // The file model fills its rows asynchronously: this waits up to 5 s for three rows, then
        // a little longer for late ones.
        QTest::qWaitFor([&] { return names().size() >= 3; }, 5000);
        QTest::qWait(200); // anything the model still adds
        listed = names();
        // The user clicks the program and then the dialog's accept button.
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r) {
            const QModelIndex at = view->model()->index(r, 0, root);
            if (at.data().toString() == QFileInfo(program).fileName())
                view->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QAbstractButton *open = buttons ? buttons->buttons().value(0) : nullptr;
        // The first button is clicked only if it has the accept role, after the program row is
        // selected.
        if (open && buttons->buttonRole(open) == QDialogButtonBox::AcceptRole)
            open->click();
        // Closes the dialog if it is still open, so click() returns and the test fails on its
        // checks instead of waiting.
        if (dialog->isVisible())
            dialog->reject(); // nothing chosen: the test fails below instead of waiting
    });
    poll.start(20);
    click(real.Command7);
    poll.stop();
    // Unset before the assertions, which return early on failure.
    qunsetenv("QJB_APPDIR");
    ASSERT_TRUE(seen);
    listed.sort();
    // The parent entry, the folder and the executable are listed; the text file is not.
    EXPECT_EQ(listed, (QStringList{QStringLiteral(".."), QStringLiteral("my web"), QStringLiteral("工具")}));
    // The path contains a space, so it is stored in the quoted form 软件路径文本 gives.
    EXPECT_EQ(storedSoftware(label), settings::软件路径文本(program));
    EXPECT_EQ(real.Text3->text(), settings::软件路径文本(program));
}

TEST_F(SettingsPageTest, Screenshot)
{
    select(indexOf(QStringLiteral("E-MAIL:")));
    page->setColours(colourValue(0, 0, 128), colourValue(0, 0, 0), colourValue(128, 0, 0));
    // Processes pending events so the new selection and colours are painted before the grab.
    QApplication::processEvents();
    EXPECT_TRUE(host.grab().save(qjb::test::screenshotDir() + QStringLiteral("/settings_page.png")));
}

TEST_F(SettingsPageTest, TheSyncMenuStoresTheFolderForThisDataFolderOnly)
{
    // Points the page at the fixture's data folder, which the first answer below tries to use as
    // the sync folder.
    qputenv("QJB_APPDIR", dir.path().toUtf8());
    QTemporaryDir shared;
    QSignalSpy folderChanged(page, &SettingsPage::syncFolderChanged);
    auto action = [this](const QString &text) -> QAction * {
        // Emitting aboutToShow has the page rebuild the menu before its actions are searched by
        // text. A missing text gives null.
        emit page->SyncMenu->aboutToShow();
        for (QAction *a : page->SyncMenu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };
    ASSERT_NE(action(QStringLiteral("未同步")), nullptr);
    EXPECT_FALSE(action(QStringLiteral("立即同步"))->isEnabled());

    QString offered;
    QString answer;
    // Receives the folder currently set; an empty answer cancels.
    page->chooseSyncFolder = [&](const QString &current) {
        offered = current;
        return answer;
    };
    answer = dir.path(); // the data folder itself: its copies would sync as this machine
    action(QStringLiteral("选择同步文件夹…"))->trigger();
    // The data folder is refused with a message, and no folder is set.
    EXPECT_TRUE(settings::syncFolder().isEmpty());
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_TRUE(ui.messages.back().text.contains(QStringLiteral("不能是数据文件夹")));

    answer = shared.path();
    action(QStringLiteral("选择同步文件夹…"))->trigger();
    // An accepted folder is stored, announced with its path, named in the menu, and enables
    // sync-now.
    EXPECT_EQ(settings::syncFolder(), shared.path());
    ASSERT_EQ(folderChanged.size(), 1);
    EXPECT_EQ(folderChanged.at(0).at(0).toString(), shared.path());
    EXPECT_NE(action(QStringLiteral("同步文件夹：") + shared.path()), nullptr);
    EXPECT_TRUE(action(QStringLiteral("立即同步"))->isEnabled());
    // Kept beside the database in the INI, never in the database, whose settings travel.
    EXPECT_TRUE(scalar(QStringLiteral("select count(*) from 设置 where 内容 like ?"), {u'%' + shared.path() + u'%'})
                    .toInt() == 0);

    answer.clear(); // cancelled: nothing changes
    action(QStringLiteral("选择同步文件夹…"))->trigger();
    // The prompt is offered the current folder, and cancelling keeps it.
    EXPECT_EQ(offered, shared.path());
    EXPECT_EQ(settings::syncFolder(), shared.path());

    action(QStringLiteral("停止同步"))->trigger();
    EXPECT_TRUE(settings::syncFolder().isEmpty());
    ASSERT_EQ(folderChanged.size(), 2);
    // Stopping clears the folder and announces it with an empty path.
    EXPECT_TRUE(folderChanged.at(1).at(0).toString().isEmpty());
    qunsetenv("QJB_APPDIR");
}
