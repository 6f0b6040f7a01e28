/*
 * Checks folder locks at three levels. The first is the lock record and whether a password unwraps
 * its keys into the keyring. The second is single values sealed under a lock and bound to their
 * row, column and lock. The third is whole folders sealed and unsealed in the fixture's database.
 * The database tests lock through the fixture, open the lock with 文件夹密码核对 and close it by
 * forgetting its keys in Keyring. They then compare raw stored columns against what recordsets,
 * search, import, export and checkSealing report.
 */
#include "seal_fixture.h"
#include "engine/engine_internal.h"
#include "crypto/folder_lock.h"
#include "engine/head_disguise.h"
#include "transfer/json_transfer.h"
#include "search/seal_search.h"
#include "search/search.h"
#include "store/template_db.h"
#include "transfer/vcard_import.h"

#include <QBuffer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

using store::Keyring;
namespace seal = store::seal;

TEST(SealKeys, TheCheckIsTheUnwrapping)
{
    Keyring::instance().clear();
    const QString record = seal::newLockRecord(7, QStringLiteral(" 口令 "));
    ASSERT_TRUE(seal::isLockRecord(record));
    EXPECT_EQ(seal::lockRecordFolder(record), 7);
    EXPECT_FALSE(record.contains(QStringLiteral("口令")));
    // newLockRecord leaves folder 7's keys in the keyring, so clearing them here makes each case
    // below depend on openLock alone.
    Keyring::instance().clear();

    QString otherFolder = record;
    // The folder field is rewritten to claim folder 8; the case expects no opening, so editing
    // that field does not move the lock to another folder.
    otherFolder.replace(QStringLiteral("qjbseal1$7$"), QStringLiteral("qjbseal1$8$"));
    QString flipped = record;
    const qsizetype at = flipped.size() - 5;
    // Swapping between A and B always changes the character, so the record's tail is damaged by
    // exactly one character.
    flipped[at] = flipped[at] == u'A' ? u'B' : u'A';
    struct Case {
        QString record, password;
        bool opens;
    } cases[] = {
        {record, QStringLiteral("口令"), true},
        {record, QStringLiteral("  口令"), true},
        {record, QStringLiteral("口令2"), false},
        {record, QString(), false},
        {otherFolder, QStringLiteral("口令"), false},
        {flipped, QStringLiteral("口令"), false},
        {QStringLiteral("qjbseal1$7$2$67108864$AAAA$BBBB"), QStringLiteral("口令"), false},
    };
    for (const Case &c : cases) {
        Keyring::instance().clear();
        EXPECT_EQ(seal::openLock(c.record, c.password), c.opens) << c.password.toStdString();
        // Keys for folder 7 must appear exactly when openLock returns true, and keys for folder 8
        // never appear, not even for the rewritten record.
        EXPECT_EQ(Keyring::instance().has(7), c.opens) << "keys only from a right password";
        EXPECT_FALSE(Keyring::instance().has(8));
    }
    Keyring::instance().clear();
}

namespace
{
// A record asking the key derivation for this much, with the rest of a real one.
QString withCost(const QString &record, qulonglong ops, qulonglong mem)
{
    // Fields 2 and 3 of the '$'-split record hold the cost. For example, withCost(r, 3, 256 MiB)
    // turns "qjbseal1$7$2$67108864$…" into "qjbseal1$7$3$268435456$…" and leaves the other fields
    // as they were.
    QStringList p = record.split(u'$');
    p[2] = QString::number(ops);
    p[3] = QString::number(mem);
    return p.join(u'$');
}
} // namespace

// What a try may cost is bounded where the record is read, before any work is done: outside
// the bounds the record is no lock of this folder (and no password opens it).
TEST(SealKeys, ARecordAskingMoreThanATryMayCostIsDamaged)
{
    Keyring::instance().clear();
    const QString record = seal::newLockRecord(7, QStringLiteral("口令"));
    Keyring::instance().clear();
    constexpr qulonglong MiB = 1024 * 1024;
    struct Case {
        qulonglong ops, mem;
        bool kept;
    } cases[] = {
        {2, 64 * MiB, true},     // what the program writes
        {3, 256 * MiB, true},    // the most a try may cost
        {64, 1024 * MiB, false}, // the planted one: 100 s and 1 GiB a try
        {4, 64 * MiB, false},    {2, 512 * MiB, false}, {1, 64 * MiB, false}, {2, 8 * 1024, false},
    };
    // The kept rows and the refused rows bound the cost from both sides. Two to three operations
    // pass, while 1 or 4 are refused. 64 to 256 MiB pass, while 8 KiB or 512 MiB are refused.
    for (const Case &c : cases) {
        const QString r = withCost(record, c.ops, c.mem);
        SCOPED_TRACE(r.toStdString());
        // A record out of bounds reports folder 0, as for something that is not a lock record at
        // all.
        EXPECT_EQ(seal::lockRecordFolder(r), c.kept ? 7 : 0);
        EXPECT_EQ(文件夹锁已损坏(r, 7), !c.kept);
    }
    EXPECT_TRUE(文件夹锁已损坏(record, 8)) << "made for another folder";
    // A salted hash of the older kind: its rounds are bounded the same way.
    const QString hash = 文件夹密码散列(QStringLiteral("口令"));
    QStringList slow = hash.split(u'$');
    // Field 1 of the older salted hash is its round count; the test expects 5000000 to lie beyond
    // what it accepts.
    slow[1] = QStringLiteral("5000000");
    EXPECT_FALSE(文件夹锁已损坏(hash, 7));
    EXPECT_TRUE(文件夹锁已损坏(slow.join(u'$'), 7));
    // A stored plain password is not counted as damaged, so it passes the check as it stands.
    EXPECT_FALSE(文件夹锁已损坏(QStringLiteral("明文密码"), 7)) << "a password stored before hashing";
}

TEST(SealValues, SwappedAndDamagedValuesDoNotOpen)
{
    Keyring::instance().clear();
    seal::newLockRecord(3, QStringLiteral("pw"));
    // sealText only works here because newLockRecord left lock 3's keys in the keyring; without
    // them it returns an empty value, as the last line shows.
    const QString name = *seal::sealText(10, QStringLiteral("名称"), 3, QStringLiteral("张三"));
    const QString content = *seal::sealText(10, QStringLiteral("内容"), 3, QStringLiteral("电话:123"));
    const QString other = *seal::sealText(11, QStringLiteral("名称"), 3, QStringLiteral("李四"));
    // Two seals of the same row, column and text differ, so equal ciphertexts do not reveal equal
    // plain texts.
    EXPECT_NE(*seal::sealText(10, QStringLiteral("名称"), 3, QStringLiteral("张三")), name)
        << "a fresh nonce each time";
    QString flipped = content;
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == u'A' ? u'B' : u'A';
    QString otherLock = name;
    // Renaming the lock from 3 to 4 points the value at a lock with no key, which gives NoKey
    // rather than Damaged.
    otherLock.replace(QStringLiteral("$3$"), QStringLiteral("$4$"));

    struct Case {
        qint64 row;
        QString column, value;
        seal::Opened want;
        QString plain;
    } cases[] = {
        {10, QStringLiteral("名称"), name, seal::Opened::Done, QStringLiteral("张三")},
        {10, QStringLiteral("内容"), content, seal::Opened::Done, QStringLiteral("电话:123")},
        {10, QStringLiteral("内容"), name, seal::Opened::Damaged, {}},  // columns swapped
        {10, QStringLiteral("名称"), other, seal::Opened::Damaged, {}}, // rows swapped
        {10, QStringLiteral("内容"), flipped, seal::Opened::Damaged, {}},
        {10, QStringLiteral("名称"), otherLock, seal::Opened::NoKey, {}},
        {10, QStringLiteral("名称"), QStringLiteral("\x01qjbs1$3$!!"), seal::Opened::Damaged, {}},
    };
    // The cases separate three results. Done comes when the value opens under its own row and
    // column. Damaged comes when the key is present but the value was moved, altered or malformed.
    // NoKey comes when the named lock has no key.
    for (const Case &c : cases) {
        QString plain;
        EXPECT_EQ(seal::openText(c.row, c.column, c.value, &plain), c.want) << c.value.toStdString();
        // On any result but Done, plain stays empty.
        EXPECT_EQ(plain, c.plain);
    }
    Keyring::instance().forget(3);
    QString plain;
    EXPECT_EQ(seal::openText(10, QStringLiteral("名称"), name, &plain), seal::Opened::NoKey);
    EXPECT_FALSE(seal::sealText(10, QStringLiteral("名称"), 3, QStringLiteral("x")));
}

TEST_F(SealTest, LockingSealsEverythingBeneathAndUnlockingGivesItBackExactly)
{
    struct Row {
        int id;
        QString name, content;
    };
    QList<Row> before;
    for (int id : {vault, bank, inner, deep, outside})
        before.append({id, raw(id, "名称"), raw(id, "内容")});
    lock();

    EXPECT_EQ(raw(vault, "名称"), QStringLiteral("保险箱")) << "the locked folder's own name stays readable";
    EXPECT_EQ(raw(outside, "内容"), QStringLiteral("人人可见 "));
    for (int id : {bank, inner, deep}) {
        EXPECT_TRUE(seal::isSealed(raw(id, "名称"))) << id;
        EXPECT_EQ(seal::sealedLock(raw(id, "名称")), vault);
    }
    for (int id : {bank, deep})
        EXPECT_TRUE(seal::isSealed(raw(id, "内容"))) << id;
    EXPECT_TRUE(store::checkSealing(db()).isEmpty());
    // While the lock is closed, a reader gets the stored ciphertext unchanged instead of an error
    // or an empty value.
    EXPECT_EQ(seen(bank, QStringLiteral("名称")), raw(bank, "名称")) << "closed: readers get the ciphertext";

    // The right password puts vault's keys in the keyring; from here on, recordsets give the plain
    // text.
    ASSERT_TRUE(文件夹密码核对(raw(vault, "内容"), QStringLiteral("芝麻")));
    EXPECT_EQ(seen(deep, QStringLiteral("内容")), QStringLiteral("电话:13912345678 "));
    store::unsealFolder(db(), vault);
    EXPECT_FALSE(Keyring::instance().has(vault));
    // 图标 goes back to 0 on unlocking; the refused-unlock test below finds it at 1 while locked.
    EXPECT_EQ(scalar(QStringLiteral("select 图标 from 晴笺簿 where ID=?"), {vault}).toInt(), 0);
    for (const Row &r : before) {
        EXPECT_EQ(raw(r.id, "名称"), r.name);
        // Only vault's own 内容 is skipped, since the lock record took its place while locked.
        if (r.id != vault) {
            EXPECT_EQ(raw(r.id, "内容"), r.content);
        }
    }
}

TEST_F(SealTest, AWrongPasswordOpensNothingAndUnlockingNeedsTheKey)
{
    lock();
    const QString record = raw(vault, "内容");
    // Locking an already locked folder throws and keeps the existing lock record.
    EXPECT_THROW(store::sealFolder(db(), vault, QStringLiteral("新")), dao::EngineError) << "locked already";
    EXPECT_EQ(raw(vault, "内容"), record);
    EXPECT_FALSE(Keyring::instance().has(vault));
    // A wrong password returns false and puts no key in the keyring.
    EXPECT_FALSE(文件夹密码核对(raw(vault, "内容"), QStringLiteral("芝")));
    EXPECT_FALSE(Keyring::instance().has(vault));
    // Unlocking a closed lock throws before any value is touched.
    EXPECT_THROW(store::unsealFolder(db(), vault), dao::EngineError);
    EXPECT_TRUE(seal::isSealed(raw(bank, "内容"))) << "a refused unlock changes nothing";
    EXPECT_EQ(scalar(QStringLiteral("select 图标 from 晴笺簿 where ID=?"), {vault}).toInt(), 1);
}

TEST_F(SealTest, WritesUnderAnOpenLockAreSealedAndRefusedUnderAClosedOne)
{
    lock();
    // ui is cleared so that the one refusal message counted below comes from this create alone.
    ui.clear();
    // A refused create returns 0 and writes no row.
    EXPECT_EQ(新建文件记录(inner, QStringLiteral("新卡"), 2, QStringLiteral("新内容")), 0);
    EXPECT_EQ(ui.messages.size(), 1u) << "refused while closed";
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿 where 名称 like '*新卡*'")).toInt(), 0);

    ASSERT_TRUE(文件夹密码核对(raw(vault, "内容"), QStringLiteral("芝麻")));
    const int card = 新建文件记录(inner, QStringLiteral("新卡"), 2, QStringLiteral("新内容"));
    ASSERT_GT(card, 0);
    // A card created under an opened lock is sealed in both columns as it is written, yet readers
    // see the plain text.
    EXPECT_TRUE(seal::isSealed(raw(card, "名称")));
    EXPECT_TRUE(seal::isSealed(raw(card, "内容")));
    EXPECT_EQ(seen(card, QStringLiteral("内容")), QStringLiteral("新内容 "));
    ASSERT_EQ(更新文件(bank, QStringLiteral("改名"), -1, QStringLiteral("改过")), bank);
    ASSERT_EQ(记录更名(deep, QStringLiteral("深处改名")), 0);
    EXPECT_EQ(seen(bank, QStringLiteral("名称")), QStringLiteral("改名"));
    EXPECT_EQ(seen(bank, QStringLiteral("内容")), QStringLiteral("改过"));
    EXPECT_EQ(读文件内容(bank), QStringLiteral("改过"));
    EXPECT_EQ(seen(deep, QStringLiteral("名称")), QStringLiteral("深处改名"));
    for (int id : {bank, deep})
        EXPECT_TRUE(seal::isSealed(raw(id, "名称"))) << id;
    // After creates, updates and renames, checkSealing still finds every value under the lock
    // sealed.
    EXPECT_TRUE(store::checkSealing(db()).isEmpty());
}

TEST_F(SealTest, MovingAcrossALockSealsAndOpensInOneGo)
{
    lock();
    ASSERT_TRUE(文件夹密码核对(raw(vault, "内容"), QStringLiteral("芝麻")));
    // Moving outside into inner seals its name and content with vault's key in the same step.
    store::moveEntry(db(), outside, inner);
    EXPECT_TRUE(seal::isSealed(raw(outside, "名称")));
    EXPECT_EQ(seen(outside, QStringLiteral("内容")), QStringLiteral("人人可见 "));
    // Moving inner out to the top level opens inner and everything under it, leaving deep's
    // content plain.
    store::moveEntry(db(), inner, 0);
    EXPECT_EQ(raw(inner, "名称"), QStringLiteral("内层夹"));
    EXPECT_EQ(raw(deep, "内容"), QStringLiteral("电话:13912345678 "));
    EXPECT_EQ(raw(outside, "内容"), QStringLiteral("人人可见 "));
    EXPECT_TRUE(store::checkSealing(db()).isEmpty());

    // The lock closed again: nothing moves into or out of it.
    Keyring::instance().forget(vault);
    EXPECT_THROW(store::moveEntry(db(), bank, 0), dao::EngineError);
    EXPECT_THROW(store::moveEntry(db(), deep, vault), dao::EngineError);
}

TEST_F(SealTest, NestedLocksSealWithTheInnermostKey)
{
    // inner is locked before vault, so deep is sealed with inner's key and inner's own name with
    // vault's key.
    store::sealFolder(db(), inner, QStringLiteral("内"));
    lock();
    EXPECT_EQ(seal::sealedLock(raw(deep, "名称")), inner);
    EXPECT_EQ(seal::sealedLock(raw(inner, "名称")), vault);
    EXPECT_EQ(seal::sealedLock(raw(bank, "名称")), vault);
    Keyring::instance().clear();
    ASSERT_TRUE(文件夹密码核对(raw(vault, "内容"), QStringLiteral("芝麻")));
    EXPECT_EQ(seen(inner, QStringLiteral("名称")), QStringLiteral("内层夹"));
    // Opening vault shows inner's name, but deep stays sealed because inner's lock is still
    // closed.
    EXPECT_TRUE(seal::isSealed(seen(deep, QStringLiteral("名称")))) << "the inner lock is still closed";
    store::unsealFolder(db(), vault);
    EXPECT_EQ(raw(inner, "名称"), QStringLiteral("内层夹"));
    // Unlocking vault leaves inner's lock in place: deep is still sealed with inner's key.
    EXPECT_EQ(seal::sealedLock(raw(deep, "名称")), inner);
    EXPECT_TRUE(store::checkSealing(db()).isEmpty());
}

TEST_F(SealTest, TheCheckFindsPlainTextAndMalformedCiphertextWithoutAKey)
{
    lock();
    const QString good = raw(bank, "名称");
    setRaw(bank, "名称", QStringLiteral("明文"));
    setRaw(deep, "内容", QStringLiteral("\x01qjbs1$%1$not base64!").arg(vault));
    // Three kinds of fault are planted: a plain name, a marked value whose body does not parse,
    // and a plain name copied from outside. None of them needs a key to be found.
    setRaw(inner, "名称", raw(outside, "名称"));
    const QList<store::SealFinding> found = store::checkSealing(db());
    QStringList got;
    for (const store::SealFinding &f : found)
        got << QStringLiteral("%1 %2").arg(f.id).arg(f.column);
    EXPECT_EQ(got, QStringList({QStringLiteral("%1 名称").arg(bank), QStringLiteral("%1 名称").arg(inner),
                                QStringLiteral("%1 内容").arg(deep)}));
    // bank's sealed name is put back so that only the planted faults remain in the database.
    setRaw(bank, "名称", good);
}

// A planted lock is found by the check without any password, and named.
TEST_F(SealTest, TheCheckNamesAFolderWhoseLockAsksTooMuch)
{
    lock();
    // vault's lock record is made to ask for 64 operations and 1 GiB, beyond the bounds tested in
    // SealKeys.
    setRaw(vault, "内容", withCost(raw(vault, "内容"), 64, 1024ull * 1024 * 1024));
    const int old = 新建文件夹记录(0, QStringLiteral("旧锁"));
    QStringList slow = 文件夹密码散列(QStringLiteral("x")).split(u'$');
    slow[1] = QStringLiteral("9000000");
    // 图标=1 with an older-kind hash makes old a locked folder whose round count of 9000000 is out
    // of bounds.
    db().Execute(QStringLiteral("update 晴笺簿 set 图标=1, 内容=? where ID=?"), {slow.join(u'$'), old});
    QStringList got;
    for (const store::SealFinding &f : store::checkSealing(db()))
        got << QStringLiteral("%1 %2 %3").arg(f.id).arg(f.column, f.problem);
    // Each finding carries, as its problem, the text that 文件夹锁损坏说明 gives for that folder and name.
    EXPECT_EQ(got, QStringList(
                       {QStringLiteral("%1 内容 %2").arg(vault).arg(文件夹锁损坏说明(vault, QStringLiteral("保险箱"))),
                        QStringLiteral("%1 内容 %2").arg(old).arg(文件夹锁损坏说明(old, QStringLiteral("旧锁")))}));
    EXPECT_TRUE(文件夹锁损坏说明(vault, QStringLiteral("保险箱")).contains(QStringLiteral("“保险箱”")));
}

TEST_F(SealTest, ADamagedValueStaysItselfAndTheOthersOpen)
{
    lock();
    QString flipped = raw(bank, "内容");
    // One character four places from the end is swapped between A and B, damaging only bank's
    // content.
    flipped[flipped.size() - 4] = flipped[flipped.size() - 4] == u'A' ? u'B' : u'A';
    setRaw(bank, "内容", flipped);
    ASSERT_TRUE(文件夹密码核对(raw(vault, "内容"), QStringLiteral("芝麻")));
    // The damaged value comes back still sealed, while bank's name and deep's content open
    // normally.
    EXPECT_EQ(seen(bank, QStringLiteral("内容")), flipped) << "left sealed for the card to tell";
    EXPECT_EQ(seen(bank, QStringLiteral("名称")), QStringLiteral("秘密账户"));
    EXPECT_EQ(seen(deep, QStringLiteral("内容")), QStringLiteral("电话:13912345678 "));
    // Unlocking is refused while one value cannot be opened, so no value is lost to a partial
    // unseal.
    EXPECT_THROW(store::unsealFolder(db(), vault), dao::EngineError);
    EXPECT_EQ(raw(bank, "内容"), flipped) << "nothing lost by the refused unlock";
    EXPECT_TRUE(seal::isSealed(raw(deep, "内容")));
}

TEST_F(SealTest, SealedRowsAreNeverFoundThroughSqlNorKeptInTheIndex)
{
    lock();
    for (const QString &q : {QStringLiteral("秘密"), QStringLiteral("TopSecret"), QStringLiteral("深处"),
                             QStringLiteral("qjbs"), QStringLiteral("*")}) {
        for (bool namesOnly : {true, false}) {
            // Both searchScan and search over the index must skip sealed rows, for names only and
            // for full text.
            for (const store::SearchHit &h : store::searchScan(db(), q, namesOnly, std::nullopt))
                EXPECT_FALSE(h.id == bank || h.id == inner || h.id == deep) << q.toStdString();
            for (const store::SearchHit &h : store::search(db(), q, namesOnly, std::nullopt))
                EXPECT_FALSE(h.id == bank || h.id == inner || h.id == deep) << q.toStdString();
        }
    }
    // After locking, the index holds nothing that disagrees with the table.
    EXPECT_TRUE(store::verifySearchIndex(db()).isEmpty()) << store::verifySearchIndex(db()).toStdString();
    ASSERT_TRUE(文件夹密码核对(raw(vault, "内容"), QStringLiteral("芝麻")));
    store::unsealFolder(db(), vault);
    // After unlocking, the card's text is back in the index: exactly one hit.
    EXPECT_EQ(store::search(db(), QStringLiteral("TopSecret"), false, std::nullopt).size(), 1);
}

// Cards listed in another order than their IDs (the list's order is by date and name): the
// index lets them go all at once, before they are written, not with a part of its own for each
// card as it is written, which made a lock several times dearer than its cryptography.
TEST_F(SealTest, LockingManyCardsTakesThemOutOfTheIndexAtOnce)
{
    db().BeginTrans();
    // Names run from 名片999 down to 名片700, so name order runs opposite to ID order.
    for (int i = 0; i < 300; ++i)
        新建文件记录(vault, QStringLiteral("名片%1").arg(999 - i), 2, QStringLiteral("电话:0571%1").arg(i));
    db().CommitTrans();
    ASSERT_TRUE(store::catchUpSearchIndex(db()));
    qint64 first = -1, most = 0;
    // The callback samples the index's row count each time sealFolder calls it; first keeps the
    // first sample and most keeps the peak.
    store::sealFolder(db(), vault, QStringLiteral("芝麻"), [&] {
        const qint64 rows = scalar(QStringLiteral("select count(*) from qjb_search_data")).toLongLong();
        if (first < 0)
            first = rows;
        most = std::max(most, rows);
    });
    Keyring::instance().forget(vault);
    // A growth of more than 2 rows during sealing would mean the cards were dropped from the index
    // one part at a time.
    EXPECT_LE(most - first, 2) << "index rows written while the cards were sealed";
    EXPECT_TRUE(store::verifySearchIndex(db()).isEmpty()) << store::verifySearchIndex(db()).toStdString();
    EXPECT_TRUE(store::search(db(), QStringLiteral("0571"), false, std::nullopt).isEmpty());
    ASSERT_TRUE(文件夹密码核对(raw(vault, "内容"), QStringLiteral("芝麻")));
    store::unsealFolder(db(), vault);
    // All 300 cards are indexed again after unlocking.
    EXPECT_EQ(store::search(db(), QStringLiteral("0571"), false, std::nullopt).size(), 300);
    EXPECT_TRUE(store::verifySearchIndex(db()).isEmpty()) << store::verifySearchIndex(db()).toStdString();
}

// With the file in hand: the head undone on a copy, every table and the raw bytes searched for
// the sealed names and contents in UTF-8, UTF-16LE and GBK.
TEST_F(SealTest, WithTheFileInHandNothingSealedCanBeRead)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Without python3 the raw scan cannot run, so the test is skipped rather than failed.
    if (python.isEmpty())
        GTEST_SKIP() << "no python3";
    // The script encodes each needle in UTF-8, UTF-16LE and GBK. It looks for every form in the
    // raw bytes and in every cell of each non-virtual table, then prints the table count followed
    // by one line per find.
    const QString script = QStringLiteral(R"(
import sqlite3, sys
path, needles = sys.argv[1], sys.argv[2:]
forms = [(n, enc, n.encode(enc)) for n in needles for enc in ('utf-8', 'utf-16-le', 'gbk')]
data = open(path, 'rb').read()
found = [f'raw {n} {enc}' for n, enc, b in forms if b in data]
con = sqlite3.connect(path)
tables = [r[0] for r in con.execute("select name from sqlite_master where type='table' and sql not like 'CREATE VIRTUAL%'")]
for t in tables:
    for row in con.execute(f'select * from "{t}"'):
        for v in row:
            b = v.encode('utf-8') if isinstance(v, str) else (v if isinstance(v, bytes) else b'')
            found += [f'{t} {n} {enc}' for n, enc, nb in forms if nb in b]
print(len(tables))
print('\n'.join(found))
)");
    // The file as a kill would leave it, the program still holding it open.
    auto scan = [&](const QString &tag) {
        const QString copy = dir.filePath(tag + QStringLiteral(".db"));
        QFile::remove(copy);
        EXPECT_TRUE(QFile::copy(path, copy));
        EXPECT_TRUE(DAO数据库::还原文件头(copy));
        QProcess p;
        p.start(python, QStringList{QStringLiteral("-c"), script, copy} + secrets);
        EXPECT_TRUE(p.waitForFinished(60000));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(u'\n');
    };
    const QStringList plain = scan(QStringLiteral("plain"));
    // The first output line is the table count; more than three shows the tables were actually
    // read.
    ASSERT_GT(plain.value(0).toInt(), 3) << "the tables were read";
    // More than six lines means the scan finds plain text before locking, so an empty result later
    // means something.
    EXPECT_GT(plain.size(), 6) << "the search finds the text while it is plain";

    // The index holds the plain cards, so that locking must take their text out of it.
    ASSERT_TRUE(store::catchUpSearchIndex(db()));
    lock();
    const QStringList sealed = scan(QStringLiteral("sealed"));
    ASSERT_GT(sealed.value(0).toInt(), 3);
    // While locked, only the count line may remain.
    EXPECT_EQ(sealed.mid(1).join(u'\n'), QString()) << "found while locked";

    ASSERT_TRUE(文件夹密码核对(raw(vault, "内容"), QStringLiteral("芝麻")));
    store::unsealFolder(db(), vault);
    EXPECT_EQ(raw(bank, "内容"), QStringLiteral("卡号:6222TopSecret123 "));
    EXPECT_EQ(raw(deep, "名称"), QStringLiteral("深处名片"));
}

// Under an opened lock the in-memory search gives exactly what the scan gave on the same plain
// text, in the same order; under a closed one it finds nothing there.
TEST_F(SealTest, SearchUnderAnOpenedLockEqualsTheScanOnThePlainText)
{
    // A fixed seed gives the same tree and queries on every run.
    QRandomGenerator rng(20261213);
    const QString alphabet = QStringLiteral("张三李四电话abcAB12 :秘号");
    auto randomText = [&](int n) {
        QString s;
        for (int i = 0; i < n; ++i)
            s += alphabet[int(rng.bounded(alphabet.size()))];
        return s;
    };
    QList<int> folders{vault, inner, 0};
    for (int i = 0; i < 60; ++i) {
        const int parent = folders[int(rng.bounded(folders.size()))];
        // With i%9==0, a folder is made at i = 0, 9, …, 54 (seven in all) and added to the
        // possible parents; every other item is a card with 图标 2 to 4.
        if (i % 9 == 0)
            folders << 新建文件夹记录(parent, randomText(3));
        else
            新建文件记录(parent, randomText(4), 2 + int(rng.bounded(3)), randomText(12));
    }
    QStringList queries{QStringLiteral("a"),     QStringLiteral("张?"), QStringLiteral("#"),
                        QStringLiteral("[!a]b"), QStringLiteral("*"),   QStringLiteral("")};
    for (int i = 0; i < 30; ++i)
        queries << randomText(1 + int(rng.bounded(3)));
    auto ids = [](const QList<store::SearchHit> &hits) {
        QList<int> out;
        for (const store::SearchHit &h : hits)
            out << h.id;
        return out;
    };
    struct Scope {
        bool namesOnly;
        std::optional<int> folder;
    };
    const Scope scopes[] = {{false, std::nullopt}, {true, std::nullopt}, {false, inner}, {false, 0}};
    auto key = [](const QString &q, const Scope &s) {
        return QStringLiteral("%1|%2|%3").arg(q).arg(s.namesOnly).arg(s.folder.value_or(-1));
    };
    // The scan results on the plain text are taken before locking and used as the expected
    // answers.
    QHash<QString, QList<int>> plain;
    for (const QString &q : queries)
        for (const Scope &s : scopes)
            plain.insert(key(q, s), ids(store::searchScan(db(), q, s.namesOnly, s.folder)));

    lock();
    ASSERT_TRUE(文件夹密码核对(raw(vault, "内容"), QStringLiteral("芝麻")));
    int nonEmpty = 0;
    for (const QString &q : queries) {
        for (const Scope &s : scopes) {
            const QList<int> want = plain.value(key(q, s));
            // Under the opened lock, hits from the index are merged with those that searchSealed
            // finds in vault, and the merge must equal the plain scan in content and order.
            const QList<int> got = ids(store::mergeHits(db(), store::search(db(), q, s.namesOnly, s.folder),
                                                        store::searchSealed(db(), q, s.namesOnly, s.folder, {vault})));
            EXPECT_EQ(got, want) << q.toStdString();
            nonEmpty += !want.isEmpty();
        }
    }
    // 36 queries in 4 scopes make 144 comparisons; more than 40 must have expected hits, so the
    // equality is not trivially met.
    EXPECT_GT(nonEmpty, 40) << "the queries find something";

    Keyring::instance().forget(vault);
    // With the key forgotten, even the match-all query finds nothing under vault.
    for (const store::SearchHit &h : store::searchSealed(db(), QStringLiteral("*"), false, std::nullopt, {vault}))
        ADD_FAILURE() << "found under a closed lock: " << h.id;
    // With no locks given, searchSealed returns nothing.
    EXPECT_TRUE(store::searchSealed(db(), QStringLiteral(""), false, std::nullopt, {}).isEmpty());
}

TEST_F(SealTest, ContactsImportedUnderALockAreSealedOrRefusedWhileItIsClosed)
{
    lock();
    const QByteArray vcf = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王五\r\nTEL:13800000000\r\nEND:VCARD\r\n";
    const int rows = scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt();
    // An import under the closed lock fails and the row count stays the same.
    const transfer::VcardImportResult closed = transfer::importVcard(db(), vcf, inner);
    EXPECT_FALSE(closed.ok);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿")).toInt(), rows);

    ASSERT_TRUE(文件夹密码核对(raw(vault, "内容"), QStringLiteral("芝麻")));
    const transfer::VcardImportResult opened = transfer::importVcard(db(), vcf, inner);
    ASSERT_TRUE(opened.ok) << opened.error.toStdString();
    // The newest ID is the card the import just wrote.
    const int card = scalar(QStringLiteral("select max(ID) from 晴笺簿")).toInt();
    EXPECT_TRUE(seal::isSealed(raw(card, "名称")));
    EXPECT_TRUE(seal::isSealed(raw(card, "内容")));
    EXPECT_EQ(seen(card, QStringLiteral("名称")), QStringLiteral("王五"));
    EXPECT_TRUE(store::checkSealing(db()).isEmpty());

    // Into the opened locked folder itself: sealed with its key; closed again: refused.
    const transfer::VcardImportResult intoLock = transfer::importVcard(db(), vcf, vault);
    ASSERT_TRUE(intoLock.ok) << intoLock.error.toStdString();
    const int direct = scalar(QStringLiteral("select max(ID) from 晴笺簿")).toInt();
    EXPECT_EQ(scalar(QStringLiteral("select 目录ID from 晴笺簿 where ID=?"), {direct}).toInt(), vault);
    EXPECT_TRUE(seal::isSealed(raw(direct, "名称")));
    EXPECT_TRUE(seal::isSealed(raw(direct, "内容")));
    EXPECT_EQ(seen(direct, QStringLiteral("内容")), QStringLiteral("电话:13800000000"));
    EXPECT_TRUE(store::checkSealing(db()).isEmpty());
    Keyring::instance().forget(vault);
    // With the key forgotten again, the import into vault fails and no row is added.
    EXPECT_FALSE(transfer::importVcard(db(), vcf, vault).ok);
    EXPECT_EQ(scalar(QStringLiteral("select max(ID) from 晴笺簿")).toInt(), direct);
}

// Exported with the folder's password, a sealed folder goes out in the clear with its lock as a
// salted hash; imported elsewhere (new IDs) it is a lock of the older kind over plain rows.
TEST_F(SealTest, TheJsonExportOpensWithThePasswordAndImportsElsewhere)
{
    lock();
    QBuffer withheld;
    withheld.open(QIODevice::WriteOnly);
    // An export with no passwords must leave every secret out.
    ASSERT_TRUE(transfer::exportJson(db(), withheld, transfer::ExportScope()).ok);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    const transfer::ExportResult r =
        transfer::exportJson(db(), out, transfer::ExportScope({{vault, QStringLiteral("芝麻")}}));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    for (const QString &s : secrets) {
        EXPECT_FALSE(withheld.data().contains(s.toUtf8())) << s.toStdString();
        EXPECT_TRUE(out.data().contains(s.toUtf8())) << s.toStdString();
    }
    EXPECT_FALSE(out.data().contains("\\u0001")) << "no ciphertext goes out";
    EXPECT_FALSE(out.data().contains("qjbseal1")) << "nor the wrapped key";

    // Into a fresh database, where every ID is new.
    DAO数据库::关闭数据库();
    Keyring::instance().clear();
    path = dir.filePath(QStringLiteral("另一个.TX5"));
    ASSERT_TRUE(store::createTemplate(path, kTestPassword));
    ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0);
    // A folder made first takes an ID, so the imported rows cannot keep their old IDs.
    新建文件夹记录(0, QStringLiteral("先占一个号"));
    QBuffer in;
    in.setData(out.data());
    in.open(QIODevice::ReadOnly);
    const transfer::ImportResult imported = transfer::importJson(db(), in, {});
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    const int newVault = scalar(QStringLiteral("select ID from 晴笺簿 where 名称='保险箱'")).toInt();
    ASSERT_NE(newVault, vault);
    const QString lockText = raw(newVault, "内容");
    // The imported lock is an older-kind salted hash, and the same password still verifies against
    // it.
    EXPECT_TRUE(是文件夹密码散列(lockText));
    EXPECT_TRUE(文件夹密码核对(lockText, QStringLiteral("芝麻")));
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from 晴笺簿 where 名称='深处名片' and 内容='电话:13912345678 '"))
                  .toInt(),
              1);
    EXPECT_TRUE(store::checkSealing(db()).isEmpty());
}
