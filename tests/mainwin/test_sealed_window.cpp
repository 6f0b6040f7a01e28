// A sealed folder in the window: locked through the menu, opened through the prompt, then
// listed, searched, written, moved into and unlocked as any folder.
#include "controls/progress_window.h"
#include "mainwin/folder_locks.h"
#include "mainwin/modify_ops.h"
#include "crypto/keyring.h"
#include "crypto/seal.h"
#include "engine/search_index.h"
#include "readable_words.h"
#include "search/search.h"
#include "search/search_cache.h"
#include "store/backup.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTimer>

#include "resource_area_fixture.h"

namespace
{

// The words found in a file's bytes, joined; empty when none is.
std::string readableIn(const QString &file, const QStringList &words)
{
    return qjb::test::readableWords(qjb::test::wholeFile(file), words).join(u',').toStdString();
}

// The program's database password is the test database's while it lives: the backups are
// opened with it.
struct DatabasePassword {
    QByteArray saved = qgetenv("QJB_DB_PASSWORD");
    bool set = qEnvironmentVariableIsSet("QJB_DB_PASSWORD");
    DatabasePassword() { qputenv("QJB_DB_PASSWORD", kTestPassword.toUtf8()); }
    ~DatabasePassword() { set ? qputenv("QJB_DB_PASSWORD", saved) : qunsetenv("QJB_DB_PASSWORD"); }
};

class SealedWindowTest : public ResourceAreaTest
{
  protected:
    void SetUp() override
    {
        ResourceAreaTest::SetUp();
        store::Keyring::instance().clear();
        vault = folder(0, QStringLiteral("保险箱"));
        secret = file(vault, QStringLiteral("秘卡"), QStringLiteral("电话:秘密 123"));
        open = file(0, QStringLiteral("公开"), QStringLiteral("人人可见"));
    }
    void TearDown() override
    {
        ResourceAreaTest::TearDown();
        store::Keyring::instance().clear();
    }
    // Stored as it is: no lock is open while it is read.
    QString storedName(int id) { return scalar(QStringLiteral("select 名称 from 晴笺簿 where ID=?"), {id}).toString(); }
    void enterVault()
    {
        show(0);
        area->selectEntry(indexOf(QStringLiteral("保险箱")));
        ui.passwordAnswers = {typedRight(vault, QStringLiteral("芝麻"))};
        area->双击();
    }
    int warnings() const
    {
        int n = 0;
        for (const auto &m : ui.messages)
            n += m.text == modify::kForgottenPasswordMessage;
        return n;
    }

    int vault = 0, secret = 0, open = 0;
};

TEST_F(SealedWindowTest, LockedThroughTheMenuThenUsedAsAnyFolderOnceOpened)
{
    show(0);
    area->selectEntry(indexOf(QStringLiteral("保险箱")));
    ui.passwordAnswers = {QStringLiteral("芝麻")};
    trigger(ModifyMenu::Lock);
    ASSERT_EQ(iconOf(vault), 1);
    EXPECT_EQ(warnings(), 1) << "the first lock tells that a lost password is final";
    EXPECT_FALSE(store::Keyring::instance().has(vault)) << "locked: the key is wiped";
    EXPECT_TRUE(store::seal::isSealed(storedName(secret)));

    search(QStringLiteral("秘"));
    EXPECT_TRUE(shown().isEmpty()) << "nothing under a closed lock is found";
    EXPECT_EQ(ui.prompts.size(), 1) << "only the lock's own question was asked";

    enterVault();
    ASSERT_EQ(state.CurrentFolderId, vault);
    EXPECT_EQ(shown(), QStringList({"秘卡"}));
    EXPECT_EQ(content->CurrentCardId(), secret);
    EXPECT_EQ(content->Text4->toPlainText(), QStringLiteral("电话:秘密 123 "));
    EXPECT_TRUE(window->grab().save(qjb::test::screenshotDir() + QStringLiteral("/sealed_folder_opened.png")));

    search(QStringLiteral("秘密"));
    EXPECT_EQ(shown(), QStringList({"秘卡"})) << "found in memory under the opened lock";

    show(vault);
    answers << QStringLiteral("新卡");
    trigger(ModifyMenu::NewFile);
    const int made = state.itemId(indexOf(QStringLiteral("新卡")));
    ASSERT_GT(made, 0);
    answers << QStringLiteral("改名卡");
    area->selectEntry(indexOf(QStringLiteral("秘卡")));
    trigger(ModifyMenu::Rename);
    EXPECT_TRUE(shown().contains(QStringLiteral("改名卡")));

    // Moved in from outside: sealed in the same paste.
    show(0);
    area->selectEntry(indexOf(QStringLiteral("公开")));
    trigger(ModifyMenu::Move);
    show(vault);
    trigger(ModifyMenu::Paste);
    EXPECT_EQ(parentOf(open), vault);

    // Read with every key wiped: all sealed.
    store::Keyring::instance().clear();
    for (int id : {secret, made, open})
        EXPECT_TRUE(store::seal::isSealed(storedName(id))) << id;

    // Unlocked through the menu: everything plain again, the lock gone.
    show(0);
    area->selectEntry(indexOf(QStringLiteral("保险箱")));
    ui.passwordAnswers = {typedRight(vault, QStringLiteral("芝麻"))};
    trigger(ModifyMenu::Lock);
    ASSERT_EQ(iconOf(vault), 0);
    EXPECT_EQ(storedName(secret), QStringLiteral("改名卡"));
    EXPECT_EQ(storedName(open), QStringLiteral("公开"));
    EXPECT_EQ(contentOf(open), QStringLiteral("人人可见 "));

    ui.passwordAnswers = {QStringLiteral("再锁")};
    trigger(ModifyMenu::Lock);
    ASSERT_EQ(iconOf(vault), 1);
    EXPECT_EQ(warnings(), 1) << "told once only";
}

// Letters typed as pinyin find the cards of a sealed folder opened in this run, by name or by a
// name line, merged into the pinyin hits' order after the literal ones; locked again, they are gone.
TEST_F(SealedWindowTest, PinyinFindsCardsOfAnOpenedSealedFolderUntilItIsLockedAgain)
{
    file(vault, QStringLiteral("张三"), QStringLiteral("x"));
    file(vault, QStringLiteral("名片"), QStringLiteral("姓名：周顺"));
    file(vault, QStringLiteral("zs卡"));
    file(0, QStringLiteral("中山"));
    file(0, QStringLiteral("zs"));
    ASSERT_TRUE(modify::lockFolder(vault, QStringLiteral("芝麻")));
    store::Keyring::instance().clear();

    show(0);
    search(QStringLiteral("zs"));
    EXPECT_EQ(shown(), QStringList({"zs", "中山"})) << "closed: nothing sealed is found";

    enterVault();
    ASSERT_EQ(state.CurrentFolderId, vault);
    search(QStringLiteral("zs"));
    EXPECT_EQ(shown(), QStringList({"zs卡", "zs", "张三", "名片", "中山"})) << "a literal hit is listed once";
    EXPECT_TRUE(area->Text1->text().endsWith(QStringLiteral("拼音 zs：张三、周顺、中山")))
        << area->Text1->text().toStdString();

    // Locked again through the menu: unlocked, then locked anew.
    show(0);
    area->selectEntry(indexOf(QStringLiteral("保险箱")));
    ui.passwordAnswers = {typedRight(vault, QStringLiteral("芝麻"))};
    trigger(ModifyMenu::Lock);
    ASSERT_EQ(iconOf(vault), 0);
    ui.passwordAnswers = {QStringLiteral("再锁")};
    trigger(ModifyMenu::Lock);
    ASSERT_EQ(iconOf(vault), 1);
    search(QStringLiteral("zs"));
    EXPECT_EQ(shown(), QStringList({"zs", "中山"}));
}

TEST_F(SealedWindowTest, ADamagedCardSaysSoAndTheOthersOpen)
{
    const int other = file(vault, QStringLiteral("好卡"), QStringLiteral("完好"));
    ASSERT_TRUE(modify::lockFolder(vault, QStringLiteral("芝麻")));
    store::Keyring::instance().clear();
    QString damaged = contentOf(secret);
    ASSERT_TRUE(store::seal::isSealed(damaged));
    damaged[damaged.size() - 6] = damaged[damaged.size() - 6] == u'A' ? u'B' : u'A';
    db().Execute(QStringLiteral("update 晴笺簿 set 内容=? where ID=?"), {damaged, secret});

    enterVault();
    ASSERT_EQ(state.CurrentFolderId, vault);
    area->selectEntry(indexOf(QStringLiteral("秘卡")));
    EXPECT_EQ(content->CurrentCardId(), secret);
    EXPECT_EQ(content->Text4->toPlainText(), store::seal::kDamagedText);
    EXPECT_TRUE(window->grab().save(qjb::test::screenshotDir() + QStringLiteral("/sealed_card_damaged.png")));
    area->selectEntry(indexOf(QStringLiteral("好卡")));
    EXPECT_EQ(content->CurrentCardId(), other);
    EXPECT_EQ(content->Text4->toPlainText(), QStringLiteral("完好 "));
}

// Backups made before the lock held the folder's words in the clear. Locking through the menu
// seals it in each of them on a thread of its own: the menu returns at once, and one message
// tells what was done, naming the backup that could not be sealed.
TEST_F(SealedWindowTest, LockingSealsTheFolderInTheBackupsMadeBeforeAndSaysSoOnce)
{
    const DatabasePassword env;
    file(vault, QStringLiteral("机密联系人"), QStringLiteral("地址:火星基地七号舱"));
    ASSERT_TRUE(store::catchUpSearchIndex(db()));
    const QStringList words{QStringLiteral("秘卡"), QStringLiteral("秘密"), QStringLiteral("机密联系人"),
                            QStringLiteral("火星基地七号舱"), QStringLiteral("火星")};
    const QString folder = backup::defaultFolder(dir.path() + u'/');
    const QDateTime t0(QDate(2026, 3, 1), QTime(8, 0, 0));
    QStringList good;
    for (int i = 0; i < 2; ++i) {
        const backup::Result r = backup::make(path, kTestPassword, folder, 10, {}, t0.addDays(i));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        good << r.path;
    }
    const QString damaged = QDir(folder).filePath(QStringLiteral("通讯数据-20260310-080000.TX5"));
    ASSERT_TRUE(QFile::copy(good[0], damaged));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(4096);
        f.write(QByteArray(int(f.size()) - 4096, '\xA5'));
    }
    for (const QString &b : good)
        ASSERT_NE(readableIn(b, words), "") << "the scan finds the plain text";

    show(0);
    area->selectEntry(indexOf(QStringLiteral("保险箱")));
    ui.passwordAnswers = {QStringLiteral("芝麻")};
    trigger(ModifyMenu::Lock);
    ASSERT_EQ(iconOf(vault), 1);
    const int before = int(ui.messages.size());
    EXPECT_EQ(before, warnings()) << "the menu does not wait for the backups";

    EXPECT_TRUE(QTest::qWaitFor([&] { return int(ui.messages.size()) > before; }, 60000));
    QTest::qWait(100);
    ASSERT_EQ(int(ui.messages.size()), before + 1) << "told once";
    const qjb::test::ShownMessage &told = ui.messages.back();
    EXPECT_TRUE(told.text.contains(QStringLiteral("保险箱"))) << told.text.toStdString();
    EXPECT_TRUE(told.text.contains(QFileInfo(damaged).fileName())) << told.text.toStdString();
    for (const QString &b : good) {
        EXPECT_FALSE(told.text.contains(QFileInfo(b).fileName())) << told.text.toStdString();
        EXPECT_EQ(readableIn(b, words), "") << b.toStdString();
        EXPECT_EQ(backup::check(b, kTestPassword), QString());
    }
}

} // namespace

namespace
{

// Typed into the real prompt: a lock from before sealing stays as it was after a wrong password
// and is sealed, with everything beneath, by the first right one.
class OldLockTest : public SealedWindowTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(OldLockTest, AnOldLockIsSealedOnItsFirstRightPassword)
{
    // A salted hash, or (very old rows) the password itself.
    if (GetParam())
        oldLock(vault, QStringLiteral("芝麻"));
    else
        更新文件(vault, QString(), 1, QStringLiteral("芝麻"));
    TypingUi typing;
    typing.typed = {QStringLiteral("错的"), QStringLiteral("芝麻")};
    show(0);
    area->selectEntry(indexOf(QStringLiteral("保险箱")));
    area->双击();
    EXPECT_EQ(state.CurrentFolderId, 0);
    EXPECT_FALSE(store::seal::isLockRecord(contentOf(vault)));
    EXPECT_EQ(storedName(secret), QStringLiteral("秘卡"));

    area->双击();
    ASSERT_EQ(state.CurrentFolderId, vault);
    EXPECT_EQ(shown(), QStringList({"秘卡"}));
    EXPECT_TRUE(store::seal::isLockRecord(contentOf(vault)));
    store::Keyring::instance().clear();
    EXPECT_TRUE(store::seal::isSealed(storedName(secret)));
    EXPECT_TRUE(store::seal::isSealed(contentOf(secret)));
    EXPECT_TRUE(文件夹密码核对(contentOf(vault), QStringLiteral("芝麻")));
    EXPECT_EQ(contentOf(secret), QStringLiteral("电话:秘密 123 "));
}
INSTANTIATE_TEST_SUITE_P(HashOrPlain, OldLockTest, ::testing::Bool());

// Under a lock from before sealing the folder lay in the clear in the file and in its backups:
// the first right password seals it in both.
TEST_F(SealedWindowTest, AnOldLockIsSealedInTheBackupsToo)
{
    const DatabasePassword env;
    oldLock(vault, QStringLiteral("芝麻"));
    ASSERT_TRUE(store::catchUpSearchIndex(db()));
    const backup::Result made = backup::make(path, kTestPassword, backup::defaultFolder(dir.path() + u'/'), 10);
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    const QStringList words{QStringLiteral("秘卡"), QStringLiteral("秘密")};
    ASSERT_NE(readableIn(made.path, words), "");

    TypingUi typing;
    typing.typed = {QStringLiteral("芝麻")};
    show(0);
    area->selectEntry(indexOf(QStringLiteral("保险箱")));
    area->双击();
    ASSERT_EQ(state.CurrentFolderId, vault);
    ASSERT_TRUE(store::seal::isLockRecord(contentOf(vault)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !typing.messages.empty(); }, 60000));
    EXPECT_EQ(readableIn(made.path, words), "");
}

} // namespace

namespace
{

// A large folder is locked and unlocked under the modal progress window, in one transaction.
TEST_F(SealedWindowTest, ALargeFolderIsSealedUnderTheProgressWindow)
{
    for (int k = 0; k < 600; ++k)
        file(vault, QStringLiteral("卡%1").arg(k), QStringLiteral("内容%1").arg(k));
    const int before = modify::lockProgressFrom;
    modify::lockProgressFrom = 500;
    bool progressShown = false;
    QTimer::singleShot(
        0, [&] { progressShown = qobject_cast<qjb::Jdzs *>(QApplication::activeModalWidget()) != nullptr; });
    show(0);
    area->selectEntry(indexOf(QStringLiteral("保险箱")));
    ui.passwordAnswers = {QStringLiteral("芝麻")};
    trigger(ModifyMenu::Lock);
    modify::lockProgressFrom = before;
    ASSERT_EQ(iconOf(vault), 1);
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "closed when done";
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿 where 目录ID=? and unicode(名称)=1"), {vault}).toInt(),
              601);
}

} // namespace

namespace
{

// The user's way into a lock through the window: a card cut from a plain folder (or copied from
// another opened lock), the locked folder opened with its password, pasted, the window's data
// closed. Nothing of the card stays readable in the file or in the search's copy in memory.
class PastedIntoLockTest : public SealedWindowTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(PastedIntoLockTest, LeavesNothingOfTheCardReadable)
{
    const bool moved = GetParam();
    const QString name = QStringLiteral("机密联系人");
    const QStringList words{name, QStringLiteral("火星基地七号舱"), QStringLiteral("02199887766")};
    const int from = folder(0, QStringLiteral("来处"));
    const int card = file(from, name, QStringLiteral("地址:火星基地七号舱\r\n电话:02199887766"));
    ASSERT_TRUE(modify::lockFolder(vault, QStringLiteral("芝麻")));
    if (!moved) {
        ASSERT_TRUE(modify::lockFolder(from, QStringLiteral("别处")));
    }
    store::Keyring::instance().clear();
    ASSERT_TRUE(store::catchUpSearchIndex(db()));
    show(0);
    search(QStringLiteral("火星"));
    EXPECT_EQ(shown(), moved ? QStringList({name}) : QStringList()) << "the search's copy holds the plain card";

    show(0);
    area->selectEntry(indexOf(QStringLiteral("来处")));
    if (!moved)
        ui.passwordAnswers = {typedRight(from, QStringLiteral("别处"))};
    area->双击();
    ASSERT_EQ(state.CurrentFolderId, from);
    area->selectEntry(indexOf(name));
    trigger(moved ? ModifyMenu::Move : ModifyMenu::Copy);
    enterVault();
    ASSERT_EQ(state.CurrentFolderId, vault);
    trigger(ModifyMenu::Paste);
    ASSERT_TRUE(shown().contains(name));
    EXPECT_EQ(parentOf(card), moved ? vault : from);
    store::Keyring::instance().clear();

    const store::SearchCache *copy = store::SearchCache::peek(db().handle());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(qjb::test::readableWords(copy->heldText(), words).join(u',').toStdString(), "") << "in the search's copy";
    DAO数据库::关闭数据库();
    EXPECT_EQ(readableIn(path, words), "") << "in the file";
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
}
INSTANTIATE_TEST_SUITE_P(MovedOrCopied, PastedIntoLockTest, ::testing::Bool());

} // namespace
