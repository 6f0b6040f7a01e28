/*
 * Exercises the legacy File container end to end. It covers tx4 text and table encoding, the byte
 * layout of a new container, reading containers assembled byte by byte with rawtx4::Builder, the
 * writers, the undo/redo journal, compaction, damaged input, search, name collisions and the
 * static file utilities. The Container fixture gives each test a temporary directory, a
 * RecordingUi whose message boxes, prompts and password answers the tests inspect, and one File.
 * Many checks read raw Longs with rawtx4::get32 at 1-based positions such as 100, 104 and 160, so
 * the on-disk layout is verified directly and not only through File's readers.
 */
#include "legacy/file.h"
#include "raw_container.h"
#include "recording_ui.h"
#include "legacy/tx4format.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qjb;
using rawtx4::folder;
using rawtx4::item;

namespace
{

// Fixture shared by the container tests; every helper goes through the one File member and the
// files under dir.
class Container : public ::testing::Test
{
  protected:
    // Default container name; every path is joined onto the fixture's temporary directory.
    QString path(const QString &name = QStringLiteral("c.TX4")) const { return dir.filePath(name); }

    // Writes bytes exactly as given and returns the path, so File can be pointed at hand-laid
    // containers.
    QString writeRaw(const QByteArray &bytes, const QString &name = QStringLiteral("raw.TX4"))
    {
        // The QFile is closed when the function returns, so the bytes are on disk before the
        // caller opens the path.
        QFile f(path(name));
        // EXPECT rather than ASSERT: a failed open is reported, and the caller's open of the path
        // then fails on its own.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path(name);
    }

    // Re-reads the file from disk on each call, so the result shows what the writers actually
    // flushed, not any in-memory state.
    QByteArray bytes() const
    {
        // Uses the file File has open, or the default path once it has been closed, as after 关闭文件
        // in the permission test.
        QFile f(file.取已打开的文件名().isEmpty() ? path() : file.取已打开的文件名());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // Lists a folder's sub-folders through 读取目录, whose return value is an error string, empty on
    // success.
    QStringList folders(const QString &p)
    {
        QStringList out;
        const QString r = file.读取目录(p, out);
        // An error comes back as a single element prefixed with "!", so one comparison covers both
        // results, e.g. an empty root gives {"!目录为空"}.
        return r.isEmpty() ? out : QStringList{QStringLiteral("!") + r};
    }

    // Same wrapping as folders but over 读取全部, keeping only the entry names and dropping the texts.
    QStringList all(const QString &p)
    {
        QStringList names, texts;
        const QString r = file.读取全部(p, names, texts);
        return r.isEmpty() ? names : QStringList{QStringLiteral("!") + r};
    }

    // A path that does not exist yet is created as a new container; the test requires a positive
    // return.
    void openNew() { ASSERT_GT(file.打开文件(path()), 0); }

    // Declared first, so it is destroyed last: file and ui are gone before the directory and its
    // containers are removed.
    QTemporaryDir dir;
    test::RecordingUi ui;
    File file;
};

// Repeats a UTF-16 string, e.g. chars(u"中", 20) is 20 characters, 40 bytes once encoded as
// double-byte codes.
QString chars(const char16_t *c, int n)
{
    return QString::fromUtf16(c).repeated(n);
}

} // namespace

// tx4::encodeText must produce the same bytes as the independent rawtx4::text, and decoding must
// give the string back without flagging anything.
TEST(Tx4Text, EncodingMatchesTheFormatAndRoundTrips)
{
    // Covers a null string, ASCII, double-byte text, CR LF mixed with full-width punctuation, and
    // ASCII symbols.
    const QString cases[] = {QString(), QStringLiteral("a"), QStringLiteral("中文"),
                             QStringLiteral("电话:123\r\n地址：北京"), QStringLiteral("~!@#$%^&*()_+{}|:<>?")};
    for (const QString &s : cases) {
        const QByteArray b = tx4::encodeText(s);
        EXPECT_EQ(b, rawtx4::text(s)) << s.toStdString();
        tx4::TextIssues issues;
        EXPECT_EQ(tx4::decodeText(b, &issues), s);
        EXPECT_FALSE(issues.undecodable);
    }
    // An empty string is stored as a single zero byte, never as zero bytes.
    EXPECT_EQ(tx4::encodeText(QString()), QByteArray(1, '\0'));
    // A pair above 32768 reads as a space; a lone last byte is reported.
    EXPECT_EQ(tx4::decodeText(QByteArray("\x80\x05", 2)), QStringLiteral(" "));
    // issues is only filled when a pointer is passed, so this decode passes one to see the
    // undecodable flag.
    tx4::TextIssues issues;
    tx4::decodeText(QByteArray("\xC1\x10", 2), &issues);
    EXPECT_TRUE(issues.undecodable);
    // The euro sign has a single-byte code above 127: it cannot be stored.
    issues = {};
    // An unstorable character is written as the encoding of "?" and the unencodable flag is set,
    // so the text still saves.
    EXPECT_EQ(tx4::encodeText(QStringLiteral("€"), &issues), rawtx4::text(QStringLiteral("?")));
    EXPECT_TRUE(issues.unencodable);
}

// Each table entry is given as length, a second field of 1300, then the name; only the length and
// name are read back below.
TEST(Tx4Text, TableNamesRespectTheWritersBuffer)
{
    QByteArray out;
    // Twenty double-byte characters (40 bytes) fit in a one-entry folder and 21 (42 bytes) do not,
    // so the limit lies between those sizes.
    tx4::Table one{{0, 1300, chars(u"中", 20)}};
    EXPECT_TRUE(tx4::encodeTable(one, out));
    one[0].name = chars(u"中", 21);
    EXPECT_FALSE(tx4::encodeTable(one, out));
    // The limit is for the whole folder: a short neighbour leaves room for the long name.
    tx4::Table two{{0, 1300, chars(u"中", 21)}, {0, 1300, QStringLiteral("a")}};
    EXPECT_TRUE(tx4::encodeTable(two, out));
    // 45 single-byte characters are not refused: the name is accepted and comes back cut to 40.
    tx4::Table cut{{5, 1300, QStringLiteral("x").repeated(45)}};
    ASSERT_TRUE(tx4::encodeTable(cut, out));
    tx4::Table back;
    // decodeTable takes the encoded table bytes and their size, as written by encodeTable.
    ASSERT_TRUE(tx4::decodeTable(out.constData(), out.size(), back));
    EXPECT_EQ(back[0].name, QStringLiteral("x").repeated(40));
    // Cutting the name leaves the entry's length field as given.
    EXPECT_EQ(back[0].length, 5);
}

// A fresh container must match a fresh rawtx4::Builder byte for byte in size, magic and root
// pointer.
TEST_F(Container, NewContainerLayout)
{
    openNew();
    const QByteArray b = bytes();
    // 1263 bytes, the same size the Builder starts with.
    ASSERT_EQ(b.size(), 1263);
    EXPECT_EQ(b.left(12), cp936::encode(QStringLiteral("璇舸文件格式")));
    // The ten bytes after the 12-byte magic are zero in a new file; compaction later has to keep
    // them as they are.
    EXPECT_EQ(b.mid(12, 10), QByteArray(10, '\0'));
    // The root pointer at 160 is 1260, and the Long at 1260 is 0, i.e. an empty root table.
    EXPECT_EQ(rawtx4::get32(b, 160), 1260);
    for (int pos : {100, 104, 110, 1260})
        EXPECT_EQ(rawtx4::get32(b, pos), 0) << pos;
    // Checked over 0-based positions 22 to 1045.
    for (int i = 22; i < 22 + 1024; ++i)
        EXPECT_NE(quint8(b[i]), 255);
    // An empty root is reported through the error string, not as an empty list.
    EXPECT_EQ(folders(QString()), QStringList{QStringLiteral("!目录为空")});
    EXPECT_EQ(file.文件个数(), 0);
}

// Bytes without the magic must fail with exactly one critical box naming the file and leave
// nothing open.
TEST_F(Container, OpeningSomethingElseShowsOneBoxAndFails)
{
    const QString p = writeRaw(QByteArray("not a container at all"));
    // 打开文件 returns 0 on failure and a positive value on success.
    EXPECT_EQ(file.打开文件(p), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, QStringLiteral("错误信息"));
    EXPECT_EQ(ui.messages[0].flags, vbCritical);
    EXPECT_EQ(ui.messages[0].text,
              QStringLiteral("打开文件时发生出错\r\n\r\n文件名：《raw.TX4》\r\n\r\n不是璇舸文件格式"));
    // No opened name remains, so later calls cannot write to the rejected file.
    EXPECT_TRUE(file.取已打开的文件名().isEmpty());
}

// 打开文件只读 must neither create a missing container nor change an existing one, and every writer must
// refuse with a box.
TEST_F(Container, ReadOnlyOpeningReadsAndNeverWrites)
{
    // The file does not exist yet, so this open fails with one box and no file is created.
    EXPECT_EQ(file.打开文件只读(path()), 0);
    EXPECT_FALSE(QFileInfo::exists(path())) << "reading never creates a container";
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.endsWith(QStringLiteral("文件不存在")));

    openNew();
    file.保存("a\\b", "1");
    file.关闭文件();
    // Makes the file read-only on disk too, so the unchanged bytes below are checked with both
    // File's read-only state and the filesystem in place.
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Snapshot taken while nothing is open, so bytes() falls back to the default path.
    const QByteArray original = bytes();
    ASSERT_GT(file.打开文件只读(path()), 0);
    EXPECT_TRUE(file.只读());
    EXPECT_EQ(file.读取("a\\b"), "1");
    EXPECT_EQ(folders(""), QStringList{"a"});
    ui.clear();
    // One attempt per kind of change; 保存 and 新建目录 must return an error string and 恢复 must return
    // -1.
    const std::function<void()> writers[] = {
        [&] { EXPECT_NE(file.保存("a\\c", "2"), QString()); },
        [&] { EXPECT_NE(file.新建目录("d"), QString()); },
        [&] { file.删除("a\\b"); },
        [&] { file.排序("a", 1); },
        [&] { EXPECT_EQ(file.恢复(), -1); },
        [&] { file.优化(); },
    };
    for (const auto &w : writers)
        w();
    // One box per attempted writer, no more and no fewer.
    EXPECT_EQ(ui.messages.size(), std::size(writers)) << "each writer shows its error box";
    // The whole file, header included, is byte-identical to the snapshot.
    EXPECT_EQ(bytes(), original);
    EXPECT_EQ(file.读取("a\\b"), "1");
    // Gives write permission back before the fixture removes its directory.
    QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
}

// Reads a tree laid out by rawtx4::Builder, whose bytes come from the format tables and not from
// File's writers.
TEST_F(Container, ReadsAContainerLaidOutFromTheTables)
{
    rawtx4::Builder b;
    // The empty name is never written, because rawName takes its place in the name list.
    rawtx4::Node odd = item(QString(), QStringLiteral("odd"));
    odd.rawName = QByteArray("\x4F\xFF\xC1", 3); // a pair whose second byte is 0xFF, then "A"
    std::vector<rawtx4::Node> sub{item(QStringLiteral("电话"), QStringLiteral("电话:123")),
                                  folder(QStringLiteral("空"))};
    // place writes each child block before its parent's table, so all pointers are known when the
    // root table is built.
    const qint64 root =
        b.place({folder(QStringLiteral("¤12朋友"), sub), item(QStringLiteral("说明"), QString()), odd,
                 item(QStringLiteral("after"), QStringLiteral("x")), item(tx4::kPasswordItem, QStringLiteral("pw"))});
    b.setRoot(root);
    ASSERT_GT(file.打开文件(writeRaw(b.bytes)), 0);
    // 读取目录 lists only folders: the one folder among the five root entries.
    EXPECT_EQ(folders(QString()), QStringList{QStringLiteral("¤12朋友")});
    QStringList items;
    EXPECT_EQ(file.读取项目(QString(), items), QString());
    ASSERT_EQ(items.size(), 3); // the password item is never listed
    EXPECT_EQ(items[0], QStringLiteral("说明"));
    EXPECT_EQ(items[1].size(), 2) << "the 0xFF in second place belongs to the pair";
    EXPECT_EQ(items[1].at(1), u'A');
    EXPECT_EQ(items[2], QStringLiteral("after"));
    // An empty text is stored as one zero byte (length 1) and still reads back as an empty string.
    EXPECT_EQ(file.读取(QStringLiteral("说明")), QString());
    EXPECT_EQ(file.读取(QStringLiteral("after")), QStringLiteral("x"));
    EXPECT_EQ(file.读取(QStringLiteral("¤12朋友\\电话")), QStringLiteral("电话:123"));
    EXPECT_EQ(folders(QStringLiteral("¤12朋友")), QStringList{QStringLiteral("空")});
    // A folder with no children is a block whose Long is 0, reported as empty rather than as an
    // error.
    EXPECT_EQ(folders(QStringLiteral("¤12朋友\\空")), QStringList{QStringLiteral("!目录为空")});
    // A path that names nothing and a path that names an item each give their own error string.
    EXPECT_EQ(folders(QStringLiteral("nope")), QStringList{QStringLiteral("!目录不存在")});
    EXPECT_EQ(folders(QStringLiteral("说明")), QStringList{QStringLiteral("!所指定的文件是个目录")});
    EXPECT_EQ(all(QString()).size(), 5); // 读取全部 lists the password item too
    // Reading a missing path gives an empty string.
    EXPECT_EQ(file.读取(QStringLiteral("missing\\x")), QString());
    // The undecodable pair is reported once with the standard box; nothing else was shown.
    for (const auto &m : ui.messages)
        EXPECT_TRUE(m.text.startsWith(QStringLiteral("文本逆转换时发生出错"))) << m.text.toStdString();
}

TEST_F(Container, RawEdgeCases)
{
    // Root pointer 0 stands for 1260; fewer names than entries leave the rest unnamed.
    rawtx4::Builder b;
    // namesKept 1 writes only the first name, so the second entry has a table field but no name.
    const qint64 root =
        b.place({item(QStringLiteral("a"), QStringLiteral("1")), item(QStringLiteral("b"), QStringLiteral("2"))}, 1);
    QByteArray bytes = b.bytes;
    // Move the root block to 1260 by copying it there and pointing 160 at 0.
    const qint32 len = rawtx4::get32(bytes, root);
    // get32 and place use 1-based positions while mid is 0-based, hence root - 1.
    QByteArray block = bytes.mid(int(root - 1), 4 + len);
    // left(1259) keeps positions 1 to 1259 so the copied block starts at 1260; mid(1263) resumes
    // at position 1264, after the four zero bytes a new Builder has at 1260.
    bytes = bytes.left(1259) + block + bytes.mid(1263);
    // Item pointers moved with nothing: they lie before the block, unchanged.
    rawtx4::put32(bytes, 160, 0);
    // Opening must succeed with a root pointer of 0.
    ASSERT_GT(file.打开文件(writeRaw(bytes)), 0);
    QStringList names, texts;
    ASSERT_EQ(file.读取全部(QString(), names, texts), QString());
    // The unnamed second entry is listed with an empty name, keeping its place.
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QString()}));
}

// Round trip through File's own writers: nested folders, name cutting, double-byte names, binary
// data, then reopening.
TEST_F(Container, WritersAndReaderRoundTrip)
{
    openNew();
    // One call creates all three nested folders.
    EXPECT_EQ(file.新建目录(QStringLiteral("a\\b\\c")), QString());
    EXPECT_EQ(rawtx4::get32(bytes(), 100), 1) << "three nested folders, one journal record";
    EXPECT_EQ(file.保存(QStringLiteral("a\\b\\note"), QStringLiteral("电话:1\r\n网址:x")), QString());
    EXPECT_EQ(file.保存(QStringLiteral("a\\empty"), QString()), QString());
    // 45 characters of content are fine: the 40-character cut applies to names only.
    EXPECT_EQ(file.保存(QStringLiteral("long"), QStringLiteral("y").repeated(45)), QString());
    // A 41-character name is saved without error and read back below under its first 40
    // characters.
    EXPECT_EQ(file.保存(QStringLiteral("z").repeated(41), QStringLiteral("cut")), QString());
    EXPECT_EQ(file.保存(chars(u"名", 20), QStringLiteral("twenty")), QString());
    // Binary data may contain 0x00 and 0xFF and must come back unchanged through 读取二进制.
    EXPECT_EQ(file.保存二进制(QStringLiteral("bin"), QByteArray("\x00\xFF\x01", 3)), QString());
    EXPECT_EQ(folders(QString()), QStringList{QStringLiteral("a")});
    EXPECT_EQ(folders(QStringLiteral("a\\b")), QStringList{QStringLiteral("c")});
    EXPECT_EQ(file.读取(QStringLiteral("a\\b\\note")), QStringLiteral("电话:1\r\n网址:x"));
    EXPECT_EQ(file.读取(QStringLiteral("a\\empty")), QString());
    EXPECT_EQ(file.读取(QStringLiteral("z").repeated(40)), QStringLiteral("cut"));
    EXPECT_EQ(file.读取(chars(u"名", 20)), QStringLiteral("twenty"));
    QByteArray bin;
    EXPECT_EQ(file.读取二进制(QStringLiteral("bin"), bin), QString());
    EXPECT_EQ(bin, QByteArray("\x00\xFF\x01", 3));
    // Counts folders and items: a, b, c plus note, empty, long, the cut name, the double-byte name
    // and bin, 3 + 6 = 9.
    EXPECT_EQ(file.文件个数(), 9);
    EXPECT_TRUE(ui.messages.empty());

    // 21 double-byte characters do not fit in a folder of one entry: refused with the box.
    EXPECT_EQ(file.保存(QStringLiteral("a\\b\\c\\") + chars(u"名", 21), QStringLiteral("x")),
              QStringLiteral("名称太长"));
    // The refusal shows exactly one box, and the folder is left without the entry.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("目录转换时发生出错")));
    EXPECT_EQ(folders(QStringLiteral("a\\b\\c")), QStringList{QStringLiteral("!目录为空")});

    // Saving over a folder's name turns the entry into an item; the same name is replaced.
    EXPECT_EQ(file.保存(QStringLiteral("a\\b\\c"), QStringLiteral("now an item")), QString());
    EXPECT_EQ(file.读取(QStringLiteral("a\\b\\c")), QStringLiteral("now an item"));
    // Once c is an item it cannot be used as a folder in a path.
    EXPECT_EQ(file.保存(QStringLiteral("a\\b\\c\\x"), QStringLiteral("1")), QStringLiteral("所指定的文件是个目录"));

    // Reopening reads the same.
    file.关闭文件();
    // Reopening reads from disk, so the earlier result cannot come from memory alone.
    ASSERT_GT(file.打开文件(path()), 0);
    EXPECT_EQ(file.读取(QStringLiteral("a\\b\\note")), QStringLiteral("电话:1\r\n网址:x"));
}

// 保存全部 writes a whole folder in the given order; 保存批量 replaces names that exist and appends the
// others.
TEST_F(Container, BatchAndWholeFolder)
{
    openNew();
    // Names are kept in the order given, not sorted: b before a.
    EXPECT_EQ(file.保存全部(QStringLiteral("f"), {QStringLiteral("b"), QStringLiteral("a")},
                            {QStringLiteral("B"), QStringLiteral("A")}),
              QString());
    // a is replaced in its place and c is appended at the end.
    EXPECT_EQ(file.保存批量(QStringLiteral("f"), {QStringLiteral("a"), QStringLiteral("c")},
                            {QStringLiteral("A2"), QStringLiteral("C")}),
              QString());
    QStringList names, texts;
    ASSERT_EQ(file.读取全部(QStringLiteral("f"), names, texts), QString());
    EXPECT_EQ(names, (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("B"), QStringLiteral("A2"), QStringLiteral("C")}));
    QStringList got;
    // 读取批量 returns one text per requested name; a missing name gives an empty string at its
    // position.
    file.读取批量(QStringLiteral("f"), {QStringLiteral("c"), QStringLiteral("x"), QStringLiteral("b")}, got);
    EXPECT_EQ(got, (QStringList{QStringLiteral("C"), QString(), QStringLiteral("B")}));
    // 保存全部 on a filled folder overwrites in order and keeps the rest.
    EXPECT_EQ(file.保存全部(QStringLiteral("f"), {QStringLiteral("n1")}, {QStringLiteral("N")}), QString());
    // One name over a three-entry folder replaces only the first entry and keeps the other two.
    file.读取全部(QStringLiteral("f"), names, texts);
    EXPECT_EQ(names, (QStringList{QStringLiteral("n1"), QStringLiteral("a"), QStringLiteral("c")}));
    // A missing folder gives an error string.
    EXPECT_EQ(file.读取全部(QStringLiteral("nope"), names, texts), QStringLiteral("文件不存在"));
}

namespace
{

// Positions that may change after they were written: header Longs, the journal, pointer fields.
struct Mutable {
    // 1-based start positions of every pointer field seen so far; collect only adds, so fields
    // from earlier trees stay allowed.
    QSet<qint64> pointerFields;

    // Walks the tree from one block, recording each entry's pointer field and descending into
    // folders.
    void collect(const QByteArray &b, qint64 block, int depth = 0)
    {
        // Depth limit and bounds check stop a walk over a cycle or a pointer past the end; block +
        // 3 > size means the 4-byte Long cannot be read.
        if (depth > 50 || block < 1 || block + 3 > b.size())
            return;
        const qint32 len = rawtx4::get32(b, block);
        // Fewer than two bytes cannot hold the entry count.
        if (len < 2)
            return;
        tx4::Table t;
        // The block position is 1-based and the table follows the 4-byte Long, so 0-based block +
        // 3 is its first byte.
        if (!tx4::decodeTable(b.constData() + block + 3, len, t))
            return;
        for (int i = 0; i < t.size(); ++i) {
            // After the Long (4 bytes) and count (2), each entry takes 8 bytes, length then
            // pointer; entry 0's pointer is at block + 10, i.e. block + 8 * 1 + 2.
            pointerFields.insert(block + 8 * (i + 1) + 2);
            // Folders have length 0 (as place writes them) and a positive pointer; items are not
            // followed.
            if (t[i].length < 1 && t[i].pointer > 0)
                collect(b, t[i].pointer, depth + 1);
        }
    }
    // Positions that may differ between snapshots: the header ranges listed here or any byte of a
    // recorded pointer field.
    bool allowed(qint64 pos1) const
    {
        if ((pos1 >= 100 && pos1 < 114) || (pos1 >= 160 && pos1 < 164) || (pos1 >= 200 && pos1 < 1253))
            return true;
        // A pointer Long covers four bytes, so a position up to three bytes after a recorded start
        // also counts.
        for (int k = 0; k < 4; ++k)
            if (pointerFields.contains(pos1 - k))
                return true;
        return false;
    }
};

} // namespace

// Writers must only append, except for header Longs, the journal range and pointer fields, so
// earlier data is never overwritten.
TEST_F(Container, EarlierBytesNeverChangeExceptPointers)
{
    openNew();
    Mutable m;
    // Snapshot of the new container before any change.
    QByteArray before = bytes();
    int step = 0;
    // After each operation the file may only grow, and every old byte must match unless Mutable
    // allows its position.
    auto check = [&] {
        const QByteArray now = bytes();
        // A shorter file would leave old positions unchecked, so growth is required first.
        ASSERT_GE(now.size(), before.size());
        // Pointer fields are collected from both trees, since a change may move fields; a root
        // pointer of 0 is walked as 1260.
        m.collect(before, rawtx4::get32(before, 160) ? rawtx4::get32(before, 160) : 1260);
        m.collect(now, rawtx4::get32(now, 160) ? rawtx4::get32(now, 160) : 1260);
        // i is 0-based but allowed takes 1-based positions, hence i + 1.
        for (qint64 i = 0; i < before.size(); ++i)
            ASSERT_TRUE(before[i] == now[i] || m.allowed(i + 1)) << "step " << step << " position " << i + 1;
        before = now;
        ++step;
    };
    // Twelve items spread over d0, d1 and d2 by i % 3.
    for (int i = 0; i < 12; ++i) {
        file.保存(QStringLiteral("d%1\\item%2").arg(i % 3).arg(i), QStringLiteral("text %1").arg(i));
        check();
    }
    // Then one of each other change, checked after each: nested folder, rename, move, copy,
    // delete, sort, swap, undo and redo.
    file.新建目录(QStringLiteral("d0\\x\\y"));
    check();
    file.更名(QStringLiteral("d1\\item1"), QStringLiteral("renamed"));
    check();
    file.移动(QStringLiteral("d2\\item2"), QStringLiteral("d0\\x"));
    check();
    file.复制(QStringLiteral("d0"), QStringLiteral("d1"));
    check();
    file.删除(QStringLiteral("d1\\item4"));
    check();
    file.排序(QStringLiteral("d0"), 1);
    check();
    file.交换位置(QString(), QStringLiteral("d0"), QStringLiteral("d2"));
    check();
    file.恢复();
    check();
    file.重做();
    check();
    EXPECT_TRUE(ui.messages.empty());
}

// 恢复 and 重做 return how many steps remain in that direction, -1 with a box when there is none.
TEST_F(Container, JournalUndoRedo)
{
    openNew();
    file.保存(QStringLiteral("a"), QStringLiteral("1"));
    file.保存(QStringLiteral("b"), QStringLiteral("2"));
    file.保存(QStringLiteral("c"), QStringLiteral("3"));
    EXPECT_EQ(all(QString()).size(), 3);
    // Three records; undoing c leaves two undoable steps.
    EXPECT_EQ(file.恢复(), 2);
    EXPECT_EQ(all(QString()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // After the redo nothing is left to redo.
    EXPECT_EQ(file.重做(), 0);
    EXPECT_EQ(all(QString()).size(), 3);
    // A change after an undo drops what could have been redone.
    EXPECT_EQ(file.恢复(), 2);
    file.保存(QStringLiteral("d"), QStringLiteral("4"));
    // Saving d after the undo removed c's record, so there is nothing to redo.
    EXPECT_EQ(file.重做(), -1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("没有可以重做的了"));
    EXPECT_EQ(ui.messages[0].title, QStringLiteral("报告"));
    EXPECT_EQ(ui.messages[0].flags, vbInformation);
    EXPECT_EQ(all(QString()), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("d")}));

    // With restore points off, changes join the one before them: one undo reverts them all.
    file.允许创建恢复(false);
    file.保存(QStringLiteral("e"), QStringLiteral("5"));
    file.删除(QStringLiteral("a"));
    file.允许创建恢复(true);
    EXPECT_EQ(all(QString()), (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e")}));
    // Undoing that one point reverts d, e and the delete together, leaving a and b, two steps from
    // the start.
    EXPECT_EQ(file.恢复(), 2);
    EXPECT_EQ(all(QString()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // Redo replays the restore point of d together with the two records that joined it.
    EXPECT_EQ(file.重做(), 0);
    EXPECT_EQ(all(QString()), (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e")}));

    // A move is one restore point: undo puts the entry back where it was.
    file.新建目录(QStringLiteral("t"));
    file.移动(QStringLiteral("b"), QStringLiteral("t"));
    EXPECT_EQ(all(QStringLiteral("t")), QStringList{QStringLiteral("b")});
    file.恢复();
    EXPECT_EQ(all(QString()),
              (QStringList{QStringLiteral("b"), QStringLiteral("d"), QStringLiteral("e"), QStringLiteral("t")}));
    // After undo t is left empty, so 读取全部 reports it with an error string.
    EXPECT_EQ(all(QStringLiteral("t")), QStringList{QStringLiteral("!空")});
}

// With restore points off and no earlier record to join, the change is not journaled at all.
TEST_F(Container, JournalWithoutRestorePointsOnEmptyJournal)
{
    openNew();
    file.允许创建恢复(false);
    file.保存(QStringLiteral("a"), QStringLiteral("1"));
    // The journal top at 100 stays 0.
    EXPECT_EQ(rawtx4::get32(bytes(), 100), 0);
    // Nothing to undo: -1 and one box.
    EXPECT_EQ(file.恢复(), -1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("没有可以恢复的了"));
}

// The journal holds 80 records; the 81st save pushes out the oldest.
TEST_F(Container, FullJournalShiftsOutTheOldest)
{
    openNew();
    for (int i = 1; i <= 81; ++i)
        file.保存(QStringLiteral("n%1").arg(i), QString());
    const QByteArray b = bytes();
    // Top at 100 and cursor at 104 both stop at 80.
    EXPECT_EQ(rawtx4::get32(b, 100), 80);
    EXPECT_EQ(rawtx4::get32(b, 104), 80);
    // Each undo returns the steps left, counting down from 79 to 0.
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ(file.恢复(), 79 - i);
    // The oldest record (the first save) was dropped: its entry stays.
    EXPECT_EQ(all(QString()), QStringList{QStringLiteral("n1")});
    // The record of the first save was pushed out, so no further undo is possible.
    EXPECT_EQ(file.恢复(), -1);
    for (int i = 0; i < 80; ++i)
        ASSERT_EQ(file.重做(), 79 - i);
    // Eighty redos bring back every entry the undos removed.
    EXPECT_EQ(all(QString()).size(), 81);
}

// Damaged journal counters must not break saving: after one save both counters are 1 and the
// record sits in slot 1.
TEST_F(Container, DamagedJournalCountersStartAfresh)
{
    // A top outside 0..80 counts as 0; a negative top or a cursor above 80 resets the cursor.
    struct Case {
        // Values written into the Longs at 100 and 104 before opening.
        qint32 top, cursor;
    } cases[] = {{-1, 5}, {-7, 80}, {3, 81}};
    int n = 0;
    for (const Case &c : cases) {
        rawtx4::Builder b;
        // Minimal container with one item, so 保存 has a valid root to change.
        b.setRoot(b.place({item(QStringLiteral("a"), QStringLiteral("1"))}));
        rawtx4::put32(b.bytes, 100, c.top);
        rawtx4::put32(b.bytes, 104, c.cursor);
        // Root pointer before the save, which the journal record is expected to hold.
        const qint32 oldRoot = rawtx4::get32(b.bytes, 160);
        // A separate File per case, each on its own file j0, j1, j2.
        File f;
        const QString p = writeRaw(b.bytes, QStringLiteral("j%1.TX4").arg(n++));
        ASSERT_GT(f.打开文件(p), 0);
        ASSERT_EQ(f.保存(QStringLiteral("b"), QStringLiteral("2")), QString());
        f.关闭文件();
        QFile in(p);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray now = in.readAll();
        EXPECT_EQ(rawtx4::get32(now, 100), 1) << c.top << " " << c.cursor;
        EXPECT_EQ(rawtx4::get32(now, 104), 1) << c.top << " " << c.cursor;
        // Slot 1 holds the position 160 at 213 and, at 217, the root pointer from before the save.
        EXPECT_EQ(rawtx4::get32(now, 213), 160) << "the record is in slot 1";
        EXPECT_EQ(rawtx4::get32(now, 217), oldRoot);
    }
    EXPECT_TRUE(ui.messages.empty());
}

// After each operation returns, a second, separate File must already read the new state from disk.
TEST_F(Container, EveryChangeIsOnDiskWhenTheOperationReturns)
{
    openNew();
    // Read through a second, independent opening while the writer keeps its file open.
    auto onDisk = [&](const QString &item) {
        File other;
        EXPECT_GT(other.打开文件(path()), 0);
        return other.读取(item);
    };
    // what labels the step, change performs it, item is then read back and must equal expected.
    struct Step {
        const char *what;
        std::function<void()> change;
        QString item, expected;
    } steps[] = {
        {"save", [&] { file.保存("d\\a", "1"); }, "d\\a", "1"},
        {"rename", [&] { file.更名("d\\a", "b"); }, "d\\b", "1"},
        {"new folder", [&] { file.新建目录("e"); }, "d\\b", "1"},
        {"move", [&] { file.移动("d\\b", "e"); }, "e\\b", "1"},
        {"copy", [&] { file.复制("e\\b", "d"); }, "d\\b", "1"},
        {"delete", [&] { file.删除("d\\b"); }, "d\\b", ""},
        {"undo", [&] { file.恢复(); }, "d\\b", "1"},
        {"redo", [&] { file.重做(); }, "d\\b", ""},
        {"sort",
         [&] {
             file.保存("e\\a", "2");
             file.排序("e", 0);
         },
         "e\\a", "2"},
    };
    // Steps run in order and depend on each other: undo restores d\b deleted one step earlier,
    // redo deletes it again.
    for (const Step &s : steps) {
        s.change();
        EXPECT_EQ(onDisk(s.item), s.expected) << s.what;
    }
    // The count from a fresh opening must equal the writer's own count.
    EXPECT_EQ(file.文件个数(), [&] {
        File other;
        other.打开文件(path());
        return other.文件个数();
    }());
    EXPECT_TRUE(ui.messages.empty());
}

// File::避免重名 returns the name unchanged when free, else appends or replaces a _NNN suffix.
TEST(ContainerNames, CollisionRule)
{
    struct Case {
        QString name;
        QStringList existing;
        QString expected;
    } cases[] = {
        {"abc", {"abc", "abc_001"}, "abc_002"},
        {"ab", {"ab"}, "ab_001"},
        {"ab", {"x"}, "ab"},
        {"file_009", {"file_009"}, "file_010"},
        {"file_x1y", {"file_x1y"}, "file_001"},
        {"abcd", {"abcd", "abcd_001"}, "abcd_002"},
        {"a_999", {"a_999"}, "a_1000"},
    };
    // Traces: file_009 becomes file_010 (a numeric suffix is incremented), file_x1y becomes
    // file_001 (a non-numeric suffix is replaced), a_999 becomes a_1000 (the width grows past
    // three digits).
    for (const Case &c : cases)
        EXPECT_EQ(File::避免重名(c.name, c.existing), c.expected) << c.name.toStdString();
}

// 交换位置 moves the first named entry to the place of the second, shifting the ones between; 排序 sorts
// with 0 ascending and 1 descending.
TEST_F(Container, ReorderingAndSorting)
{
    openNew();
    auto make = [&](const QString &f, const QStringList &names) {
        for (const QString &n : names)
            file.保存(f + u'\\' + n, n);
    };
    make("s1", {"a", "b", "c"});
    // a moves to c's place at the end: b, c, a.
    EXPECT_EQ(file.交换位置("s1", "a", "c"), QString());
    EXPECT_EQ(all("s1"), (QStringList{"b", "c", "a"}));
    make("s2", {"a", "b", "c"});
    // c moves to a's place at the front and a, b shift down.
    EXPECT_EQ(file.交换位置("s2", "c", "a"), QString());
    EXPECT_EQ(all("s2"), (QStringList{"c", "a", "b"}));
    // Missing target, same name and empty name each fail with an error string and a box, hence
    // three boxes.
    EXPECT_EQ(file.交换位置("s2", "a", "zz"), QStringLiteral("文件不存在"));
    EXPECT_EQ(file.交换位置("s2", "a", "a"), QStringLiteral("名字相同"));
    EXPECT_EQ(file.交换位置("s2", "", "a"), QStringLiteral("新名不能为空"));
    EXPECT_EQ(ui.messages.size(), 3u);

    make("s3", {"b", "a", "c", "B"});
    // b was saved before B, and ascending order keeps them that way.
    file.排序("s3", 0);
    // Case does not count; equal names keep their order through the appended place numbers.
    EXPECT_EQ(all("s3"), (QStringList{"a", "b", "B", "c"}));
    // Descending reverses the whole ascending order, so B now comes before b.
    file.排序("s3", 1);
    EXPECT_EQ(all("s3"), (QStringList{"c", "B", "b", "a"}));
}

// Moves, copies and deletes with name collisions, refusals that lose nothing, and a copy into the
// source's own sub-folder.
TEST_F(Container, MovingCopyingDeleting)
{
    openNew();
    file.保存("src\\abc", "1");
    file.保存("src\\ab", "2");
    file.保存("src\\sub\\deep", "3");
    file.保存("dst\\abc", "x");
    file.保存("dst\\abc_001", "y");
    file.保存("dst\\ab", "z");
    // abc and abc_001 already exist in dst, so the moved item arrives as abc_002 at the end.
    file.移动("src\\abc", "dst");
    // ab arrives as ab_001; the missing name nope is skipped without stopping the rest.
    file.移动多个("src", {"ab", "nope"}, "dst");
    EXPECT_EQ(all("dst"), (QStringList{"abc", "abc_001", "ab", "abc_002", "ab_001"}));
    EXPECT_EQ(file.读取("dst\\abc_002"), "1");
    EXPECT_EQ(all("src"), QStringList{"sub"});

    // Into itself or below itself: refused, nothing lost.
    file.移动("src\\sub", "src\\sub");
    file.移动("src", "src\\sub");
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(file.读取("src\\sub\\deep"), "3");
    // A target that does not exist: nothing is taken out.
    file.移动("src\\sub", "missing");
    EXPECT_EQ(all("src"), QStringList{"sub"});

    // Copying a folder into its own sub-folder copies the tree as it was.
    file.复制("src", "src\\sub");
    EXPECT_EQ(all("src\\sub"), (QStringList{"deep", "src"}));
    EXPECT_EQ(all("src\\sub\\src\\sub"), QStringList{"deep"});
    // The copy's own sub has no src inside it.
    EXPECT_EQ(all("src\\sub\\src\\sub\\src"), QStringList{"!文件不存在"});
    // Copying ab into its own folder collides with ab and ab_001, giving ab_002.
    file.复制("dst\\ab", "dst");
    EXPECT_EQ(file.读取("dst\\ab_002"), "z");

    // 删除多个 removes the names that exist and ignores zzz.
    file.删除多个("dst", {"abc", "ab", "zzz"});
    EXPECT_EQ(all("dst"), (QStringList{"abc_001", "abc_002", "ab_001", "ab_002"}));
    EXPECT_EQ(file.删除("dst\\abc_001"), QString());
    // Two error cases: a missing entry, and a path that goes through an item as if it were a
    // folder.
    EXPECT_EQ(file.删除("dst\\none"), QStringLiteral("目录不存在"));
    EXPECT_EQ(file.删除("dst\\ab_001\\x"), QStringLiteral("目录与项目同名"));
    file.删除("src\\sub");
    EXPECT_EQ(all("src"), QStringList{"!空"}) << "the only entry gone leaves the Long 0";

    // Renaming onto an existing name is refused with a box quoting the name; the next rename to a
    // free name succeeds and adds no box.
    file.更名("dst\\abc_002", "ab_002");
    ASSERT_EQ(ui.messages.size(), 3u);
    EXPECT_EQ(ui.messages[2].text, QStringLiteral("“ab_002 ”已存在,请用其它名字"));
    file.更名("dst\\abc_002", "new");
    EXPECT_EQ(file.读取("dst\\new"), "1");
    EXPECT_EQ(ui.messages.size(), 3u);
}

// 优化 rewrites the container without garbage, keeps the tree and the reserved bytes, and clears the
// journal.
TEST_F(Container, CompactionKeepsTheTreeAndShrinks)
{
    openNew();
    // i % 4 spreads 30 items as 8, 8, 7, 7 over f0 to f3.
    for (int i = 0; i < 30; ++i)
        file.保存(QStringLiteral("f%1\\i%2").arg(i % 4).arg(i), QStringLiteral("内容%1").arg(i).repeated(10));
    file.删除("f3");
    file.更名("f0\\i0", "zero");
    // Bytes 13 to 22 of the file, which compaction must carry over unchanged.
    const QByteArray reserved = bytes().mid(12, 10);
    const qint64 grown = bytes().size();
    file.优化();
    // 优化 leaves the same path open and no BAK copy next to it.
    EXPECT_TRUE(file.取已打开的文件名() == path());
    EXPECT_FALSE(QFileInfo::exists(path() + "BAK"));
    ASSERT_GT(file.打开文件(path()), 0);
    const QByteArray b = bytes();
    EXPECT_LT(b.size(), grown);
    EXPECT_EQ(b.mid(12, 10), reserved);
    // Top and cursor are both 0 after compaction: nothing is left to undo.
    EXPECT_EQ(rawtx4::get32(b, 100), 0);
    EXPECT_EQ(rawtx4::get32(b, 104), 0);
    // Folders f0, f1, f2 plus their 8 + 8 + 7 items after f3 was deleted.
    EXPECT_EQ(file.文件个数(), 3 + 8 + 8 + 7);
    EXPECT_EQ(folders(""), (QStringList{"f0", "f1", "f2"}));
    EXPECT_EQ(file.读取("f0\\zero"), QStringLiteral("内容0").repeated(10));
    EXPECT_EQ(file.读取("f2\\i26"), QStringLiteral("内容26").repeated(10));
    EXPECT_TRUE(ui.messages.empty());
}

// Checks the exact order 优化 writes: root block at 1260, a five-byte zero gap, then each entry's
// data in depth-first table order.
TEST_F(Container, CompactionWritesTheRootFirstAndTheTreeDepthFirst)
{
    openNew();
    file.保存("a\\x\\deep", "1");
    file.保存("a\\x\\deeper\\y", "22");
    file.新建目录("a\\empty");
    file.保存("a\\i", "333");
    file.保存("b", "4444");
    // The second save of deep writes a new copy, so the old text stays in the file until
    // compaction.
    file.保存("a\\x\\deep", "changed"); // leaves garbage behind
    file.优化();
    ASSERT_GT(file.打开文件(path()), 0);
    const QByteArray b = bytes();
    // The root block at 1260; the copies follow after a gap of five bytes, each block before
    // its entries, entries in table order, nothing in between.
    ASSERT_EQ(rawtx4::get32(b, 160), 1260);
    const qint32 rootLen = rawtx4::get32(b, 1260);
    ASSERT_GT(rootLen, 0);
    // The root block covers 1260 to 1263 + rootLen; 0-based mid(1263 + rootLen) starts right after
    // it.
    EXPECT_EQ(b.mid(1263 + rootLen, 5), QByteArray(5, '\0'));
    // The first copy starts after the five gap bytes.
    qint64 next = 1269 + rootLen;
    int visited = 0;
    // Each entry must point exactly at next; a folder's block (4 + its Long) is followed at once
    // by its own subtree, before its next sibling.
    std::function<void(qint64)> walk = [&](qint64 blockPos) {
        tx4::Table t;
        const qint32 len = rawtx4::get32(b, blockPos);
        // An empty folder's block is only its zero Long, already counted by the caller.
        if (len == 0)
            return;
        ASSERT_TRUE(tx4::decodeTable(b.constData() + blockPos + 3, len, t));
        for (const tx4::Entry &e : t) {
            ++visited;
            ASSERT_EQ(e.pointer, next) << e.name.toStdString();
            if (e.isFolder()) {
                next += 4 + rawtx4::get32(b, e.pointer);
                walk(e.pointer);
            } else {
                next += e.length;
            }
        }
    };
    walk(1260);
    // a, x, deep, deeper, y, empty, i and b: eight entries.
    EXPECT_EQ(visited, 8);
    // next is one past the last byte, so next - 1 equals the file size.
    EXPECT_EQ(next - 1, b.size()) << "nothing after the last copy";
    EXPECT_EQ(file.文件个数(), 8);
    EXPECT_EQ(file.读取("a\\x\\deep"), "changed");
    EXPECT_EQ(file.读取("a\\x\\deeper\\y"), "22");
    EXPECT_TRUE(ui.messages.empty());
}

// Damaged containers still open, every reader and writer runs without crashing, and the magic is
// never overwritten.
TEST_F(Container, DamagedContainersFailWithoutCrashing)
{
    // Root table: folder f holding item i, then item j.
    auto base = [] {
        rawtx4::Builder b;
        b.setRoot(b.place({folder("f", {item("i", "text")}), item("j", "t")}));
        return b;
    };
    // Every damage below is placed relative to this root block position.
    const qint64 rootPos = rawtx4::get32(base().bytes, 160);
    struct Case {
        const char *what;
        std::function<void(QByteArray &)> damage;
    } cases[] = {
        {"root pointer outside", [](QByteArray &b) { rawtx4::put32(b, 160, 1 << 30); }},
        {"negative root pointer", [](QByteArray &b) { rawtx4::put32(b, 160, -5); }},
        {"block length too long", [&](QByteArray &b) { rawtx4::put32(b, rootPos, 1 << 29); }},
        {"negative block length", [&](QByteArray &b) { rawtx4::put32(b, rootPos, -1); }},
        {"entry count too big", [&](QByteArray &b) { b[int(rootPos + 3)] = char(0xFF); }},
        {"item beyond the end", [&](QByteArray &b) { rawtx4::put32(b, rootPos + 14, 1 << 28); }},
        {"folder points at its parent", [&](QByteArray &b) { rawtx4::put32(b, rootPos + 10, qint32(rootPos)); }},
        {"folder pointer 0", [&](QByteArray &b) { rawtx4::put32(b, rootPos + 10, 0); }},
        {"truncated", [&](QByteArray &b) { b.chop(3); }},
        {"journal points at the magic",
         [](QByteArray &b) {
             rawtx4::put32(b, 100, 1);
             rawtx4::put32(b, 104, 1);
             rawtx4::put32(b, 213, 1);
             b[225] = 1;
         }},
    };
    int n = 0;
    // Each damage goes into its own file, so no case sees another's changes.
    for (const Case &c : cases) {
        QByteArray bytes = base().bytes;
        c.damage(bytes);
        const QString p = writeRaw(bytes, QStringLiteral("d%1.TX4").arg(n++));
        const QByteArray magic = bytes.left(12);
        File f;
        // Damage lies beyond the header checks, so opening must still succeed.
        ASSERT_GT(f.打开文件(p), 0) << c.what;
        QStringList out, texts;
        // The results are not checked; each call only has to return.
        f.读取目录("", out);
        f.读取目录("f", out);
        f.读取项目("f", out);
        f.读取("f\\i");
        f.读取全部("f", out, texts);
        f.查找("", "t", out, "", false, false);
        f.保存("f\\new", "x");
        f.复制("f", "");
        f.恢复();
        Tx4Folder tree;
        f.读取全树(tree);
        f.关闭文件();
        QFile check(p);
        check.open(QIODevice::ReadOnly);
        // Even after the attempted save, copy and undo, the first 12 bytes are unchanged.
        EXPECT_EQ(check.read(12), magic) << c.what;
    }
    // The cycle is caught by every walk over the tree.
    QByteArray bytes = base().bytes;
    // Entry 0's pointer field (root + 10) is pointed at the root block itself, so folder f
    // contains the root.
    rawtx4::put32(bytes, rootPos + 10, qint32(rootPos));
    File f;
    ASSERT_GT(f.打开文件(writeRaw(bytes, "cycle.TX4")), 0);
    Tx4Folder tree;
    // 读取全树 reports the cycle as an error string.
    EXPECT_EQ(f.读取全树(tree), QStringLiteral("目录循环引用"));
    ui.clear();
    QStringList found;
    // Search reports the cycle through a box rather than a return value.
    f.查找("", "zzz", found, "", false, false);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_TRUE(ui.messages.back().text.startsWith(QStringLiteral("查找时发生出错")));
}

// Each hit is the path, CR LF, a four-digit 1-based position, then the name or the whole text.
TEST_F(Container, SearchResults)
{
    openNew();
    file.保存("x\\电话表", "abc电话abc电话");
    file.保存("y", "no");
    QStringList found;
    // One hit in the name at 1 and two in the text, at characters 4 and 9 of abc电话abc电话.
    EXPECT_EQ(file.查找("", "电话", found, "", false, false), 3);
    EXPECT_EQ(found, (QStringList{"x\\电话表\r\n0001电话表", "x\\电话表\r\n0004abc电话abc电话",
                                  "x\\电话表\r\n0009abc电话abc电话"}));
    // With the fifth argument true, only the name hit is returned.
    EXPECT_EQ(file.查找("x", "电话", found, "", true, false), 1);
    EXPECT_EQ(found, QStringList{"x\\电话表\r\n0001电话表"});
    EXPECT_EQ(file.查找("", "none", found, "", false, false), 0);
    // No hits: 0 returned and the list holds one empty string.
    EXPECT_EQ(found, QStringList{QString()});
}

// A folder with more than 2000 matches stops at 2000 with a box; the next match outside it shows
// the box again.
TEST_F(Container, SearchStopsAt2000PerFolderAndGoesOnOutside)
{
    openNew();
    QStringList names, texts;
    for (int i = 0; i < 2001; ++i)
        names << QStringLiteral("a%1").arg(i);
    // Texts are empty, so every match comes from a name.
    texts = QStringList(names.size(), QString());
    ASSERT_EQ(file.保存全部("x", names, texts), QString());
    file.保存("ab", "");
    QStringList found;
    EXPECT_EQ(file.查找("", "a", found, "", true, false), 2000);
    EXPECT_EQ(found.size(), 2000);
    // The 2001st name in x gives the first box, and ab in the root a second.
    ASSERT_EQ(ui.messages.size(), 2u) << "once in x, once more for ab in the root";
    EXPECT_EQ(ui.messages[0].text, QStringLiteral("查找到的文件太多，只允许2000个。"));
    EXPECT_EQ(ui.messages[0].title, QStringLiteral("错误"));
}

// The pinyin table is read from the folder named by QJB_APPDIR; without it the search fails with a
// box.
TEST_F(Container, PinyinInitials)
{
    qputenv("QJB_APPDIR", dir.path().toUtf8());
    openNew();
    QStringList found;
    EXPECT_EQ(file.音首查找("", "dh", found, "", false, false), 0);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.startsWith(QStringLiteral("在下面文件夹中不存在《拼音表》文件。")));
    // A table with the readings of 电 and 话 (the second has two).
    QByteArray table(22 * 0x8000, ' ');
    auto put = [&](QChar c, const char *readings) {
        const QByteArray g = cp936::encode(QString(c));
        // k is the same value rawtx4::text stores for a double-byte code, and record k sits at 22
        // * (k - 1).
        const int k = 0x10000 - (quint8(g[0]) * 256 + quint8(g[1]));
        // Readings are separated by spaces and padded to 22 bytes.
        QByteArray rec = QByteArray(readings).leftJustified(22, ' ');
        table.replace(22 * (k - 1), 22, rec);
    };
    put(u'电', "dian");
    put(u'话', "hua xa");
    QFile t(dir.filePath("拼音表"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write(table);
    t.close();
    // Returns the 1-based position where the initials match from the given start, 0 if none: bc in
    // abc is found from 1 but not from 3.
    EXPECT_EQ(file.拼音首字母查找(1, "abc", "bc"), 2);
    EXPECT_EQ(file.拼音首字母查找(3, "abc", "bc"), 0);
    // 打 has no readings, so the match starts at 电, position 2; x matches through the second
    // reading xa, and the reversed order hd fails.
    EXPECT_EQ(file.拼音首字母查找(1, "打电话", "dh"), 2);
    EXPECT_EQ(file.拼音首字母查找(1, "打电话", "dx"), 2);
    EXPECT_EQ(file.拼音首字母查找(1, "打电话", "hd"), 0);
    file.保存("电话", "x电话");
    // Both the name and the text x电话 match dh, at positions 1 and 2.
    EXPECT_EQ(file.音首查找("", "dh", found, "", false, false), 2);
    EXPECT_EQ(found, (QStringList{"电话\r\n0001电话", "电话\r\n0002x电话"}));
    qunsetenv("QJB_APPDIR");
}

// Each 修改密码 consumes one answer: the first sets the password, the cancel marker leaves it, and the
// empty answer clears it.
TEST_F(Container, PasswordItem)
{
    openNew();
    ui.passwordAnswers = {"secret", "@@@@@@@@@@取消@@@@@@@@@@", ""};
    file.修改密码();
    EXPECT_EQ(file.读取(tx4::kPasswordItem), "secret");
    ASSERT_EQ(ui.prompts.size(), 1);
    // The prompt carries the container path between the bars.
    EXPECT_EQ(ui.prompts[0], QStringLiteral("请输入新密码，没有输入为清除密码。|") + path() + "|");
    QStringList items;
    // The password item is hidden from 读取项目, so a root holding only it reads as empty.
    EXPECT_EQ(file.读取项目("", items), QStringLiteral("目录为空"));
    file.修改密码();
    EXPECT_EQ(file.读取(tx4::kPasswordItem), "secret");
    file.修改密码();
    // After clearing, the password item is gone too, so 读取全部 also finds the root empty.
    EXPECT_EQ(all(""), QStringList{"!目录为空"});
}

TEST(ContainerUtilities, PathsDiskAndTimes)
{
    // Both separators are accepted; the path part keeps its trailing separator, and a bare name
    // has an empty path.
    EXPECT_EQ(File::取文件名("a\\b/c"), "c");
    EXPECT_EQ(File::取文件路径("a\\b/c"), "a\\b/");
    EXPECT_EQ(File::取文件路径("abc"), "");
    EXPECT_EQ(File::取文件名("abc"), "abc");
    QTemporaryDir dir;
    EXPECT_GT(File::磁盘空间(dir.path()), 0);
    EXPECT_GT(File::磁盘剩余空间(dir.path()), 0);
    EXPECT_LE(File::磁盘剩余空间(dir.path()), File::磁盘空间(dir.path()));
    // A path that does not exist gives 0 space.
    EXPECT_EQ(File::磁盘空间(dir.filePath("missing/x")), 0);

    const QString p = dir.filePath("t.txt");
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // Times are given at UTC+8; an early hour falls on the previous day, across the month end.
    EXPECT_EQ(File::设置文件时间(p, "", "", "2020-03-01 07:30:05"), 1);
    EXPECT_EQ(QFileInfo(p).lastModified().toUTC(), QDateTime(QDate(2020, 2, 29), QTime(23, 30, 5), Qt::UTC));
    QString c, a, m;
    // 读文件时间 returns the times as local time in yyyy-MM-dd hh:mm:ss form.
    EXPECT_EQ(File::读文件时间(p, c, a, m), 1);
    EXPECT_EQ(m,
              QDateTime(QDate(2020, 2, 29), QTime(23, 30, 5), Qt::UTC).toLocalTime().toString("yyyy-MM-dd hh:mm:ss"));
    // A missing file gives 0 from both the reader and the setter.
    EXPECT_EQ(File::读文件时间(dir.filePath("none"), c, a, m), 0);
    EXPECT_EQ(File::设置文件时间(dir.filePath("none"), "", "", "2020-03-01 07:30:05"), 0);
}
