// The rules of one exchange: conflict copies, moves that would make a cycle, moves into a
// folder not yet arrived, segments not whole yet, a run stopped half-way, a copied database.
#include "sync_fixture.h"

#include "search/search.h"

using namespace synctest;

namespace
{

// Three machines a, b and c, each with its own database and folder copy, in subfolder 0 of one
// temporary directory; start replaces them with a fresh set elsewhere, which the table test does
// once per case.
class SyncRules : public ::testing::Test
{
  protected:
    void SetUp() override { start(QStringLiteral("0")); }
    // Three new machines in a folder of their own.
    void start(const QString &sub)
    {
        // The old machines are dropped, so a(), b() and c() always mean the newest set.
        devices.clear();
        for (const char *n : {"a", "b", "c"})
            devices.push_back(std::make_unique<Device>(dir.path() + u'/' + sub, QString::fromLatin1(n)));
    }
    Device &a() { return *devices[0]; }
    Device &b() { return *devices[1]; }
    Device &c() { return *devices[2]; }

    // Everything reaches everyone, a few times over.
    void settle()
    {
        // Three rounds in which each machine takes every other machine's files and then syncs.
        // Unlike the convergence settle, it checks nothing and relies on three passes being enough
        // for a change made by c to reach a.
        for (int pass = 0; pass < 3; ++pass)
            for (auto &d : devices) {
                for (auto &o : devices)
                    if (o != d)
                        deliverAll(*o, *d);
                d->sync();
            }
    }
    void expectSameTrees()
    {
        // Trees compare by global IDs, so differing local IDs do not matter.
        const auto t = a().tree();
        EXPECT_FALSE(hasCycle(t));
        EXPECT_EQ(b().tree(), t);
        EXPECT_EQ(c().tree(), t);
    }
    int copies()
    {
        // Conflict copies are the rows whose name holds the marker " (冲突 ". They are counted on a
        // only, and expectSameTrees ties b and c to a.
        return int(a().rows(QStringLiteral("SELECT ID FROM 晴笺簿 WHERE instr(名称, ' (冲突 ')")).size());
    }
    bool present(const QString &text)
    {
        // True when text is a whole name, a whole content, or the start of a conflict copy's name;
        // ?1 reuses the one bound value three times.
        return !a().rows(QStringLiteral("SELECT ID FROM 晴笺簿 WHERE 名称=?1 OR 内容=?1 OR instr(名称, ?1||' (冲突 ')=1"), {text})
                    .empty();
    }

    QTemporaryDir dir{fastTempDir()};
    std::vector<std::unique_ptr<Device>> devices;
};

} // namespace

TEST_F(SyncRules, CardTextChangedOnTwoMachinesWithoutMeetingKeepsBothOthersAreLastWriterWins)
{
    // One edit: a column and value written on one machine, to the folder when folder is set, else
    // to the card.
    struct Step {
        int device; // 0 a, 1 b, 2 c
        const char *column;
        const char *value;
        bool folder = false;
        bool syncAfter = false; // exchanged and delivered before the next step
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        // Conflict copies expected once settled; present and absent list texts checked with
        // present().
        int copies;
        std::vector<const char *> present, absent;
    };
    // Edits in turn (after a sync) leave the last writer, so 甲改 is gone. Unsynced edits of one
    // card's text or name keep one copy per extra writer, so three writers give 2. Edits to
    // different columns, equal values and folder renames make none.
    const Case cases[] = {
        {"one after the other", {{0, "内容", "甲改", false, true}, {1, "内容", "乙改"}}, 0, {"乙改"}, {"甲改"}},
        {"both edit the text", {{0, "内容", "甲改"}, {1, "内容", "乙改"}}, 1, {"甲改", "乙改"}, {}},
        {"both rename", {{0, "名称", "甲名"}, {1, "名称", "乙名"}}, 1, {"甲名", "乙名"}, {}},
        {"text here, name there", {{0, "内容", "甲改"}, {1, "名称", "乙名"}}, 0, {"甲改", "乙名"}, {}},
        {"the same text on both", {{0, "内容", "同改"}, {1, "内容", "同改"}}, 0, {"同改"}, {}},
        {"three at once", {{0, "内容", "甲改"}, {1, "内容", "乙改"}, {2, "内容", "丙改"}}, 2, {"甲改", "乙改", "丙改"}, {}},
        {"a folder renamed on both", {{0, "名称", "甲夹", true}, {1, "名称", "乙夹", true}}, 0, {}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Each case runs in its own subfolder, so files of one case never reach the next.
        start(QString::fromUtf8(k.name));
        const qint64 folder = a().add(0, QStringLiteral("夹"), QStringLiteral(" "), 0);
        const qint64 card = a().add(folder, QStringLiteral("卡"), QStringLiteral("原文"));
        settle();
        // Steps name rows by global ID, since each machine gives the same card its own ID.
        const QString folderGid = a().gidOf(folder), cardGid = a().gidOf(card);
        for (const Step &s : k.steps) {
            Device &d = *devices[size_t(s.device)];
            // The column is pasted into the text because SQL cannot bind a column name.
            d.exec(QStringLiteral("UPDATE 晴笺簿 SET %1=? WHERE ID=?").arg(QString::fromUtf8(s.column)),
                   {QString::fromUtf8(s.value), d.idOf(s.folder ? folderGid : cardGid)});
            if (s.syncAfter)
                settle();
        }
        settle();
        expectSameTrees();
        EXPECT_EQ(copies(), k.copies);
        for (const char *t : k.present)
            EXPECT_TRUE(present(QString::fromUtf8(t))) << t;
        for (const char *t : k.absent)
            EXPECT_FALSE(present(QString::fromUtf8(t))) << t;
        // The copies stay beside the card.
        for (const QStringList &r : a().rows(QStringLiteral("SELECT 目录ID FROM 晴笺簿 WHERE instr(名称, ' (冲突 ')")))
            EXPECT_EQ(r[0].toLongLong(), folder);
    }
}

TEST_F(SyncRules, MovesThatCrossEachOtherEndTheSameEverywhereWithoutACycle)
{
    const qint64 x = a().add(0, QStringLiteral("X"), QStringLiteral(" "), 0);
    const qint64 y = a().add(0, QStringLiteral("Y"), QStringLiteral(" "), 0);
    settle();
    const QString gx = a().gidOf(x), gy = a().gidOf(y);
    // Each machine puts one folder under the other; a does it first.
    a().exec(QStringLiteral("UPDATE 晴笺簿 SET 目录ID=? WHERE ID=?"), {y, x});
    a().sync();
    b().exec(QStringLiteral("UPDATE 晴笺簿 SET 目录ID=? WHERE ID=?"), {b().idOf(gx), b().idOf(gy)});
    b().sync();
    deliverAll(b(), a());
    // a's move of X under Y reaches b only after b has moved Y under X. Applying b's move on a
    // would close a cycle, so a skips it and counts one skipped move. The earlier move wins: X
    // under Y and Y at the top, on all three machines.
    const qjbsync::Report r = a().sync();
    EXPECT_EQ(r.skippedMoves, 1);
    settle();
    expectSameTrees();
    for (Device *d : {&a(), &b(), &c()}) {
        EXPECT_EQ(d->value(QStringLiteral("SELECT 目录ID FROM 晴笺簿 WHERE ID=?"), {d->idOf(gx)}).toLongLong(), d->idOf(gy));
        EXPECT_EQ(d->value(QStringLiteral("SELECT 目录ID FROM 晴笺簿 WHERE ID=?"), {d->idOf(gy)}).toLongLong(), 0);
    }
}

TEST_F(SyncRules, AnEntryInAFolderNotYetArrivedWaitsAtTheTopLevelThenMovesIn)
{
    const qint64 f = a().add(0, QStringLiteral("新夹"), QStringLiteral(" "), 0);
    a().sync();
    deliverAll(a(), b());
    b().sync();
    const qint64 k = b().add(b().idOf(a().gidOf(f)), QStringLiteral("卡"), QStringLiteral("在新夹里"));
    b().sync();
    // c hears from b before it hears from a.
    deliverAll(b(), c());
    // c takes b's card before a's folder: removing every file under a's device name from c's copy
    // leaves only b's segment.
    for (const QString &rel : segmentFiles(c().folder))
        if (rel.contains(a().value(QStringLiteral("SELECT 内容 FROM 设置 WHERE 名称='同步设备'"))))
            QFile::remove(c().folder + u'/' + rel);
    c().sync();
    const QString card = b().gidOf(k);
    ASSERT_NE(c().idOf(card), 0);
    // The parent is unknown on c, so the card waits at the top level and the folder has no ID
    // there yet.
    EXPECT_EQ(c().value(QStringLiteral("SELECT 目录ID FROM 晴笺簿 WHERE ID=?"), {c().idOf(card)}).toLongLong(), 0);
    EXPECT_EQ(c().idOf(a().gidOf(f)), 0);
    // Once a's files arrive, the folder is made and the card moves into it.
    deliverAll(a(), c());
    c().sync();
    EXPECT_EQ(c().value(QStringLiteral("SELECT 目录ID FROM 晴笺簿 WHERE ID=?"), {c().idOf(card)}).toLongLong(),
              c().idOf(a().gidOf(f)));
    EXPECT_NE(c().idOf(a().gidOf(f)), 0);
}

TEST_F(SyncRules, ASegmentNotWholeOrWithABrokenChecksumWaitsAndIsTakenOnceWhole)
{
    a().add(0, QStringLiteral("卡"), QStringLiteral("整段"));
    a().sync();
    const QStringList files = segmentFiles(a().folder).filter(QStringLiteral(".log"));
    ASSERT_EQ(files.size(), 1);
    const QByteArray whole = readAll(a().folder + u'/' + files[0]);
    QByteArray flipped = whole;
    // Three unusable forms: the first half, all but the last three bytes, and a whole file with
    // the middle byte's 0x20 bit flipped.
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x20);
    for (const QByteArray &broken : {whole.left(whole.size() / 2), whole.left(whole.size() - 3), flipped}) {
        // Written straight to b, since deliver drops segments that do not decode; each form must
        // yield nothing received and no row.
        writeFile(b().folder + u'/' + files[0], broken);
        EXPECT_EQ(b().sync().received, 0);
        EXPECT_FALSE(b().rows(QStringLiteral("SELECT ID FROM 晴笺簿 WHERE 内容='整段'")).size());
    }
    // The same name, now holding the whole file, is taken and gives exactly one row.
    writeFile(b().folder + u'/' + files[0], whole);
    EXPECT_GT(b().sync().received, 0);
    EXPECT_EQ(b().rows(QStringLiteral("SELECT ID FROM 晴笺簿 WHERE 内容='整段'")).size(), 1u);
}

TEST_F(SyncRules, ARunStoppedAfterItsCommitOrRenameWritesTheSameSegmentOnce)
{
    qjbsync::Options stop;
    // Stopped after the commit, the change counts as sent but no file exists yet. The next run
    // writes exactly one segment and sends nothing more, so the change is neither lost nor sent
    // twice.
    stop.stopAt = qjbsync::Options::StopAt::AfterCommit;
    a().add(0, QStringLiteral("卡"), QStringLiteral("停在提交后"));
    EXPECT_GT(a().sync(stop).sent, 0);
    EXPECT_TRUE(segmentFiles(a().folder).isEmpty());
    EXPECT_EQ(a().sync().sent, 0);
    ASSERT_EQ(segmentFiles(a().folder).filter(QStringLiteral(".log")).size(), 1);

    // Stopped after the rename, the file exists. The next run must add no file and leave the
    // second segment unchanged byte for byte, and b still gets both cards.
    stop.stopAt = qjbsync::Options::StopAt::AfterRename;
    a().add(0, QStringLiteral("卡二"), QStringLiteral("停在改名后"));
    a().sync(stop);
    const QStringList files = segmentFiles(a().folder).filter(QStringLiteral(".log"));
    ASSERT_EQ(files.size(), 2);
    const QByteArray first = readAll(a().folder + u'/' + files[1]);
    EXPECT_EQ(a().sync().sent, 0);
    EXPECT_EQ(segmentFiles(a().folder).filter(QStringLiteral(".log")), files);
    EXPECT_EQ(readAll(a().folder + u'/' + files[1]), first);
    deliverAll(a(), b());
    b().sync();
    EXPECT_EQ(b().rows(QStringLiteral("SELECT ID FROM 晴笺簿 WHERE 内容 IN ('停在提交后', '停在改名后')")).size(), 2u);
}

TEST_F(SyncRules, ACopiedDatabaseTakesADeviceOfItsOwnInsteadOfWritingOverTheOriginals)
{
    a().add(0, QStringLiteral("卡"), QStringLiteral("原件"));
    a().sync();
    // A copy of a's database is taken between its two syncs. Run on a's folder, it must not reuse
    // a's device, so it reports a new one, the last file listed keeps its bytes, and a receives
    // exactly what the copy sent.
    const QString copy = dir.filePath(QStringLiteral("copy.TX5"));
    ASSERT_TRUE(QFile::copy(a().db, copy));
    a().add(0, QStringLiteral("卡二"), QStringLiteral("原件之后"));
    a().sync();
    const QStringList before = segmentFiles(a().folder);
    const QByteArray second = readAll(a().folder + u'/' + before.last());
    qjbsync::Options o;
    o.password = kPassword;
    qjbsync::Report r;
    ASSERT_TRUE(qjbsync::exchange(copy, a().folder, &r, o)) << r.error.toStdString();
    EXPECT_TRUE(r.newDevice);
    EXPECT_EQ(readAll(a().folder + u'/' + before.last()), second);
    EXPECT_EQ(a().sync().received, r.sent);
}

TEST_F(SyncRules, SegmentsEveryoneHasReadFoldIntoASnapshotThatALateMachineStartsFrom)
{
    // With compactAfter 4 and six syncs on a, two settles let b and c record in their state files
    // what they read. a then folds its segments into one snapshot, keeps fewer than four logs and
    // removes its first log.
    a().options.compactAfter = 4;
    qint64 card = a().add(0, QStringLiteral("卡"), QStringLiteral("第0版"));
    for (int i = 1; i <= 6; ++i) {
        a().exec(QStringLiteral("UPDATE 晴笺簿 SET 内容=? WHERE ID=?"), {QStringLiteral("第%1版").arg(i), card});
        a().sync();
    }
    settle(); // b and c read everything and say so in their state files
    settle();
    const QString aDev = a().device();
    const QStringList own = segmentFiles(a().folder).filter(aDev + u'/');
    EXPECT_EQ(own.filter(QStringLiteral("snapshot-")).size(), 1) << own.join(u' ').toStdString();
    EXPECT_LT(own.filter(QStringLiteral(".log")).size(), 4) << own.join(u' ').toStdString();
    EXPECT_FALSE(own.contains(QStringLiteral("qjbsync/") + aDev + QStringLiteral("/0000000001.log")));

    // A machine that joins now gets a's snapshot, not the files it replaced.
    devices.push_back(std::make_unique<Device>(dir.path() + QStringLiteral("/0"), QStringLiteral("d")));
    // d joins late under the same root, takes only a's files and must reach version 6 from the
    // snapshot.
    Device &d = *devices.back();
    deliverAll(a(), d);
    d.sync();
    EXPECT_EQ(d.rows(QStringLiteral("SELECT ID FROM 晴笺簿 WHERE 内容='第6版'")).size(), 1u);
    settle();
    expectSameTrees();
    EXPECT_EQ(d.tree(), a().tree());
}

TEST_F(SyncRules, ACardRemovedForGoodKeepsTheTextAnotherMachineWroteMeanwhileAsACopy)
{
    // b edits one card while a deletes both rows outright, not through 删除. Once settled, neither
    // global ID has a row, b's text survives as exactly one copy, and the untouched card's text is
    // gone.
    const qint64 edited = a().add(0, QStringLiteral("改过的卡"), QStringLiteral("原文"));
    const qint64 untouched = a().add(0, QStringLiteral("没人改的卡"), QStringLiteral("旧文"));
    settle();
    const QString editedGid = a().gidOf(edited), untouchedGid = a().gidOf(untouched);
    b().exec(QStringLiteral("UPDATE 晴笺簿 SET 内容=? WHERE ID=?"), {QStringLiteral("乙在删除时改"), b().idOf(editedGid)});
    a().exec(QStringLiteral("DELETE FROM 晴笺簿 WHERE ID IN (?, ?)"), {edited, untouched});
    // Either order of arrival: c hears of the removal first, a of b's change after it removed.
    a().sync();
    deliverAll(a(), c());
    c().sync();
    settle();
    expectSameTrees();
    EXPECT_TRUE(present(QStringLiteral("乙在删除时改")));
    EXPECT_EQ(copies(), 1);
    for (Device *d : {&a(), &b(), &c()}) {
        EXPECT_EQ(d->idOf(editedGid), 0);
        EXPECT_EQ(d->idOf(untouchedGid), 0);
    }
    EXPECT_FALSE(present(QStringLiteral("旧文")));
}

TEST_F(SyncRules, MergedCardsAreFoundByTheSearchAndChangedOnesNoLongerByTheirOldText)
{
    a().add(0, QStringLiteral("早先的卡"), QStringLiteral("早先"));
    settle();
    // b's search copy is made before the merge; it must see what the merge writes.
    EXPECT_TRUE(store::prepareSearch(b().conn));
    ASSERT_TRUE(store::search(b().conn, QStringLiteral("独一无二的词甲"), false, std::nullopt).isEmpty());
    const qint64 card = a().add(0, QStringLiteral("合并卡"), QStringLiteral("独一无二的词甲"));
    settle();
    const auto hits = store::search(b().conn, QStringLiteral("独一无二的词甲"), false, std::nullopt);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].id, b().idOf(a().gidOf(card)));
    a().exec(QStringLiteral("UPDATE 晴笺簿 SET 内容=? WHERE ID=?"), {QStringLiteral("换成的词乙"), card});
    settle();
    EXPECT_TRUE(store::search(b().conn, QStringLiteral("独一无二的词甲"), false, std::nullopt).isEmpty());
    EXPECT_EQ(store::search(b().conn, QStringLiteral("换成的词乙"), false, std::nullopt).size(), 1);
}

TEST_F(SyncRules, SettingsOfOneMachineStayThereTheUsersPreferencesTravel)
{
    auto set = [](Device &d, const QString &name, const QString &value) {
        d.exec(QStringLiteral("DELETE FROM 设置 WHERE 名称=?"), {name});
        d.exec(QStringLiteral("INSERT INTO 设置 (名称, 内容) VALUES (?, ?)"), {name, value});
    };
    auto get = [](Device &d, const QString &name) {
        const auto r = d.rows(QStringLiteral("SELECT 内容 FROM 设置 WHERE 名称=?"), {name});
        return r.empty() ? QString() : r.front().value(0);
    };
    set(b(), QStringLiteral("窗口w"), QStringLiteral("9000"));
    // A screen's size, a disk's folder, a local ID and the topmost flag are this machine's.
    const std::pair<const char *, const char *> local[] = {
        {"窗口w", "12000"}, {"窗口h", "8000"}, {"备份目录", "/media/a/backups"}, {"备份份数", "3"}, {"主页", "7"},
        {"最前面", "1"}};
    // a sets every machine-local key; c must get none of them and b keeps its own 窗口w of 9000,
    // while 目录色 travels to both.
    for (const auto &[name, value] : local)
        set(a(), QString::fromUtf8(name), QString::fromUtf8(value));
    set(a(), QStringLiteral("目录色"), QStringLiteral("255"));
    for (auto &d : devices)
        d->sync();
    settle();

    EXPECT_EQ(get(b(), QStringLiteral("目录色")), QStringLiteral("255"));
    EXPECT_EQ(get(c(), QStringLiteral("目录色")), QStringLiteral("255"));
    EXPECT_EQ(get(b(), QStringLiteral("窗口w")), QStringLiteral("9000"));
    for (const auto &[name, value] : local) {
        EXPECT_TRUE(get(c(), QString::fromUtf8(name)).isEmpty()) << name;
        EXPECT_EQ(get(a(), QString::fromUtf8(name)), QString::fromUtf8(value)) << name;
    }
}
