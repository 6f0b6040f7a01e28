/*
 * Exercises the modify operations on a store built by the ResourceStoreTest fixture. Each test
 * makes rows with file() and folder(), where parent 0 is the top level, then calls a modify::
 * function. It checks the Outcome, the rows left (through scalar(), rowCount() and flaggedCount())
 * and the messages gathered in ui. A delete first only flags its rows; the next delete makes them
 * final, and restore brings back only the latest batch. A copy or delete stopped by a failure
 * between steps leaves the records as they were.
 */
#include "mainwin/modify_ops.h"
#include "crypto/keyring.h"
#include "crypto/seal.h"
#include "mainwin/folder_locks.h"
#include "mainwin/window_state.h"
#include "platform/passworddigest.h"
#include "crypto/folder_lock.h"

#include "resource_fixture.h"

namespace {

using ModifyTest = ResourceStoreTest;

// Every case removes CR, LF and NUL characters and trims the outer blanks under either order; a
// blank between words stays, and input of only blanks and breaks ends empty.
TEST(CleanName, BreaksNulsAndBlanks)
{
    struct Case {
        QString answer;
        modify::NameOrder order;
        QString expected;
    } cases[] = {
        {QStringLiteral("  ab  "), modify::NameOrder::BreaksFirst, QStringLiteral("ab")},
        {QStringLiteral("a\r\nb"), modify::NameOrder::TrimFirst, QStringLiteral("ab")},
        {QStringLiteral(" \r\n a b \r\n"), modify::NameOrder::BreaksFirst, QStringLiteral("a b")},
        {QStringLiteral("x") + QChar(0) + QStringLiteral("y\n"), modify::NameOrder::TrimFirst, QStringLiteral("xy")},
        {QStringLiteral(" \r\n "), modify::NameOrder::TrimFirst, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(modify::cleanName(c.answer, c.order), c.expected) << c.answer.toStdString();
}

TEST_F(ModifyTest, LockedFolderThreeLevelsDownStopsTheWholeDelete)
{
    const int old = file(0, QStringLiteral("old"));
    // This delete leaves old flagged, so the refused delete below must still make it final.
    ASSERT_EQ(modify::deleteEntries({{old, QStringLiteral("old"), 2}}), modify::Outcome::Done);
    const int a = folder(0, QStringLiteral("A"));
    const int b = folder(a, QStringLiteral("B"));
    const int c = folder(b, QStringLiteral("C"));
    const int l = folder(c, QStringLiteral("L"));
    ASSERT_TRUE(modify::lockFolder(l, QStringLiteral("pw")));
    const int f = file(0, QStringLiteral("f"));
    ui.clear();

    // The file f alone could be deleted, but L sits under A, B and C, so the whole request is
    // refused: nothing is flagged, f included, and one message is shown.
    const auto outcome = modify::deleteEntries({{f, QStringLiteral("f"), 2}, {a, QStringLiteral("A"), 0}});
    EXPECT_EQ(outcome, modify::Outcome::Refused);
    EXPECT_EQ(flaggedCount(), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, modify::kDeleteLockedMessage);
    // The delete before was made final when this one started.
    EXPECT_FALSE(scalar(QStringLiteral("select ID from 晴笺簿 where ID=?"), {old}).isValid());
}

TEST_F(ModifyTest, DeleteFlagsTheTreeAndRestoreBringsOnlyTheLastBack)
{
    const int a = folder(0, QStringLiteral("A"));
    const int inner = file(folder(a, QStringLiteral("B")), QStringLiteral("inner"));
    const int x = file(0, QStringLiteral("x"));
    ASSERT_EQ(modify::deleteEntries({{a, QStringLiteral("A"), 0}}), modify::Outcome::Done);
    EXPECT_EQ(flaggedCount(), 3);
    EXPECT_TRUE(scalar(QStringLiteral("select 删除 from 晴笺簿 where ID=?"), {inner}).toBool());

    // Starting a second delete makes A, B and inner final, so the restore after it can only bring
    // x back.
    ASSERT_EQ(modify::deleteEntries({{x, QStringLiteral("x"), 2}}), modify::Outcome::Done);
    ASSERT_TRUE(modify::restoreDeleted());
    EXPECT_EQ(flaggedCount(), 0);
    EXPECT_EQ(rowCount(), 1); // only x is left: A, B and inner went for good
    EXPECT_EQ(scalar(QStringLiteral("select ID from 晴笺簿")).toInt(), x);
}

TEST_F(ModifyTest, CopyPastesAnEmptyFolderAndAFileTogether)
{
    const int empty = folder(0, QStringLiteral("empty"));
    const int card = file(0, QStringLiteral("card"), QStringLiteral("电话:1"));
    const int target = folder(0, QStringLiteral("T"));
    EntryClipboard clip{EntryClipboard::Copy, {empty, card}};
    // The copies land under target with the folder first; the source card keeps parent 0, so a
    // copy leaves the originals in place.
    EXPECT_EQ(modify::paste(clip, target), modify::Outcome::Done);
    const QList<ListEntry> copied = 加载文件表条目(target);
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(copied[0].name, QStringLiteral("empty"));
    EXPECT_EQ(copied[1].name, QStringLiteral("card"));
    EXPECT_TRUE(contentOf(copied[1].id).startsWith(QStringLiteral("电话:1")));
    EXPECT_EQ(parentOf(card), 0);
}

TEST_F(ModifyTest, LockedCopiesStayLocked)
{
    const int outer = folder(0, QStringLiteral("outer"));
    const int locked = folder(outer, QStringLiteral("locked"));
    file(locked, QStringLiteral("secret"));
    ASSERT_TRUE(modify::lockFolder(locked, QStringLiteral("abc")));
    const int target = folder(0, QStringLiteral("T"));

    // Directly, and met inside a copied folder.
    for (int source : {locked, outer}) {
        ASSERT_TRUE(modify::复制项目(source, target));
    }
    // A direct copy is named locked; the copy of outer holds its locked copy one level down, so
    // that copy's children are collected instead, two locked copies in all.
    QList<int> lockedCopies;
    for (const ListEntry &e : 加载文件表条目(target)) {
        if (e.name == QStringLiteral("locked"))
            lockedCopies << e.id;
        else
            for (const ListEntry &inner : 加载文件表条目(e.id))
                lockedCopies << inner.id;
    }
    ASSERT_EQ(lockedCopies.size(), 2);
    store::Keyring::instance().clear();
    for (int id : lockedCopies) {
        EXPECT_EQ(iconOf(id), 1);
        // Each copy has a key of its own under the same password; what it holds is sealed with it.
        ASSERT_EQ(加载文件表条目(id).size(), 1);
        const int child = 加载文件表条目(id).value(0).id;
        // sealedLock reads, from the child's stored 名称 value, the id of the lock it is sealed
        // under; that id is the copy's own, not the id of locked.
        EXPECT_EQ(store::seal::sealedLock(scalar(QStringLiteral("select 名称 from 晴笺簿 where ID=?"), {child}).toString()), id);
        EXPECT_FALSE(文件夹密码核对(contentOf(id), QStringLiteral("abd")));
        EXPECT_TRUE(文件夹密码核对(contentOf(id), QStringLiteral("abc")));
        EXPECT_EQ(加载文件表条目(id).value(0).name, QStringLiteral("secret"));
    }
}

TEST_F(ModifyTest, PasteIntoItselfOrBelowIsRefused)
{
    const int a = folder(0, QStringLiteral("A"));
    const int b = folder(a, QStringLiteral("B"));
    const int rows = rowCount();
    // Both modes are refused for the folder itself and for its child B, each time with one
    // message; afterwards the row count and both parents are unchanged.
    for (auto mode : {EntryClipboard::Copy, EntryClipboard::Move}) {
        for (int target : {a, b}) {
            ui.clear();
            EXPECT_EQ(modify::paste({mode, {a}}, target), modify::Outcome::Refused);
            ASSERT_EQ(ui.messages.size(), 1u);
            EXPECT_EQ(ui.messages[0].text, modify::kPasteIntoItselfMessage);
        }
    }
    EXPECT_EQ(rowCount(), rows);
    EXPECT_EQ(parentOf(a), 0);
    EXPECT_EQ(parentOf(b), a);
}

TEST_F(ModifyTest, MoveKeepsTheModificationTimes)
{
    const int x = file(0, QStringLiteral("x"));
    const int y = file(0, QStringLiteral("y"));
    const int target = folder(0, QStringLiteral("T"));
    const int later = file(target, QStringLiteral("later"));
    const QVariant before = scalar(QStringLiteral("select 修改日期 from 晴笺簿 where ID=?"), {x});
    // The move keeps x's 修改日期; in the listing the row already in T comes first, then y, then x.
    EXPECT_EQ(modify::paste({EntryClipboard::Move, {x, y}}, target), modify::Outcome::Done);
    EXPECT_EQ(scalar(QStringLiteral("select 修改日期 from 晴笺簿 where ID=?"), {x}), before);
    const QList<ListEntry> listed = 加载文件表条目(target);
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[0].id, later);
    EXPECT_EQ(listed[1].id, y);
    EXPECT_EQ(listed[2].id, x);
}

// A copy or a delete of many rows stopped part way (here by a failure met between two steps)
// leaves the records as they were before it started.
TEST_F(ModifyTest, AnInterruptedCopyOrDeleteLeavesNothingHalfDone)
{
    const int source = folder(0, QStringLiteral("源"));
    // Odd i puts a card straight into source and even i into a new subfolder of its own: 20 cards,
    // 20 subfolders and 20 cards in them, 60 rows below source.
    for (int i = 0; i < 40; ++i)
        file(i % 2 ? source : folder(source, QStringLiteral("子%1").arg(i)), QStringLiteral("卡%1").arg(i));
    const int target = folder(0, QStringLiteral("T"));
    const int rows = rowCount();
    int steps = 0;
    // The pump is called between steps of the operation; its fifteenth call throws a disk I/O
    // engine error, so each run stops part way.
    const modify::Pump interrupted = [&steps] {
        if (++steps == 15)
            throw dao::EngineError(dao::errDiskIo, QStringLiteral("中断"));
    };

    const std::function<bool()> runs[] = {
        [&] { return modify::paste({EntryClipboard::Copy, {source}}, target, interrupted) == modify::Outcome::Failed; },
        [&] { return modify::deleteEntries({{source, QStringLiteral("源"), 0}}, interrupted) == modify::Outcome::Failed; },
    };
    for (const auto &run : runs) {
        steps = 0;
        ui.clear();
        EXPECT_TRUE(run());
        EXPECT_GE(steps, 15);
        EXPECT_FALSE(ui.messages.empty()) << "the failure is told";
        // After the failure the store matches its state before the run: same row count, nothing
        // flagged and no copy under target.
        EXPECT_EQ(rowCount(), rows);
        EXPECT_EQ(flaggedCount(), 0);
        EXPECT_TRUE(加载文件表条目(target).isEmpty());
    }
    // Without the interruption the same copy is complete.
    EXPECT_EQ(modify::paste({EntryClipboard::Copy, {source}}, target), modify::Outcome::Done);
    // rows is 62 here (source, its 60 rows below and T); the copy repeats all but T, 61 rows, for
    // 123 in all.
    EXPECT_EQ(rowCount(), rows + rows - 1); // all but the target itself
}

TEST_F(ModifyTest, PlainPasteWithNothingMarkedChangesNothing)
{
    file(0, QStringLiteral("x"));
    const int rows = rowCount();
    // A default clipboard holds no ids, so paste reports Done and adds no rows.
    EXPECT_EQ(modify::paste(EntryClipboard{}, 0), modify::Outcome::Done);
    EXPECT_EQ(rowCount(), rows);
}

TEST_F(ModifyTest, APasswordStoredBeforeHashingIsCheckedByItsDigest)
{
    const int f = folder(0, QStringLiteral("F"));
    // The content is stored as the plain text " old ", yet 文件夹密码期望值 yields the digest of the
    // trimmed text.
    更新文件(f, QString(), 1, QStringLiteral(" old "));
    EXPECT_EQ(文件夹密码期望值(contentOf(f)), PasswordDigest(QStringLiteral("old")));
}

TEST_F(ModifyTest, SetHomeStoresTheIdAndSaysSo)
{
    const int card = file(0, QStringLiteral("card"));
    // setHome writes the entry's id under the 主页 setting and shows one message naming the entry.
    ASSERT_TRUE(modify::setHome(card, QStringLiteral("card")));
    EXPECT_EQ(读数值设置(QStringLiteral("主页")), card);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("“card ”设置为主页成功"));
}

} // namespace
