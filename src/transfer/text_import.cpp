#include "transfer/text_import.h"

#include "crypto/keyring.h"
#include "crypto/seal.h"
#include "seal/seal_tree.h"

#include "platform/cp936.h"

#include <QStringDecoder>

#include <sqlite3.h>

namespace transfer
{

QString decodeText(const QByteArray &bytes)
{
    const QByteArray b = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString s = utf8.decode(b);
    if (!utf8.hasError())
        return s;
    return cp936::decodeGb18030(b);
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
