#include "legacy/upgrade.h"

#include "engine/dao_database.h"
#include "crypto/folder_lock.h"
#include "store/record_ops.h"
#include "crypto/keyring.h"
#include "search/search.h"
#include "seal/seal_tree.h"
#include "engine/transaction.h"
#include "platform/ui.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <optional>

namespace qjb
{

namespace
{

const QString kOldFile = QStringLiteral("通讯数据.TX4");
// The setting that notes a container already copied, by its digest and size.
const QString kImportedKey = QStringLiteral("旧版数据已导入");

void (*g_stepHook)(const char *) = nullptr;

void upgradeStep(const char *step)
{
    if (g_stepHook)
        g_stepHook(step);
}

// The container's digest and size; empty when it cannot be read.
QString containerStamp(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f))
        return QString();
    return QString::fromLatin1(h.result().toHex()) + u' ' + QString::number(f.size());
}
const QString kIconLine = QStringLiteral("文件图标号：");

// A record operation failed after showing its own message: the transaction is rolled back.
struct Abort {
    QString why;
};

// Names as the copy gives them in the database: folders lose their icon prefix, items too
// when they have one.
QString folderName(const QString &containerName)
{
    return containerName.mid(3);
}

QString cardName(const QString &containerName)
{
    return containerName.startsWith(u'¤') ? containerName.mid(3) : containerName;
}

// Where the entries with undecodable text end up, in the order they are copied.
void collectUndecodable(const Tx4Folder &f, const QString &path, QStringList &out)
{
    for (const Tx4Folder &sub : f.folders) {
        const QString p = path + u'\\' + folderName(sub.name);
        if (sub.nameUndecodable)
            out << p;
        collectUndecodable(sub, p, out);
    }
    for (int i = 0; i < f.itemNames.size(); ++i)
        if (f.itemUndecodable.value(i))
            out << path + u'\\' + cardName(f.itemNames[i]);
}

// One box for the whole copy rather than one per entry.
void reportUndecodable(const File &file, const QStringList &entries)
{
    constexpr int kShown = 20;
    if (entries.isEmpty())
        return;
    QString detail = QStringLiteral("无法识别的文字编码，以下项目中的这些文字以“?”导入：") + CRLF +
                     entries.mid(0, kShown).join(CRLF);
    if (entries.size() > kShown)
        detail += CRLF + QStringLiteral("…（共 %1 项）").arg(entries.size());
    file.显示错误信息(QStringLiteral("文本逆转换"), detail);
}

class Copier
{
  public:
    升级结果 result;

    void folder(const Tx4Folder &f, const QString &name, int parent, const QString &path)
    {
        const int id = 新建文件夹记录(parent, name);
        if (id == 0)
            throw Abort{QStringLiteral("无法新建目录：") + name};
        ++result.folders;
        for (const Tx4Folder &sub : f.folders)
            folder(sub, folderName(sub.name), id, path + u'\\' + folderName(sub.name));
        for (int i = 0; i < f.itemNames.size(); ++i) {
            const QString &n = f.itemNames[i];
            if (n == tx4::kFolderPasswordItem) {
                lock(id, f.itemTexts[i], path);
                continue;
            }
            card(id, n, f.itemTexts[i]);
        }
    }

    // The keys of the folders sealed here are wiped once the copy is over, whatever its end.
    ~Copier()
    {
        for (int id : sealed_)
            store::Keyring::instance().forget(id);
    }

  private:
    void lock(int id, const QString &password, const QString &path)
    {
        // Locked with its old password and sealed: the password itself is never stored, and
        // nothing beneath it reaches the file in the clear. Cards copied later into it are
        // sealed as they are written, while its key is still at hand.
        if (password.trimmed().isEmpty())
            return;
        store::sealFolder(DAO数据库::db(), id, password);
        sealed_ << id;
        result.lockedFolders << path;
    }

    QList<int> sealed_;

    void card(int parent, const QString &n, const QString &text)
    {
        const QString name = cardName(n);
        QString content = text;
        long long icon = 2;
        if (n.startsWith(u'¤')) {
            // Icons 0 and 1 are folders; a card keeps a file icon.
            icon = std::clamp<long long>(数值(n.mid(1, 2)), 2, 179);
        } else if (content.startsWith(kIconLine)) {
            const qsizetype p = content.indexOf(QStringLiteral("\r\n"));
            // Without a line end the whole text is the icon line and nothing is left as content.
            const QString number = p < 0 ? content.mid(kIconLine.size()) : content.mid(6, p - 6);
            icon = std::clamp<long long>(数值(number), 2, 59);
            content = p < 0 ? QString() : content.mid(p + 2);
        }
        if (新建文件记录(parent, name, int(icon), content) == 0)
            throw Abort{QStringLiteral("无法新建文件：") + name};
        ++result.cards;
    }
};

} // namespace

long long 数值(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long long v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        v = std::min<long long>(v * 10 + (text[i].unicode() - u'0'), std::numeric_limits<int>::max());
    return negative ? -v : v;
}

升级结果 升级4到5(File &file, const QString &path, int parent)
{
    升级结果 r;
    Tx4Folder root;
    r.failure = file.读取全树(root);
    if (!r.failure.isEmpty())
        return r;
    const Tx4Folder *start = &root;
    QString name = QStringLiteral("晴笺簿");
    if (!path.isEmpty()) {
        for (const QString &comp : path.split(u'\\')) {
            auto it = std::find_if(start->folders.begin(), start->folders.end(),
                                   [&](const Tx4Folder &f) { return f.name == comp; });
            if (it == start->folders.end()) {
                r.failure = QStringLiteral("目录不存在");
                return r;
            }
            start = &*it;
        }
        name = folderName(File::取文件名(path));
    }
    QStringList undecodable;
    collectUndecodable(*start, name, undecodable);
    reportUndecodable(file, undecodable);
    Copier copier;
    try {
        dao::Transaction transaction(DAO数据库::db());
        store::SearchIndexBulkAdd indexOnce(DAO数据库::db());
        copier.folder(*start, name, parent, name);
        indexOnce.finish();
        transaction.commit();
        return copier.result;
    } catch (const Abort &a) {
        r.failure = a.why;
    } catch (const dao::EngineError &e) {
        r.failure = e.text;
    }
    return r;
}

void 升级旧版数据(const QString &AppDir)
{
    QString dir = AppDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/') && !dir.endsWith(u'\\'))
        dir += u'/';
    const QString path = dir + kOldFile;
    if (!QFileInfo::exists(path))
        return;
    auto tell = [&](const QString &why) {
        MsgBox(QStringLiteral("旧版数据文件《") + kOldFile + QStringLiteral("》没有导入：") + CRLF + CRLF + why + CRLF +
                   CRLF + QStringLiteral("文件仍保留在原处，数据库没有改动。"),
               vbExclamation, QStringLiteral("升级旧版数据"));
    };
    File file;
    if (file.打开文件只读(path) == 0) {
        tell(QStringLiteral("文件无法打开或不是璇舸文件格式"));
        return;
    }
    // The copy and a note naming this very file are committed together; only then does the
    // file get its new name. A kill before the commit leaves nothing copied and the file in
    // place; a kill after it leaves the note, so the next start renames without copying again.
    const QString stamp = containerStamp(path);
    QString failure;
    QStringList lockedFolders;
    try {
        dao::Transaction transaction(DAO数据库::db());
        const QString done = DAO数据库::读取数据库记录(QStringLiteral("设置"), QStringLiteral("名称=?"),
                                                      QStringLiteral("内容"), {kImportedKey});
        if (stamp.isEmpty() || done != stamp) {
            升级结果 r = 升级4到5(file, QString(), 0);
            failure = r.failure;
            lockedFolders = r.lockedFolders;
            if (failure.isEmpty()) {
                upgradeStep("copied");
                DAO数据库::db().Execute(QStringLiteral("DELETE FROM 设置 WHERE 名称=?"), {kImportedKey});
                if (!stamp.isEmpty())
                    DAO数据库::db().Execute(QStringLiteral("INSERT INTO 设置 (名称, 内容) VALUES (?, ?)"),
                                            {kImportedKey, stamp});
                transaction.commit();
            }
        }
    } catch (const dao::EngineError &e) {
        failure = e.text;
    }
    file.关闭文件();
    if (!failure.isEmpty()) {
        tell(failure);
        return;
    }
    upgradeStep("committed");
    if (!lockedFolders.isEmpty())
        MsgBox(kLockedBeforeMessage + CRLF + CRLF + lockedFolders.join(CRLF), vbInformation,
               QStringLiteral("升级旧版数据"));
    QString renamed;
    for (int i = 0; i < 10000 && renamed.isEmpty(); ++i) {
        const QString candidate = path + QStringLiteral("bak") + (i ? QString::number(i) : QString());
        if (!QFileInfo::exists(candidate) && QFile::rename(path, candidate))
            renamed = candidate;
    }
    if (renamed.isEmpty()) {
        // The note stays: the next start does not copy it again.
        MsgBox(QStringLiteral("旧版数据文件《") + kOldFile + QStringLiteral("》已导入，但无法给它改名。") + CRLF + CRLF +
                   QStringLiteral("下次启动不会再次导入它。"),
               vbExclamation, QStringLiteral("升级旧版数据"));
        return;
    }
    upgradeStep("renamed");
    // The note has done its work; the same file put back later would be copied again, as before.
    try {
        DAO数据库::db().Execute(QStringLiteral("DELETE FROM 设置 WHERE 名称=?"), {kImportedKey});
    } catch (const dao::EngineError &) {
    }
}

void setUpgradeStepHookForTests(void (*hook)(const char *step))
{
    g_stepHook = hook;
}

} // namespace qjb
