// The lock rule on every path of the resource area, driven through its widgets: the search box,
// the list's click and double-click, the buttons and the modify menu.
#include "controls/command.h"
#include "mainwin/folder_locks.h"
#include "mainwin/modify_ops.h"
#include "mainwin/search_menu.h"
#include "platform/passworddigest.h"
#include "crypto/folder_lock.h"
#include "crypto/seal.h"
#include "store/record_ops.h"

#include <QPlainTextEdit>
#include <QTimer>

#include <functional>
#include <QSignalSpy>

#include "resource_area_fixture.h"

namespace
{

// A folder 保险箱 locked before sealing (password 芝麻, its entries in the clear) holding the
// card 秘卡 and the folder 深层 with the card 深卡; the card 公开 beside it at the top level.
class LockPathsTest : public ResourceAreaTest
{
  protected:
    void SetUp() override
    {
        ResourceAreaTest::SetUp();
        vault = folder(0, QStringLiteral("保险箱"));
        secret = file(vault, QStringLiteral("秘卡"), QStringLiteral("电话:秘密 123"));
        deep = folder(vault, QStringLiteral("深层"));
        deepCard = file(deep, QStringLiteral("深卡"), QStringLiteral("深处的话"));
        open = file(0, QStringLiteral("公开"));
        oldLock(vault, QStringLiteral("芝麻"));
        ui.clear();
    }
    // What the prompt gives back when the vault's password was typed.
    QString right() { return 文件夹密码期望值(contentOf(vault)); }
    QString askedFor(const QString &name) { return kLockedFolderTitle + u'|' + name + u'|'; }

    int vault = 0, secret = 0, deep = 0, deepCard = 0, open = 0;
};

TEST_F(LockPathsTest, TheFirstSearchAfterStartAsksBeforeItsFirstHitOpens)
{
    ASSERT_TRUE(area->Text1->text().isEmpty());
    search(QStringLiteral("秘")); // cancelled
    EXPECT_EQ(shown(), QStringList({"秘卡"}));
    ASSERT_EQ(ui.prompts.size(), 1);
    EXPECT_TRUE(ui.prompts[0].startsWith(askedFor(QStringLiteral("保险箱"))));
    EXPECT_NE(content->CurrentCardId(), secret);
    EXPECT_TRUE(content->CardTitle().isEmpty());
    EXPECT_TRUE(content->HitAreas().isEmpty());
    EXPECT_EQ(area->Text1->text(), QStringLiteral("搜索：秘"));
    EXPECT_TRUE(window->grab().save(qjb::test::screenshotDir() + QStringLiteral("/locked_search_hit_refused.png")));

    ui.clear();
    ui.passwordAnswers.push_back(right());
    search(QStringLiteral("秘"));
    EXPECT_EQ(ui.prompts.size(), 1);
    EXPECT_EQ(content->CurrentCardId(), secret);

    // Opened for the rest of the run.
    ui.clear();
    area->selectEntry(0);
    EXPECT_TRUE(ui.prompts.isEmpty());
    EXPECT_EQ(content->CurrentCardId(), secret);
    EXPECT_EQ(area->Text1->text(), QStringLiteral("搜索：秘，保险箱\\"));
}

TEST_F(LockPathsTest, ASubfolderFoundBySearchStaysClosedInsideAndAbove)
{
    show(0);
    ASSERT_TRUE(ui.prompts.isEmpty());
    search(QStringLiteral("深")); // the first hit, 深卡, is cancelled
    ASSERT_EQ(shown(), QStringList({"深层", "深卡"}));
    EXPECT_EQ(ui.prompts.size(), 1);

    ui.clear();
    area->selectEntry(indexOf(QStringLiteral("深层")));
    EXPECT_TRUE(ui.prompts.isEmpty()) << "selecting a folder shows nothing";
    area->双击(); // cancelled
    EXPECT_EQ(ui.prompts.size(), 1);
    EXPECT_EQ(state.CurrentFolderId, 0);
    EXPECT_EQ(shown(), QStringList({"深层", "深卡"}));

    ui.clear();
    area->selectEntry(indexOf(QStringLiteral("深卡"))); // cancelled
    EXPECT_EQ(ui.prompts.size(), 1);
    EXPECT_NE(content->CurrentCardId(), deepCard);
    EXPECT_TRUE(content->CardTitle().isEmpty());

    // Inside 深层 with the vault open, the vault is locked anew from a search hit: going up
    // to it asks again, and a cancelled answer lists nothing.
    ui.clear();
    ui.passwordAnswers = {right()};
    area->selectEntry(indexOf(QStringLiteral("深层")));
    area->双击();
    ASSERT_EQ(state.CurrentFolderId, deep);
    EXPECT_EQ(shown(), QStringList({"深卡"}));
    search(QStringLiteral("保险"));
    ASSERT_EQ(shown(), QStringList({"保险箱"}));
    ui.passwordAnswers = {right(), QStringLiteral("新的")};
    trigger(ModifyMenu::Lock); // 文件夹解锁
    trigger(ModifyMenu::Lock); // 文件夹加锁 with a new password
    ASSERT_EQ(iconOf(vault), 1);
    ui.clear();
    click(area->Command2); // cancelled
    EXPECT_EQ(ui.prompts.size(), 1);
    EXPECT_EQ(state.CurrentFolderId, deep);
    EXPECT_EQ(shown(), QStringList({"保险箱"}));

    ui.passwordAnswers = {typedRight(vault, QStringLiteral("新的"))}; // sealed now
    click(area->Command2);
    EXPECT_EQ(state.CurrentFolderId, vault);
    EXPECT_EQ(shown(), QStringList({"深层", "秘卡"}));
}

TEST_F(LockPathsTest, AClosedSearchHitIsNeitherMadeHomeNorCopiedOrMovedOut)
{
    const int rows = rowCount();
    for (int entry : {int(ModifyMenu::SetHome), int(ModifyMenu::Copy), int(ModifyMenu::Move)}) {
        search(QStringLiteral("秘")); // cancelled
        ui.clear();
        ASSERT_TRUE(this->entry(entry)->isEnabled());
        trigger(entry); // cancelled again
        EXPECT_EQ(ui.prompts.size(), 1) << entry;
        EXPECT_TRUE(ui.messages.empty()) << entry;
        EXPECT_EQ(读数值设置(QStringLiteral("主页")), 0) << entry;
        EXPECT_EQ(this->entry(ModifyMenu::Paste)->text(), QStringLiteral("粘贴")) << entry;
        click(area->Command3[0]); // back to the top level
        ASSERT_EQ(shown(), QStringList({"保险箱", "公开"}));
        trigger(ModifyMenu::Paste);
        EXPECT_EQ(rowCount(), rows) << entry;
        EXPECT_EQ(parentOf(secret), vault) << entry;
    }
}

TEST_F(LockPathsTest, WhatWasMarkedOpenIsAskedForAgainWhenLockedBeforeThePaste)
{
    ui.passwordAnswers = {right()};
    search(QStringLiteral("秘"));
    ASSERT_EQ(content->CurrentCardId(), secret);
    trigger(ModifyMenu::Copy);
    ASSERT_EQ(this->entry(ModifyMenu::Paste)->text(), QStringLiteral("粘贴·复制"));
    search(QStringLiteral("保险"));
    ui.passwordAnswers = {right(), QStringLiteral("新的")};
    trigger(ModifyMenu::Lock);
    trigger(ModifyMenu::Lock);
    click(area->Command3[0]);
    const int rows = rowCount();
    ui.clear();
    trigger(ModifyMenu::Paste); // cancelled
    EXPECT_EQ(ui.prompts.size(), 1);
    EXPECT_EQ(rowCount(), rows);
    EXPECT_TRUE(this->entry(ModifyMenu::Paste)->isEnabled());
}

// Locking the folder of the card on screen puts the card away: it stays unseen until the new
// password is given.
TEST_F(LockPathsTest, LockingAFolderPutsAwayItsCardOnScreen)
{
    const int drawer = folder(0, QStringLiteral("抽屉"));
    const int note = file(drawer, QStringLiteral("便条"), QStringLiteral("电话:42"));
    const int shelf = folder(0, QStringLiteral("书架"));
    struct Case {
        const char *what;
        int onScreen, locked;
        bool putAway;
    } cases[] = {
        {"the card lies under the folder locked", note, drawer, true},
        {"a card outside the lock stays", open, shelf, false},
    };
    for (const Case &c : cases) {
        show(c.onScreen == note ? drawer : 0);
        area->selectEntry(indexOf(c.onScreen == note ? QStringLiteral("便条") : QStringLiteral("公开")));
        ASSERT_EQ(content->CurrentCardId(), c.onScreen) << c.what;
        search(c.locked == drawer ? QStringLiteral("抽屉") : QStringLiteral("书架")); // the folder alone
        ASSERT_EQ(shown().size(), 1) << c.what;
        ASSERT_EQ(content->CurrentCardId(), c.onScreen) << c.what << ": a folder hit shows nothing new";
        ui.passwordAnswers = {QStringLiteral("新锁")};
        trigger(ModifyMenu::Lock);
        ASSERT_EQ(iconOf(c.locked), 1) << c.what;
        EXPECT_EQ(content->CurrentCardId() == c.onScreen, !c.putAway) << c.what;
        EXPECT_EQ(content->CardTitle().isEmpty(), c.putAway) << c.what;
    }
}

TEST_F(LockPathsTest, AClosedCardIsFoundByItsNameButNotByItsText)
{
    search(QStringLiteral("秘密"));
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(ui.prompts.isEmpty());
    search(QStringLiteral("秘卡"));
    EXPECT_EQ(shown(), QStringList({"秘卡"}));

    show(0);
    ui.clear();
    ui.passwordAnswers = {right()};
    area->selectEntry(indexOf(QStringLiteral("保险箱")));
    area->双击();
    ASSERT_EQ(state.CurrentFolderId, vault);
    search(QStringLiteral("秘密"));
    EXPECT_EQ(shown(), QStringList({"秘卡"}));
    EXPECT_EQ(content->CurrentCardId(), secret);
    EXPECT_EQ(ui.prompts.size(), 1);
}

TEST_F(LockPathsTest, OneSelectionOpensOneCardAndALockedHitAsksOnce)
{
    QSignalSpy loaded(content->Text4, &QPlainTextEdit::textChanged);
    show(0);
    EXPECT_EQ(loaded.count(), 1) << "a listing opens its newest file once";
    EXPECT_EQ(content->CurrentCardId(), open);
    loaded.clear();
    area->selectEntry(indexOf(QStringLiteral("保险箱")));
    EXPECT_EQ(loaded.count(), 0);
    area->selectEntry(indexOf(QStringLiteral("公开")));
    EXPECT_EQ(loaded.count(), 1);

    // Through the real prompt: one question, and a wrong answer counts once.
    TypingUi typing;
    typing.typed = {QStringLiteral("错的")};
    search(QStringLiteral("秘"));
    EXPECT_EQ(typing.prompts.size(), 1);
    EXPECT_EQ(passwordFailureCount(), 1);
    ASSERT_EQ(typing.messages.size(), 1u);
    EXPECT_EQ(typing.messages[0].text, wrongPasswordMessage(1));
    EXPECT_NE(content->CurrentCardId(), secret);

    typing.clear();
    typing.typed = {QStringLiteral("芝麻")};
    loaded.clear();
    area->selectEntry(indexOf(QStringLiteral("秘卡")));
    EXPECT_EQ(typing.prompts.size(), 1);
    EXPECT_EQ(passwordFailureCount(), 0);
    EXPECT_EQ(content->CurrentCardId(), secret);
    EXPECT_EQ(loaded.count(), 1);
}

// Outermost first: the inner folder's name is sealed by the outer lock until that is open, and
// each prompt names the folder it guards.
TEST_F(ResourceAreaTest, NestedLocksAskOncePerFolderOutermostFirst)
{
    const int a = folder(0, QStringLiteral("甲"));
    db().Execute(QStringLiteral("update 晴笺簿 set 图标=1, 内容=? where ID=?"), {QStringLiteral("pw "), a});
    const int b = folder(a, QStringLiteral("乙"));
    oldLock(b, QStringLiteral("内"));
    const int card = file(b, QStringLiteral("卡"), QStringLiteral("x"));
    const QString inner = 文件夹密码期望值(contentOf(b));
    const QString outer = PasswordDigest(QStringLiteral("pw"));

    ui.passwordAnswers = {QStringLiteral("wrong")};
    search(QStringLiteral("卡"));
    ASSERT_EQ(ui.prompts.size(), 1) << "a wrong answer ends the questions";
    EXPECT_TRUE(ui.prompts[0].endsWith(QStringLiteral("|甲|") + outer));
    EXPECT_NE(content->CurrentCardId(), card);

    ui.clear();
    ui.passwordAnswers = {outer, inner};
    area->selectEntry(0);
    ASSERT_EQ(ui.prompts.size(), 2);
    EXPECT_TRUE(ui.prompts[0].endsWith(QStringLiteral("|甲|") + outer));
    EXPECT_TRUE(ui.prompts[1].endsWith(QStringLiteral("|乙|") + inner));
    EXPECT_EQ(content->CurrentCardId(), card);
    EXPECT_EQ(area->Text1->text(), QStringLiteral("搜索：卡，甲\\乙\\"));
}

// Search results shown while a folder in them is locked: what lies beneath it leaves the list at
// once, not at the next F5; the folder itself stays selected.
TEST_F(ResourceAreaTest, LockingAFolderDropsWhatLiesBeneathItFromTheSearchResults)
{
    const int trip = folder(0, QStringLiteral("旅行"));
    const int photos = folder(trip, QStringLiteral("旅行照片"));
    file(trip, QStringLiteral("旅行卡"));
    file(photos, QStringLiteral("旅行深卡"));
    file(0, QStringLiteral("旅行计划"));
    show(0);
    area->searchMenu()->setScope(4); // everywhere, names only
    search(QStringLiteral("旅行"));
    ASSERT_EQ(shown().size(), 5);

    TypingUi typing;
    typing.typed = {QStringLiteral("芝麻")};
    area->selectEntry(indexOf(QStringLiteral("旅行")));
    trigger(ModifyMenu::Lock);
    ASSERT_EQ(iconOf(trip), 1);
    QStringList left = shown();
    left.sort();
    EXPECT_EQ(left, QStringList({QStringLiteral("旅行"), QStringLiteral("旅行计划")}));
    EXPECT_EQ(list()->List(list()->ListIndex()), QStringLiteral("旅行"));
    EXPECT_EQ(typing.prompts.size(), 1) << "only the new password was asked";
}

TEST_F(ResourceAreaTest, ATakenNameInTheTitleIsToldBeforeTheOtherEntryIsSelected)
{
    const int other = file(0, QStringLiteral("其它"));
    const int card = file(0, QStringLiteral("名片"));
    show(0);
    ASSERT_EQ(content->CurrentCardId(), card);

    struct OrderUi : qjb::test::RecordingUi {
        int messageBox(const QString &text, int flags, const QString &title) override
        {
            cardAtMessage = content->CurrentCardId();
            return RecordingUi::messageBox(text, flags, title);
        }
        ContentArea *content = nullptr;
        int cardAtMessage = 0;
    } order;
    order.content = content;

    QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(200, 68));
    ASSERT_EQ(content->TextTag, QStringLiteral("名称"));
    content->Text->setText(QStringLiteral("其它"));
    QTest::keyClick(content->Text, Qt::Key_Return);
    ASSERT_EQ(order.messages.size(), 1u);
    EXPECT_EQ(order.messages[0].text, QStringLiteral("“其它 ”已存在,请用其它名字"));
    EXPECT_EQ(order.cardAtMessage, card) << "the message comes before the selection";
    EXPECT_EQ(content->CurrentCardId(), other);
    EXPECT_EQ(list()->List(list()->ListIndex()), QStringLiteral("其它"));
    EXPECT_EQ(scalar(QStringLiteral("select 名称 from 晴笺簿 where ID=?"), {card}).toString(), QStringLiteral("名片"));
}

// A planted lock asking 64 passes and 1 GiB a try would freeze the window at every password:
// it is named as damaged and nothing is asked, whichever way the folder is opened.
TEST_F(ResourceAreaTest, ADamagedLockIsNamedAndNoPasswordAsked)
{
    const int f = folder(0, QStringLiteral("柜"));
    const QString planted = QStringLiteral("qjbseal1$%1$64$1073741824$%2$%3")
                                .arg(f)
                                .arg(QString::fromLatin1(QByteArray(16, 's').toBase64()),
                                     QString::fromLatin1(QByteArray(72, 'w').toBase64()));
    db().Execute(QStringLiteral("update 晴笺簿 set 图标=1, 内容=? where ID=?"), {planted, f});
    const QString named = 文件夹锁损坏说明(f, QStringLiteral("柜"));
    EXPECT_TRUE(named.contains(QStringLiteral("“柜”"))) << named.toStdString();

    show(0);
    for (int path = 0; path < 2; ++path) {
        SCOPED_TRACE(path == 0 ? "opened in the list" : "asked by the modify menu");
        ui.clear();
        ui.passwordAnswers = {PasswordDigest(QStringLiteral("x"))};
        if (path == 0) {
            area->selectEntry(indexOf(QStringLiteral("柜")));
            area->双击();
            EXPECT_NE(state.CurrentFolderId, f);
        } else {
            EXPECT_FALSE(modify::askFolderPassword(f, QStringLiteral("柜")));
        }
        EXPECT_TRUE(ui.prompts.isEmpty());
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, named);
    }
}

// Typed into the real prompt: a password locked with blanks around it is stored as a wrapped key
// (never the text itself), and the check trims what is typed before unwrapping.
TEST_F(ResourceAreaTest, LockStoresASealedKeyAndTheCheckTrimsBlanks)
{
    const int f = folder(0, QStringLiteral("F"));
    show(0);
    TypingUi typing;
    // Chinese in it: a lock record (base64) can hold Latin letters by chance, never these.
    typing.typed = {QStringLiteral(" abc芝麻 ")};
    trigger(ModifyMenu::Lock);
    ASSERT_EQ(typing.prompts.size(), 1);
    EXPECT_EQ(typing.prompts[0], modify::kSetPasswordTitle + QStringLiteral("|F|"));
    ASSERT_EQ(iconOf(f), 1);
    const QString stored = contentOf(f);
    EXPECT_TRUE(store::seal::isLockRecord(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("abc芝麻")));

    struct Case {
        QString typed;
        bool opens;
    } cases[] = {
        {QStringLiteral("abc芝麻"), true},  {QStringLiteral("ab c芝麻"), false},  {QStringLiteral(" abc芝麻 "), true},
        {QStringLiteral("ABC芝麻"), false}, {QStringLiteral("   abc芝麻"), true}, {QString(), false},
    };
    for (const Case &c : cases) {
        typing.clear();
        typing.typed = {c.typed};
        EXPECT_EQ(modify::askFolderPassword(f, QStringLiteral("F")), c.opens) << c.typed.toStdString();
        ASSERT_EQ(typing.prompts.size(), 1);
        EXPECT_EQ(typing.prompts[0], kLockedFolderTitle + QStringLiteral("|F|") + 文件夹密码期望值(stored));
        EXPECT_EQ(typing.messages.size(), c.opens || c.typed.isEmpty() ? 0u : 1u) << c.typed.toStdString();
    }
    ASSERT_TRUE(modify::unlockFolder(f));
    EXPECT_EQ(iconOf(f), 0);
    EXPECT_EQ(contentOf(f), QStringLiteral(" "));
}

} // namespace

// Locking and unlocking run on a worker: the window's timers (its repaints) go on while the key
// is derived and the rows are sealed or opened, and meanwhile the list shows nothing beneath the
// folder; afterwards the rows are as the lock wants them.
TEST_F(ResourceAreaTest, LockingAndUnlockingLetTheWindowGoOn)
{
    const int f = folder(0, QStringLiteral("F"));
    const int card = file(f, QStringLiteral("深处卡"), QStringLiteral("电话:13912345678"));
    show(0);
    const struct {
        const char *name;
        int iconAfter;
        std::function<QString()> answer;
    } cases[] = {
        {"lock", 1, [] { return QStringLiteral("abc"); }},
        {"unlock", 0, [&] { return typedRight(f, QStringLiteral("abc")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        area->selectEntry(0);
        ui.passwordAnswers.push_back(c.answer());
        bool inside = false;
        int ticks = 0;
        QStringList seen;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!inside)
                return;
            ++ticks;
            seen += shown();
        });
        ticker.start(1);
        inside = true;
        trigger(ModifyMenu::Lock);
        inside = false;
        ticker.stop();
        EXPECT_GT(ticks, 0) << "the window waited without its event loop";
        EXPECT_FALSE(seen.contains(QStringLiteral("深处卡")));
        EXPECT_EQ(iconOf(f), c.iconAfter);
        EXPECT_EQ(list()->Get图标(0), c.iconAfter);
        const QString stored = scalar(QStringLiteral("select 名称 from 晴笺簿 where ID=?"), {card}).toString();
        EXPECT_EQ(store::seal::isSealed(stored), c.iconAfter == 1) << stored.toStdString();
    }
    for (const auto &m : ui.messages)
        EXPECT_FALSE(m.text.startsWith(QStringLiteral("无法"))) << m.text.toStdString();
}
