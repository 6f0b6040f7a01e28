#include "transfer/text_import.h"

#include "crypto/keyring.h"
#include "crypto/seal.h"
#include "seal/seal_tree.h"

#include <QStringDecoder>

#include <sqlite3.h>

namespace transfer
{

namespace
{

// The length of the UTF-8 sequence that starts at p (1 for ASCII); 0 when none does: a stray
// byte, a sequence cut short, an overlong form, a surrogate or a code beyond U+10FFFF.
int utf8Length(const unsigned char *p, qsizetype left)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    const int n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || left < n)
        return 0;
    for (int i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    if ((c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] > 0x9F) || (c == 0xF0 && p[1] < 0x90) ||
        (c == 0xF4 && p[1] > 0x8F))
        return 0;
    return n;
}

int lineAt(const QByteArray &bytes, qsizetype offset)
{
    return int(QByteArrayView(bytes).first(offset).count('\n')) + 1;
}

} // namespace

std::optional<QString> decodeStrict(const QByteArray &bytes, Encoding encoding)
{
    QStringDecoder dec = encoding == Encoding::Utf8
                             ? QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)
                             : QStringDecoder("GB18030", QStringDecoder::Flag::Stateless);
    if (!dec.isValid()) // no converter for it: the code page, which GBK files read the same in
        dec = QStringDecoder("CP936", QStringDecoder::Flag::Stateless);
    QString text = dec.decode(bytes);
    if (dec.hasError())
        return std::nullopt;
    return text;
}

DecodedText decodeText(const QByteArray &bytes)
{
    DecodedText d;
    const bool marked = bytes.startsWith("\xEF\xBB\xBF");
    const QByteArray b = marked ? bytes.mid(3) : bytes;
    // Where UTF-8 breaks first, and how many bytes of the rest are UTF-8 beyond ASCII.
    qsizetype firstBad = -1, good = 0, bad = 0;
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData());
    for (qsizetype i = 0; i < b.size();) {
        const int n = utf8Length(p + i, b.size() - i);
        if (n == 0) {
            firstBad = firstBad < 0 ? i : firstBad;
            ++bad;
            ++i;
        } else {
            good += n > 1 ? n : 0;
            i += n;
        }
    }
    if (firstBad < 0) {
        d.ok = true;
        d.text = QString::fromUtf8(b);
        return d;
    }
    // A UTF-8 text with a few damaged bytes: read as GB18030 it would quietly become other
    // characters.
    if (marked || good > bad) {
        d.line = lineAt(b, firstBad);
        d.problem = QStringLiteral("有不是 UTF-8 的字节（0x%1），文件的其余部分是 UTF-8。")
                        .arg(QString::fromLatin1(b.mid(firstBad, 1).toHex().toUpper()));
        return d;
    }
    if (auto text = decodeStrict(b, Encoding::Gb18030)) {
        d.ok = true;
        d.text = *text;
        d.encoding = Encoding::Gb18030;
        return d;
    }
    // No GB18030 character spans a line end: the first line that does not read is the one.
    const QList<QByteArray> lines = b.split('\n');
    d.line = 1;
    while (d.line < lines.size() && decodeStrict(lines[d.line - 1], Encoding::Gb18030))
        ++d.line;
    d.problem = QStringLiteral("有既不是 UTF-8 也不是 GB18030（GBK）的字节。");
    return d;
}

QString DecodedText::error() const
{
    return QStringLiteral("第 %1 行：%2").arg(line).arg(problem);
}

QString unkeepableText(const QString &text, TextUse use)
{
    const QString what = use == TextUse::Name ? QStringLiteral("名称") : QStringLiteral("内容");
    auto code = [](QChar c) {
        return QStringLiteral("U+%1").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return QStringLiteral("%1里有半个代理对（%2），它没有 UTF-8 的写法。").arg(what, code(c));
        const bool allowed = use == TextUse::Content && (c == u'\t' || c == u'\r' || c == u'\n');
        if (c.category() == QChar::Other_Control && !allowed)
            return QStringLiteral("%1里有控制字符 %2，不能保存。").arg(what, code(c));
    }
    return QString();
}

void EntryWriter::checkTarget(int parentId)
{
    if (parentId == 0)
        return;
    dao::Recordset f =
        db_.OpenRecordset(QStringLiteral("select 图标, 内容 from 晴笺簿 where ID=? and 删除=False"), {parentId});
    const int icon = f.RecordCount() ? f.Fields(QStringLiteral("图标")).Value().toInt() : -1;
    // A sealed lock opened in this run takes entries: they are sealed with its key as written.
    const bool openSealedLock = icon == 1 && store::seal::isLockRecord(f.Fields(QStringLiteral("内容")).Value().toString()) &&
                                store::Keyring::instance().has(parentId);
    if (icon != 0 && !openSealedLock)
        throw dao::EngineError(dao::errGeneric,
                               QStringLiteral("文件夹 %1 不存在，或不是未加锁的文件夹。").arg(parentId));
}

EntryWriter::EntryWriter(dao::Database &db) : db_(db), when_(dao::dateToStorage(dao::nowLocal()).toUtf8()) {}

EntryWriter::~EntryWriter()
{
    sqlite3_finalize(insert_);
}

int EntryWriter::insert(int parentId, const QString &name, int icon, const QString &content)
{
    sqlite3 *h = db_.handle();
    auto fail = [h] {
        throw dao::EngineError(dao::errGeneric, QStringLiteral("无法写入新的条目。"),
                               QString::fromUtf8(sqlite3_errmsg(h)));
    };
    if (!insert_ &&
        sqlite3_prepare_v2(h, "INSERT INTO 晴笺簿 (目录ID,名称,内容,图标,删除,修改日期) VALUES (?,?,?,?,0,?)", -1,
                           &insert_, nullptr) != SQLITE_OK)
        fail();
    // Stored texts are never empty: a blank stands for nothing, as the window writes them.
    const QString name1 = name.isEmpty() ? QStringLiteral(" ") : name;
    const QString content1 = content.isEmpty() ? QStringLiteral(" ") : content;
    auto lock = sealingLocks_.constFind(parentId);
    if (lock == sealingLocks_.constEnd())
        lock = sealingLocks_.insert(parentId, parentId == 0 ? 0 : store::sealingLockIn(h, parentId));
    // Under a sealed lock the row is inserted blank and sealed once its ID is known, so its
    // plain text never reaches a page of the file.
    const bool sealed = *lock != 0;
    const QByteArray n = (sealed ? QStringLiteral(" ") : name1).toUtf8();
    const QByteArray c = (sealed ? QStringLiteral(" ") : content1).toUtf8();
    sqlite3_reset(insert_);
    sqlite3_bind_int(insert_, 1, parentId);
    sqlite3_bind_text(insert_, 2, n.constData(), int(n.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert_, 3, c.constData(), int(c.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert_, 4, icon);
    sqlite3_bind_text(insert_, 5, when_.constData(), int(when_.size()), SQLITE_STATIC);
    if (sqlite3_step(insert_) != SQLITE_DONE)
        fail();
    sqlite3_reset(insert_);
    const int id = int(sqlite3_last_insert_rowid(h));
    if (sealed) {
        // While the lock is closed this throws and the import leaves nothing.
        const auto sealedName = store::seal::sealText(id, QStringLiteral("名称"), *lock, name1);
        const auto sealedContent = store::seal::sealText(id, QStringLiteral("内容"), *lock, content1);
        if (!sealedName || !sealedContent)
            throw dao::EngineError(dao::errRefused, store::kSealLockedText);
        db_.Execute(QStringLiteral("update 晴笺簿 set 名称=?, 内容=? where ID=?"), {*sealedName, *sealedContent, id});
    }
    return id;
}

int EntryWriter::folder(int parentId, const QString &name)
{
    const int id = insert(parentId, name, 0, QString());
    db_.Execute(QStringLiteral("update 晴笺簿 set 子目录ID=? where ID=?"), {id, id});
    return id;
}

int EntryWriter::card(int parentId, const QString &name, const QString &content)
{
    return insert(parentId, name, 2, content);
}

} // namespace transfer
