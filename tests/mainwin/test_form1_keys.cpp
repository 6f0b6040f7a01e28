// The keyboard where the user is: the list has it as soon as the window has started, and every
// busy operation, dialog and prompt gives it back to the widget that had it. Keys are pressed on
// whichever widget holds the keyboard, as the user's are; dialogs and prompts are the real ones.
#include "content/content_area.h"
#include "controls/vlist.h"
#include "crypto/keyring.h"
#include "form1_fixture.h"
#include "mainwin/folder_locks.h"
#include "mainwin/modify_menu.h"
#include "mainwin/modify_ops.h"
#include "mainwin/password_prompt.h"
#include "mainwin/resource_area.h"
#include "mainwin/window_ui.h"
#include "settings/tasks_page.h"
#include "store/record_ops.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <deque>

using namespace qjb;

namespace {

// Answers the real dialogs as they open: a password prompt gets the next scripted password
// typed (twice when it asks for a new one) and Return, or is cancelled when none is left; a
// message box gets its default button. Each is noted as "title|name shown" or its text.
class DialogAnswerer {
public:
    explicit DialogAnswerer(std::deque<QString> passwords = {}) : passwords_(std::move(passwords))
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] { answer(); });
        poll_.start(5);
    }

    QStringList prompts, boxes;

private:
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *p = qobject_cast<PasswordPrompt *>(modal)) {
            prompts << p->windowTitle() + u'|' + p->nameBox()->text();
            if (passwords_.empty()) {
                p->reject();
                return;
            }
            const QString typed = passwords_.front();
            passwords_.pop_front();
            p->passwordBox()->setText(typed);
            if (!p->checkMode())
                p->confirmBox()->setText(typed);
            // Queued: a wrong password's message opens inside the key's handling, and this timer
            // must be free to answer it.
            QLineEdit *box = p->checkMode() ? p->passwordBox() : p->confirmBox();
            QTimer::singleShot(0, box, [box] { QTest::keyClick(box, Qt::Key_Return); });
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            boxes << box->text();
            box->defaultButton() ? box->defaultButton()->click() : box->reject();
        }
    }

    std::deque<QString> passwords_;
    QTimer poll_;
};

class Form1KeysTest : public Form1Test {
protected:
    // The real windows for messages and prompts, while the test runs.
    void useRealDialogs()
    {
        windows = std::make_unique<WindowUserInterface>(form.get());
        setUserInterface(windows.get());
    }
    void TearDown() override
    {
        setUserInterface(&ui);
        Form1Test::TearDown();
        windows.reset();
    }

    // Starts the window and waits until it is the active one, as on a desktop.
    void startActive()
    {
        ASSERT_TRUE(start(640, 420));
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // The name questions of the menu's entries are answered here; their dialogs' focus is
        // the same as the prompts'.
        form->resource->modifyMenu()->askText = [this](const QString &, const QString &title) {
            asked << title;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
    }
    void restart()
    {
        form->close();
        form.reset();
        asked.clear();
        startActive();
    }

    // The window active again once a dialog over it has gone, as the window manager makes it
    // (the offscreen platform has none).
    void backToWindow()
    {
        QCoreApplication::processEvents();
        if (QApplication::activeWindow() == form.get())
            return;
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // A key pressed on whatever widget holds the keyboard.
    void press(QKeyCombination key)
    {
        backToWindow();
        QWidget *w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr) << "nothing has the keyboard";
        QTest::keyClick(w, key.key(), key.keyboardModifiers());
    }
    QWidget *focused() const { return QApplication::focusWidget(); }
    // Where the keyboard is, in words for the failure messages.
    std::string focusedName()
    {
        backToWindow();
        QWidget *w = focused();
        return w == list() ? "list" : w == form->resource->Text2 ? "search box" : w ? w->metaObject()->className() : "nothing";
    }
    VList *list() const { return form->resource->list(); }
    QStringList shown() const
    {
        QStringList names;
        for (int i = 0; i < list()->ListCount(); ++i)
            names << list()->List(i);
        return names;
    }
    void select(const QString &name) { form->resource->selectEntry(int(shown().indexOf(name))); }
    QAction *entry(int i) const { return form->resource->modifyMenu()->菜单(i); }

    std::unique_ptr<WindowUserInterface> windows;
    QStringList asked, answers;
};

} // namespace

// Right after start-up the list's keys work, without a Tab to reach the list first. Each key
// from a fresh start: the home card inside 盒 is selected.
TEST_F(Form1KeysTest, TheListHasTheKeyboardRightAfterStartUp)
{
    int box = 0;
    withDatabase([&] {
        box = 新建文件夹记录(0, QStringLiteral("盒"));
        const int home = 新建文件记录(box, QStringLiteral("甲"), 2, QStringLiteral("电话:1"));
        写设置(QStringLiteral("主页"), QString::number(home));
    });
    const struct {
        QKeyCombination key;
        const char *what;
        std::function<bool()> done;
    } cases[] = {
        {Qt::CTRL | Qt::Key_N, "asks the new card's name",
         [&] { return asked == QStringList{QStringLiteral("输入新[文件]的名称")}; }},
        {Qt::CTRL | Qt::SHIFT | Qt::Key_N, "asks the new folder's name",
         [&] { return asked == QStringList{QStringLiteral("输入新[文件夹]的名称")}; }},
        {QKeyCombination(Qt::Key_F2), "asks the new name", [&] { return asked == QStringList{QStringLiteral("输入新的名称")}; }},
        {QKeyCombination(Qt::Key_Backspace), "goes up", [&] { return form->state.CurrentFolderId == 0; }},
        {QKeyCombination(Qt::Key_Delete), "deletes the card", [&] { return shown().isEmpty(); }},
    };
    startActive();
    for (const auto &c : cases) {
        ASSERT_EQ(form->state.CurrentFolderId, box);
        EXPECT_EQ(focusedName(), "list") << c.what;
        press(c.key);
        EXPECT_TRUE(c.done()) << c.what;
        restart();
    }
}

// Delete, paste, lock and unlock run under the busy strip, which disables the drawing area;
// messages, prompts and the tasks page's work open windows over it. After each the next key
// reaches the list: Ctrl+Z right after Delete restores.
TEST_F(Form1KeysTest, BusyWorkAndDialogsGiveTheKeyboardBackToTheList)
{
    withDatabase([&] {
        新建文件夹记录(0, QStringLiteral("盒"));
        新建文件记录(0, QStringLiteral("甲"), 2, QStringLiteral(" "));
    });
    startActive();
    useRealDialogs();
    list()->setFocus();
    select(QStringLiteral("甲"));

    press(QKeyCombination(Qt::Key_Delete));
    ASSERT_FALSE(shown().contains(QStringLiteral("甲")));
    EXPECT_EQ(focusedName(), "list") << "after Delete";
    press(Qt::CTRL | Qt::Key_Z);
    EXPECT_TRUE(shown().contains(QStringLiteral("甲"))) << "Ctrl+Z right after Delete";

    select(QStringLiteral("甲"));
    press(Qt::CTRL | Qt::Key_C);
    press(Qt::CTRL | Qt::Key_V);
    ASSERT_EQ(shown().count(QStringLiteral("甲")), 2) << "pasted";
    EXPECT_EQ(focusedName(), "list") << "after a paste";
    select(QStringLiteral("甲"));
    press(QKeyCombination(Qt::Key_Delete));
    EXPECT_EQ(shown().count(QStringLiteral("甲")), 1) << "Delete right after the paste";

    // Locking: the warning of a first lock, then the prompt for the new password twice.
    {
        DialogAnswerer dialogs({QStringLiteral("芝麻")});
        select(QStringLiteral("盒"));
        entry(ModifyMenu::Lock)->trigger();
        ASSERT_EQ(dialogs.prompts, QStringList{modify::kSetPasswordTitle + QStringLiteral("|盒")});
        ASSERT_EQ(list()->Get图标(list()->ListIndex()), 1);
        EXPECT_EQ(focusedName(), "list") << "after the lock prompt";
    }
    {
        DialogAnswerer dialogs({QStringLiteral("芝麻")});
        entry(ModifyMenu::Lock)->trigger();
        ASSERT_EQ(dialogs.prompts.size(), 1);
        ASSERT_EQ(list()->Get图标(list()->ListIndex()), 0);
        EXPECT_EQ(focusedName(), "list") << "after the unlock prompt";
    }
    answers = {QStringLiteral("新卡")};
    press(Qt::CTRL | Qt::Key_N);
    EXPECT_TRUE(shown().contains(QStringLiteral("新卡"))) << "Ctrl+N after the prompts";

    // One message each.
    ASSERT_NE(form->tasksPage, nullptr);
    const struct {
        const char *what;
        std::function<void()> run;
    } dialogs[] = {
        {"设为主页", [&] { entry(ModifyMenu::SetHome)->trigger(); }},
        {"a name already listed", [&] {
             answers = {QStringLiteral("甲")};
             press(Qt::CTRL | Qt::Key_N);
         }},
        {"优化数据库", [&] { form->tasksPage->优化数据库(); }},
        {"立即备份", [&] { form->tasksPage->备份(false); }},
    };
    for (const auto &d : dialogs) {
        DialogAnswerer answerer;
        d.run();
        EXPECT_EQ(answerer.boxes.size(), 1) << d.what;
        EXPECT_EQ(focusedName(), "list") << d.what;
    }
    select(QStringLiteral("新卡"));
    press(QKeyCombination(Qt::Key_Delete));
    EXPECT_FALSE(shown().contains(QStringLiteral("新卡"))) << "Delete after the dialogs";
}

// At start-up the home card lies in 内 inside 外, both locked: the outer lock is asked first, and
// each prompt names the folder it guards.
TEST_F(Form1KeysTest, NestedLocksAtStartUpAskTheOuterFirstByName)
{
    int inner = 0, home = 0;
    withDatabase([&] {
        const int outer = 新建文件夹记录(0, QStringLiteral("外"));
        inner = 新建文件夹记录(outer, QStringLiteral("内"));
        home = 新建文件记录(inner, QStringLiteral("家"), 2, QStringLiteral("电话:1"));
        写设置(QStringLiteral("主页"), QString::number(home));
        ASSERT_TRUE(modify::lockFolder(inner, QStringLiteral("里")));
        ASSERT_TRUE(modify::lockFolder(outer, QStringLiteral("表")));
    });
    // A new run holds no key of either lock.
    store::Keyring::instance().clear();
    make();
    useRealDialogs();
    DialogAnswerer dialogs({QStringLiteral("表"), QStringLiteral("里")});
    ASSERT_TRUE(start(640, 420));
    EXPECT_EQ(dialogs.prompts, (QStringList{kLockedFolderTitle + QStringLiteral("|外"),
                                            kLockedFolderTitle + QStringLiteral("|内")}));
    EXPECT_EQ(form->state.CurrentFolderId, inner);
    EXPECT_EQ(form->Picture1->CurrentCardId(), home);
}
