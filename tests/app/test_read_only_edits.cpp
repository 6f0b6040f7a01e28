// Every edit on a database opened for reading only is refused with one message before anything
// is written, through the real window; reading, copying and opening stay as they are.
#include "form1_fixture.h"

#include "content/content_area.h"
#include "controls/command.h"
#include "controls/vlist.h"
#include "mainwin/modify_menu.h"
#include "mainwin/resource_area.h"
#include "platform/paths.h"
#include "settings/settings_page.h"
#include "settings/tasks_page.h"
#include "store/record_ops.h"

#include <QAction>
#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace
{

// Hashes the whole file with SHA-256, or gives an empty array when it cannot be opened; the tests
// compare digests taken before and after to show that no byte of the database was written.
QByteArray digest(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// Turns read-only data on for one scope; the destructor turns it off again, so later tests see
// writable data even when a failed ASSERT leaves the test body early.
struct ReadOnlyFlag {
    ReadOnlyFlag() { qjb::setReadOnlyData(true); }
    ~ReadOnlyFlag() { qjb::setReadOnlyData(false); }
};

} // namespace

class ReadOnlyEdits : public Form1Test
{
  protected:
    // The two records are written while the flag is still off, because the tests set it only in
    // their own bodies; the digest is taken afterwards, so it already includes them.
    void SetUp() override
    {
        Form1Test::SetUp();
        withDatabase([&] {
            folder = 新建文件夹记录(0, QStringLiteral("夹"));
            // The card's text is two lines split by CR LF; the tests below expect three card
            // lines, with the first text line at index 1.
            card = 新建文件记录(0, QStringLiteral("名片"), 2, QStringLiteral("第一行\r\n第二行"));
        });
        db = app + qjb::kDatabaseFile;
        before = digest(db);
    }

    // Scans the resource list in order and returns the first entry with this name, or -1 when none
    // matches.
    int indexOf(const QString &name) const
    {
        const QList<ListEntry> entries = form->resource->entries();
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].name == name)
                return i;
        return -1;
    }

    // Exactly one message since the last clear, and it is the read-only one.
    void expectOneRefusal(const char *what)
    {
        // An ASSERT failing inside this helper returns only from the helper, so the calling test
        // goes on and the clear below is skipped.
        ASSERT_EQ(ui.messages.size(), 1u) << what;
        EXPECT_EQ(ui.messages[0].text, qjb::readOnlyMessage()) << what;
        // Clearing makes each later check count messages from zero again.
        ui.clear();
    }

    int folder = 0, card = 0;
    QString db;
    QByteArray before;
};

TEST_F(ReadOnlyEdits, TheMessageNamesTheFileAndSaysItIsReadOnly)
{
    const QString text = qjb::readOnlyMessage();
    EXPECT_TRUE(text.contains(QStringLiteral("只读"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(db))) << text.toStdString();
    // This test never sets the flag, so data must count as changeable here.
    EXPECT_TRUE(qjb::mayChangeData()) << "writable data is not refused";
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ReadOnlyEdits, CardEditsAreRefusedWhileReadingAndCopyingWork)
{
    // The flag is set before start so the window opens on read-only data.
    ReadOnlyFlag readOnly;
    ASSERT_TRUE(start(600, 400));
    ContentArea &area = *form->Picture1;
    form->resource->selectEntry(indexOf(QStringLiteral("名片")));
    ASSERT_EQ(area.CurrentCardId(), card);
    ASSERT_EQ(area.CardLines().size(), 3);
    EXPECT_EQ(area.CardLines()[1], QStringLiteral("第一行"));

    // A click on a line shows it for selecting and copying, without a message.
    QTest::mouseClick(&area, Qt::LeftButton, {}, QPoint(100, 93 + 8));
    ASSERT_TRUE(area.Text->isVisible());
    EXPECT_TRUE(area.Text->isReadOnly());
    EXPECT_EQ(area.Text->text(), QStringLiteral("第一行"));
    area.Text->selectAll();
    QTest::keyClick(area.Text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("第一行"));
    EXPECT_TRUE(ui.messages.empty());

    // Each kind of change is one refusal, and the line stays as it was.
    struct KeyCase {
        const char *what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    };
    for (const KeyCase &k : {KeyCase{"typing", Qt::Key_X, {}}, KeyCase{"enter splits", Qt::Key_Return, {}},
                             KeyCase{"backspace", Qt::Key_Backspace, {}}, KeyCase{"delete joins", Qt::Key_Delete, {}},
                             KeyCase{"paste", Qt::Key_V, Qt::ControlModifier}}) {
        // Each key is placed where it would change the card: Backspace at 0 would join with the
        // line before, while Delete and Return at 3 (the end of the three-character line) would
        // join with the next line or split.
        area.Text->setCursorPosition(k.key == Qt::Key_Backspace ? 0 : 3);
        QTest::keyClick(area.Text, k.key, k.mods);
        expectOneRefusal(k.what);
        EXPECT_EQ(area.Text->text(), QStringLiteral("第一行")) << k.what;
        // Three lines still means no split or join reached the card.
        EXPECT_EQ(area.CardLines().size(), 3) << k.what;
    }
    // Moving between lines changes nothing and says nothing.
    QTest::keyClick(area.Text, Qt::Key_Down);
    EXPECT_EQ(area.Text->text(), area.CardLines()[2]);
    EXPECT_TRUE(ui.messages.empty());

    // A click below the last line would add one.
    QTest::mouseClick(&area, Qt::LeftButton, {}, QPoint(100, 93 + 20 * 4 + 8));
    // On writable data a click at this height would add a line, so here it must give one refusal
    // and leave three lines.
    expectOneRefusal("click below the lines");
    EXPECT_EQ(area.CardLines().size(), 3);

    // The title box.
    QTest::mouseClick(&area, Qt::LeftButton, {}, QPoint(200, 68));
    ASSERT_TRUE(area.Text->isVisible());
    EXPECT_TRUE(area.Text->isReadOnly());
    QTest::keyClicks(area.Text, QStringLiteral("y"));
    expectOneRefusal("title");
    EXPECT_EQ(area.Text->text(), QStringLiteral("名片"));

    // Text mode shows the card for reading; typing in it is refused.
    QTest::mouseClick(&area, Qt::LeftButton, {}, QPoint(8, 65));
    ASSERT_TRUE(area.textModeShown());
    // Text4 is set read-only, but a key pressed in it must still give a refusal.
    EXPECT_TRUE(area.Text4->isReadOnly());
    const QString whole = area.Text4->toPlainText();
    EXPECT_TRUE(whole.startsWith(QStringLiteral("第一行\n第二行"))) << whole.toStdString();
    EXPECT_TRUE(ui.messages.empty());
    QTest::keyClick(area.Text4, Qt::Key_A);
    expectOneRefusal("text mode");
    EXPECT_EQ(area.Text4->toPlainText(), whole);
    // The second Command18 button leaves text mode, which must not try to store the text.
    QTest::mouseClick(area.Command18[1], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(area.textModeShown());
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text.toStdString();

    // Searching finds the card by its text.
    form->resource->Text2->setText(QStringLiteral("第二行"));
    QTest::keyClick(form->resource->Text2, Qt::Key_Return);
    EXPECT_TRUE(form->resource->showingSearch());
    EXPECT_NE(indexOf(QStringLiteral("名片")), -1);
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text.toStdString();

    form->close();
    EXPECT_TRUE(ui.reports.empty());
    // Closing runs the window's closing steps, and the file must still hash as it did after SetUp.
    EXPECT_EQ(digest(db), before);
}

TEST_F(ReadOnlyEdits, ModifyMenuSettingsAndCompactionAreRefusedBeforeAsking)
{
    ReadOnlyFlag readOnly;
    ASSERT_TRUE(start(600, 400));
    ResourceArea &area = *form->resource;
    ModifyMenu &menu = *area.modifyMenu();
    // Every dialog callback raises this counter, so a count of zero shows each refusal comes
    // before any question is asked.
    int asked = 0;
    menu.askText = [&](const QString &, const QString &) {
        ++asked;
        return QStringLiteral("新名");
    };
    menu.chooseIcon = [&] {
        ++asked;
        return 3;
    };

    struct EntryCase {
        const char *what;
        int entry;
        const char16_t *selected;
    };
    const EntryCase cases[] = {
        {"new folder", ModifyMenu::NewFolder, u"名片"},
        {"new file", ModifyMenu::NewFile, u"名片"},
        {"rename", ModifyMenu::Rename, u"名片"},
        {"delete", ModifyMenu::Delete, u"名片"},
        {"restore", ModifyMenu::Restore, u"名片"},
        {"icon", ModifyMenu::FileIcon, u"名片"},
        {"lock", ModifyMenu::Lock, u"夹"},
        {"paste", ModifyMenu::Paste, u"夹"},
        {"set home", ModifyMenu::SetHome, u"名片"},
    };
    for (const EntryCase &c : cases) {
        area.selectEntry(indexOf(QString::fromUtf16(c.selected)));
        // Checking that the item is enabled shows the refusal comes from the read-only check and
        // not from a disabled item; the clear drops anything the selection produced.
        ASSERT_TRUE(menu.菜单(c.entry)->isEnabled()) << c.what;
        ui.clear();
        menu.菜单(c.entry)->trigger();
        expectOneRefusal(c.what);
        EXPECT_TRUE(ui.prompts.isEmpty()) << c.what;
    }
    EXPECT_EQ(asked, 0);
    // Still two entries: neither a new folder nor a new file was added, and nothing was deleted.
    EXPECT_EQ(area.entries().size(), 2);

    // Marking for a paste changes nothing and is not refused.
    area.selectEntry(indexOf(QStringLiteral("名片")));
    // Copy only marks an entry for a later paste, so it is allowed.
    menu.菜单(ModifyMenu::Copy)->trigger();
    EXPECT_TRUE(ui.messages.empty());

    // The settings page: colours and field types.
    SettingsPage &page = *form->settingsPage;
    page.chooseColour = [&] {
        ++asked;
        return 255;
    };
    page.askName = [&](const QString &, const QString &) {
        ++asked;
        return QStringLiteral("新项");
    };
    // The field-type count from before is compared below to show that neither button added or
    // removed one.
    const int types = page.VList2->ListCount();
    QTest::mouseClick(page.Label2[1], Qt::LeftButton, {}, QPoint(5, 5));
    expectOneRefusal("colour");
    for (qjb::Command *b : {page.Command12, page.Command17}) {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 5));
        expectOneRefusal("field types");
    }
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(page.VList2->ListCount(), types);

    // Compaction leaves the file alone and the database open.
    const settings::CompactionResult r = form->tasksPage->优化数据库();
    EXPECT_EQ(r.outcome, settings::CompactionResult::Failed);
    expectOneRefusal("compaction");
    EXPECT_TRUE(DAO数据库::已打开());
    EXPECT_FALSE(QFile::exists(app + settings::kCompactTempFile));

    form->close();
    EXPECT_TRUE(ui.reports.empty());
    EXPECT_EQ(digest(db), before);
}
