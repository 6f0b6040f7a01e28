#include "legacy/upgrade.h"

#include "store/dao_database.h"
#include "store/folder_lock.h"
#include "store/record_ops.h"
#include "store/search.h"
#include "store/transaction.h"
#include "platform/ui.h"

#include <QFile>
#include <QFileInfo>

#include <limits>
#include <optional>

namespace qjb
{

namespace
{

const QString kOldFile = QStringLiteral("通讯数据.TX4");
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

    void folder(const Tx4Folder &f, const QString &name, int parent)
    {
        const int id = 新建文件夹记录(parent, name);
        if (id == 0)
            throw Abort{QStringLiteral("无法新建目录：") + name};
        ++result.folders;
        for (const Tx4Folder &sub : f.folders)
            folder(sub, folderName(sub.name), id);
        for (int i = 0; i < f.itemNames.size(); ++i) {
            const QString &n = f.itemNames[i];
            if (n == tx4::kFolderPasswordItem) {
                lock(id, f.itemTexts[i]);
                continue;
            }
            card(id, n, f.itemTexts[i]);
        }
    }

  private:
    void lock(int id, const QString &password)
    {
        // The folder keeps its password as a salted hash; the password itself is never stored.
        if (password.trimmed().isEmpty())
            return;
        if (更新文件(id, QString(), 1, 文件夹密码散列(password)) == 0)
            throw Abort{QStringLiteral("无法给目录加锁")};
    }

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
        copier.folder(*start, name, parent);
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
    // The copy is committed only after the file has its new name, so it can never run twice.
    std::optional<dao::Transaction> transaction;
    try {
        transaction.emplace(DAO数据库::db());
    } catch (const dao::EngineError &e) {
        file.关闭文件();
        tell(e.text);
        return;
    }
    升级结果 r = 升级4到5(file, QString(), 0);
    file.关闭文件();
    QString renamed;
    if (r.failure.isEmpty()) {
        for (int i = 0; i < 10000 && renamed.isEmpty(); ++i) {
            const QString candidate = path + QStringLiteral("bak") + (i ? QString::number(i) : QString());
            if (!QFileInfo::exists(candidate) && QFile::rename(path, candidate))
                renamed = candidate;
        }
        if (renamed.isEmpty())
            r.failure = QStringLiteral("无法给文件改名");
    }
    if (r.failure.isEmpty()) {
        try {
            transaction->commit();
            return;
        } catch (const dao::EngineError &e) {
            QFile::rename(renamed, path);
            r.failure = e.text;
        }
    }
    transaction.reset(); // rolls the copy back
    tell(r.failure);
}

} // namespace qjb
