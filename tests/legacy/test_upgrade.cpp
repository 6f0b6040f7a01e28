/*
 * Checks the import of a legacy 通讯数据.TX4 container into the 晴笺簿 table by 升级旧版数据. Each test builds
 * a container, either with rawtx4::Builder or with the File writer, and writes it into the
 * fixture's folder. It then runs the upgrade on that folder and compares rows(), read before and
 * after, with what was added. It also checks the messages that ui recorded and whether the
 * container was renamed to a backup. The cases cover folder passwords, a file written by File, an
 * empty container, undecodable text, damaged input, and a process killed at each step hook.
 */
#include "crypto/folder_lock.h"
#include "crypto/seal.h"
#include "raw_container.h"
#include "store_fixture.h"
#include "legacy/upgrade.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace qjb;
using rawtx4::folder;
using rawtx4::item;

namespace
{

// One row of 晴笺簿 as rows() reads it: ID, parent folder ID (目录ID), icon, name and content.
struct Row {
    int id, parent, icon;
    QString name, content;
};

class Upgrade : public StoreTest
{
  protected:
    QString tx4() const { return dir.filePath(QStringLiteral("通讯数据.TX4")); }

    // An ASSERT in a void helper only returns from this helper, so a failed open leaves the test
    // running without a container.
    void writeTx4(const QByteArray &bytes)
    {
        QFile f(tx4());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Ordered by ID, so the EXPECT_LT checks on IDs compare the order in which the upgrade
    // inserted the rows.
    std::vector<Row> rows()
    {
        std::vector<Row> out;
        dao::Recordset rs = db().OpenRecordset(QStringLiteral("select * from 晴笺簿 order by ID"));
        for (; !rs.Eof(); rs.MoveNext())
            out.push_back({rs.Fields("ID").Value().toInt(), rs.Fields("目录ID").Value().toInt(),
                           rs.Fields("图标").Value().toInt(), rs.Fields("名称").Value().toString(),
                           rs.Fields("内容").Value().toString()});
        return out;
    }

    // Returns the first row with that name, or null. The pointer points into rs and is valid only
    // while that vector lives.
    const Row *find(const std::vector<Row> &rs, const QString &name)
    {
        for (const Row &r : rs)
            if (r.name == name)
                return &r;
        return nullptr;
    }
};

} // namespace

// 数值 reads a leading integer. It skips a leading space, accepts a sign, stops at the first
// non-digit, and gives 0 when no digit comes first.
TEST(UpgradeNumbers, ValueAsFarAsItReads)
{
    EXPECT_EQ(数值("75"), 75);
    EXPECT_EQ(数值(" 7x"), 7);
    EXPECT_EQ(数值("x7"), 0);
    EXPECT_EQ(数值(""), 0);
    EXPECT_EQ(数值("-3"), -3);
}

// The tree mixes "¤NN" name prefixes, a "文件图标号：" first line in the content, and two password
// entries. The one inside 朋友 locks that folder, and the one at the root is dropped.
TEST_F(Upgrade, CopiesTheTreeOnceAndRenames)
{
    rawtx4::Builder b;
    b.setRoot(b.place({
        item("¤07电话", "电话:123"),
        item("客户", "文件图标号：75\r\n地址：北京"),
        item("低", "文件图标号：1\r\nx"),
        item("中", "文件图标号：30\r\ny"),
        item("无行尾", "文件图标号：12"),
        item("¤00零", "z"),
        folder("¤12朋友",
               {folder("¤03同学", {item("a", "1")}), item("~~~~~~~~~~密码~~~~~~~~~~", "秘密"), item("b", "2")}),
        item("@@@@@@@@@@密码@@@@@@@@@@", "container"),
    }));
    writeTx4(b.bytes);
    // The template database may already hold rows, so every count below is a difference from this
    // number.
    const size_t before = rows().size();
    升级旧版数据(dir.path());
    // Only 朋友 held a password entry, so the single message ends with its path under the new top
    // folder.
    ASSERT_EQ(ui.messages.size(), 1u) << "the folders that had a password are told once";
    EXPECT_EQ(ui.messages[0].text, kLockedBeforeMessage + "\r\n\r\n晴笺簿\\朋友");
    // On success the container is renamed to "…TX4bak", which is what makes a second run find
    // nothing.
    EXPECT_FALSE(QFileInfo::exists(tx4()));
    EXPECT_TRUE(QFileInfo::exists(tx4() + "bak"));

    // Sealed beneath the folder that had a password: nothing readable until it is opened.
    const std::vector<Row> sealed = rows();
    EXPECT_FALSE(find(sealed, "同学"));
    EXPECT_FALSE(find(sealed, "b"));
    const Row *locked = find(sealed, "朋友");
    ASSERT_TRUE(locked);
    EXPECT_TRUE(store::seal::isLockRecord(locked->content));
    ASSERT_TRUE(文件夹密码核对(locked->content, "秘密"));

    const std::vector<Row> rs = rows();
    // 11 rows are added: the top folder 晴笺簿, the six root cards, and 朋友, 同学, a and b.
    ASSERT_EQ(rs.size() - before, 3u + 8u);
    const Row *top = find(rs, "晴笺簿");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->parent, 0);
    struct Expect {
        const char *name;
        int icon;
        const char *content;
    } cards[] = {{"电话", 7, "电话:123"}, {"客户", 59, "地址：北京"}, {"低", 2, "x"},
                 {"中", 30, "y"},         {"无行尾", 12, ""},         {"零", 2, "z"}};
    for (const Expect &e : cards) {
        const Row *r = find(rs, e.name);
        ASSERT_TRUE(r) << e.name;
        EXPECT_EQ(r->parent, top->id) << e.name;
        EXPECT_EQ(r->icon, e.icon) << e.name;
        // Compared trimmed, so padding around the stored content does not count.
        EXPECT_EQ(r->content.trimmed(), QString(e.content)) << e.name;
    }
    const Row *friends = find(rs, "朋友");
    const Row *mates = find(rs, "同学");
    ASSERT_TRUE(friends && mates);
    EXPECT_EQ(mates->parent, friends->id);
    // Inside a folder, its sub-folders are written before its cards, and 朋友 is written before the
    // root card 电话.
    EXPECT_LT(mates->id, find(rs, "b")->id) << "sub-folders come before the folder's cards";
    EXPECT_LT(friends->id, find(rs, "电话")->id);
    // The folder password locks the folder and never becomes a card.
    EXPECT_EQ(friends->icon, 1);
    EXPECT_EQ(find(rs, "b")->content.trimmed(), QStringLiteral("2"));
    // The stored content is a lock record, not the password text, and 文件夹密码核对 accepts the password
    // against it.
    EXPECT_FALSE(friends->content.contains("秘密"));
    EXPECT_TRUE(文件夹密码核对(friends->content, "秘密"));
    EXPECT_FALSE(find(rs, "~~~~~~~~~~密码~~~~~~~~~~"));
    EXPECT_FALSE(find(rs, "@@@@@@@@@@密码@@@@@@@@@@"));

    // A second start finds no container and does nothing.
    ui.clear();
    // The container is now "…bak", so this run adds no rows and shows no message.
    升级旧版数据(dir.path());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(rows().size(), rs.size());
}

TEST_F(Upgrade, WriterMadeContainerAndAnExistingBackup)
{
    {
        // The inner block destroys the File before the upgrade reads the container. 打开文件 must
        // return a positive value for the test to go on.
        File f;
        ASSERT_GT(f.打开文件(tx4()), 0);
        // A backslash in the path puts 妈妈 inside the folder ¤01家, and 新建目录 leaves ¤01空 with no
        // entries.
        f.保存("¤01家\\妈妈", "电话:1");
        f.新建目录("¤01空");
    }
    // An existing 7-byte "…bak" makes the upgrade pick "…bak1" instead of overwriting it.
    QFile old(tx4() + "bak");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("earlier");
    old.close();
    const size_t before = rows().size();
    升级旧版数据(dir.path());
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(QFileInfo::exists(tx4() + "bak1"));
    EXPECT_EQ(QFileInfo(tx4() + "bak").size(), 7) << "the earlier backup is kept";
    const std::vector<Row> rs = rows();
    // 4 rows are added: the top folder, 家, 妈妈 and 空.
    EXPECT_EQ(rs.size() - before, 4u);
    EXPECT_EQ(find(rs, "妈妈")->parent, find(rs, "家")->id);
    EXPECT_TRUE(find(rs, "空"));
}

TEST_F(Upgrade, EmptyContainerGivesOneFolder)
{
    {
        File f;
        ASSERT_GT(f.打开文件(tx4()), 0);
    }
    const size_t before = rows().size();
    升级旧版数据(dir.path());
    const std::vector<Row> rs = rows();
    // Even an empty container adds the top folder, with icon 0.
    ASSERT_EQ(rs.size() - before, 1u);
    EXPECT_EQ(rs.back().name, "晴笺簿");
    EXPECT_EQ(rs.back().icon, 0);
}

TEST_F(Upgrade, UndecodableTextIsReportedOnceAndCopied)
{
    // The pair 4F D0 stands for B030, which is no code-page-936 character.
    const QByteArray bad("\x4F\xD0", 2);
    // The bad pair is placed in the content here, in a card name next, and in a folder name after
    // that.
    rawtx4::Node badText = item("¤05坏内容", "");
    badText.data = rawtx4::text("甲") + bad;
    rawtx4::Node badName = item("", "好");
    badName.rawName = rawtx4::text("名") + bad;
    rawtx4::Node badFolder = folder("", {item("内", "1")});
    badFolder.rawName = rawtx4::text("¤01乙") + bad;
    std::vector<rawtx4::Node> many;
    // Makes 25 cards named n00…n24, because arg pads the number to two digits. Each has only the
    // bad pair as content, which pushes the report past its limit.
    for (int i = 0; i < 25; ++i) {
        rawtx4::Node n = item(QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0')), "");
        n.data = bad;
        many.push_back(n);
    }
    rawtx4::Builder b;
    b.setRoot(b.place({folder("¤12朋友", {badText, badName, item("好的", "ok")}), badFolder, folder("¤01多", many)}));
    writeTx4(b.bytes);
    const size_t before = rows().size();
    升级旧版数据(dir.path());

    ASSERT_EQ(ui.messages.size(), 1u);
    const auto &m = ui.messages[0];
    EXPECT_EQ(m.title, QStringLiteral("错误信息"));
    EXPECT_EQ(m.flags, vbCritical);
    QStringList lines = m.text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("文本逆转换时发生出错"));
    EXPECT_EQ(lines[2], QStringLiteral("文件名：《通讯数据.TX4》"));
    // Lines from index 5 on name the entries. 28 are bad in all (坏内容, 名?, 乙? and n00…n24), 20 of
    // them are listed, and then a total line follows.
    const QStringList named = lines.mid(5);
    const QStringList expected = {"晴笺簿\\朋友\\坏内容", "晴笺簿\\朋友\\名?", "晴笺簿\\乙?",     "晴笺簿\\多\\n00",
                                  "晴笺簿\\多\\n01",      "晴笺簿\\多\\n02",   "晴笺簿\\多\\n03", "晴笺簿\\多\\n04",
                                  "晴笺簿\\多\\n05",      "晴笺簿\\多\\n06",   "晴笺簿\\多\\n07", "晴笺簿\\多\\n08",
                                  "晴笺簿\\多\\n09",      "晴笺簿\\多\\n10",   "晴笺簿\\多\\n11", "晴笺簿\\多\\n12",
                                  "晴笺簿\\多\\n13",      "晴笺簿\\多\\n14",   "晴笺簿\\多\\n15", "晴笺簿\\多\\n16",
                                  "…（共 28 项）"};
    EXPECT_EQ(named, expected);

    // The copy went on: everything is there, with "?" in place of what could not be read.
    EXPECT_FALSE(QFileInfo::exists(tx4()));
    const std::vector<Row> rs = rows();
    // 32 rows are added: top, 朋友 with its three cards, 乙? with 内, and 多 with its 25 cards.
    EXPECT_EQ(rs.size() - before, 1u + (1u + 3u) + (1u + 1u) + (1u + 25u));
    ASSERT_TRUE(find(rs, "坏内容"));
    // The part that could not be read becomes "?", and the ¤05 prefix still sets icon 5.
    EXPECT_EQ(find(rs, "坏内容")->content.trimmed(), QStringLiteral("甲?"));
    EXPECT_EQ(find(rs, "坏内容")->icon, 5);
    ASSERT_TRUE(find(rs, "名?"));
    EXPECT_EQ(find(rs, "名?")->content.trimmed(), QStringLiteral("好"));
    ASSERT_TRUE(find(rs, "乙?"));
    EXPECT_EQ(find(rs, "内")->parent, find(rs, "乙?")->id);
}

TEST_F(Upgrade, DamagedOrForeignFileChangesNothing)
{
    rawtx4::Builder b;
    const qint64 root = b.place({item("ok", "1"), folder("¤01f", {item("x", "y")})});
    b.setRoot(root);
    QByteArray cyclic = b.bytes;
    // Turns the tree into a cycle by writing root's own offset at root + 18.
    rawtx4::put32(cyclic, root + 18, qint32(root)); // the folder points back at the root
    QByteArray beyond = b.bytes;
    rawtx4::put32(beyond, root + 10, 1 << 24); // the item lies beyond the end
    // A cycle, an offset past the end, and plain text must each leave the rows, the file and the
    // backup as they were, and each must show a message containing 没有导入.
    for (const QByteArray &bytes : {cyclic, beyond, QByteArray("plain text, no container")}) {
        writeTx4(bytes);
        const size_t before = rows().size();
        ui.clear();
        升级旧版数据(dir.path());
        EXPECT_EQ(rows().size(), before);
        EXPECT_TRUE(QFileInfo::exists(tx4()));
        EXPECT_FALSE(QFileInfo::exists(tx4() + "bak"));
        ASSERT_FALSE(ui.messages.empty());
        EXPECT_TRUE(ui.messages.back().text.contains("没有导入"));
        // The file is removed so the next case, and the check after the loop, starts without a
        // container.
        QFile::remove(tx4());
    }
    ui.clear();
    升级旧版数据(dir.path());
    EXPECT_TRUE(ui.messages.empty());
}

namespace
{
// Set only in the forked child, so the parent's own upgrade runs never stop.
const char *g_killAt = nullptr;
// The upgrade calls this hook with the name of each step it reaches. _exit skips destructors and
// atexit handlers.
void killAtStep(const char *step)
{
    if (g_killAt && std::strcmp(step, g_killAt) == 0)
        _exit(9); // as a kill: nothing closed, nothing rolled back by hand
}
} // namespace

// A start killed at any step of the upgrade and the next start copy the container exactly once.
TEST_F(Upgrade, AKillAtAnyStepCopiesExactlyOnce)
{
    rawtx4::Builder b;
    b.setRoot(b.place({item("¤07电话", "电话:123"), folder("¤12朋友", {item("a", "1"), item("b", "2")})}));
    const char *steps[] = {"copied", "committed", "renamed"};
    for (const char *step : steps) {
        // A fresh database and container for each case.
        DAO数据库::关闭数据库();
        QFile::remove(path);
        QFile::remove(tx4());
        QFile::remove(tx4() + "bak");
        QString why;
        ASSERT_TRUE(store::createTemplate(path, kTestPassword, &why));
        writeTx4(b.bytes);

        // The child exits with 2 if the database does not open, and with 0 if the upgrade ends
        // without reaching the step. Only 9 shows that the kill came.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            g_killAt = step;
            setUpgradeStepHookForTests(killAtStep);
            if (DAO数据库::打开数据库(path, kTestPassword) != 0)
                _exit(2);
            升级旧版数据(dir.path());
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 9) << step << ": the kill did not come";

        // The parent's run has to finish the interrupted upgrade, so each entry must exist exactly
        // once.
        ASSERT_EQ(DAO数据库::打开数据库(path, kTestPassword), 0) << step;
        升级旧版数据(dir.path());
        EXPECT_TRUE(ui.messages.empty()) << step;
        EXPECT_FALSE(QFileInfo::exists(tx4())) << step;
        EXPECT_TRUE(QFileInfo::exists(tx4() + "bak")) << step;
        const std::vector<Row> rs = rows();
        auto count = [&](const QString &name) {
            return std::count_if(rs.begin(), rs.end(), [&](const Row &r) { return r.name == name; });
        };
        EXPECT_EQ(count("晴笺簿"), 1) << step;
        EXPECT_EQ(count("电话"), 1) << step;
        EXPECT_EQ(count("朋友"), 1) << step;
        EXPECT_EQ(count("a"), 1) << step;
        EXPECT_EQ(count("b"), 1) << step;
        // Killed after the rename, the note stays behind; it names only that file's content.
        if (std::strcmp(step, "renamed") != 0)
            EXPECT_EQ(DAO数据库::读取数据库记录(QStringLiteral("设置"), QStringLiteral("名称=?"), QStringLiteral("内容"),
                                              {QStringLiteral("旧版数据已导入")}),
                      QString())
                << step << ": the note is gone once the file has its new name";
        // And a further start does nothing.
        升级旧版数据(dir.path());
        EXPECT_EQ(rows().size(), rs.size()) << step;
    }
}
