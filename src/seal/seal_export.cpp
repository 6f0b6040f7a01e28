#include "seal/seal_export.h"

#include "crypto/folder_lock.h"
#include "crypto/seal.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace store
{

namespace
{
const QString kId = QStringLiteral("ID"), kName = QStringLiteral("名称"), kContent = QStringLiteral("内容");

QByteArray lineOf(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}
} // namespace

QByteArray openedEntryLine(const QByteArray &line, QStringList *unopened)
{
    // A sealed value starts with U+0001, which the export writes escaped.
    if (!line.contains("\\u0001"))
        return line;
    QJsonObject o = QJsonDocument::fromJson(line).object();
    const qint64 id = o.value(kId).toInteger();
    bool changed = false;
    for (const QString &column : {kName, kContent}) {
        const QString value = o.value(column).toString();
        if (!seal::isSealed(value))
            continue;
        QString plain;
        if (seal::openText(id, column, value, &plain) != seal::Opened::Done) {
            plain = QStringLiteral(" ");
            unopened->append(column);
        }
        o.insert(column, plain);
        changed = true;
    }
    return changed ? lineOf(o) : line;
}

QByteArray exportedLockLine(const QByteArray &line, const QString &password)
{
    QJsonObject o = QJsonDocument::fromJson(line).object();
    if (password.isEmpty()) {
        // Opened in the window without its password given to the export: no lock can be made
        // for it elsewhere, so it goes out as a plain folder, as its entries do.
        o.insert(QStringLiteral("图标"), 0);
        o.insert(kContent, QStringLiteral(" "));
    } else {
        o.insert(kContent, 文件夹密码散列(password));
    }
    return lineOf(o);
}

} // namespace store
