/*
 * Turns a nested JSON tree document into the line format that importJson reads, so the tree goes
 * through the same checks and the same single transaction. The document is an object whose
 * "entries" arrays hold entries, each of which may have its own "entries". isJsonTree tells the
 * two formats apart. jsonLinesOfTree writes the head line, then walks the tree depth first so each
 * parent's line precedes its children's and each child gets its enclosing entry's ID as parent. It
 * then writes settings, field types and an end line with the count. Locked folders and unreachable
 * entries are not converted; they are named in notKept.
 */
#include "transfer/json_tree.h"

#include "transfer/json_transfer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace transfer
{

namespace
{

QJsonDocument treeDocument(const QByteArray &bytes, QJsonParseError *error)
{
    // A leading UTF-8 byte order mark is cut off before parsing.
    const QByteArray text = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    return QJsonDocument::fromJson(text, error);
}

QByteArray line(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// The tree writes a date as ISO 8601; the table keeps "yyyy-MM-dd HH:mm:ss.zzz".
QJsonValue storedDate(const QJsonValue &v)
{
    // An ISO date with milliseconds becomes the table's stored form; text that does not parse is
    // passed on unchanged.
    const QDateTime dt = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    return dt.isValid() ? QJsonValue(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))) : v;
}

} // namespace

bool isJsonTree(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = treeDocument(bytes, &error);
    // Lines of the line format carry the kind key, so an object with an entries array and no kind
    // key is taken as a tree.
    return error.error == QJsonParseError::NoError && doc.isObject() &&
           doc.object().value(QStringLiteral("entries")).isArray() && !doc.object().contains(QStringLiteral("类"));
}

TreeLines jsonLinesOfTree(const QByteArray &bytes)
{
    TreeLines t;
    QJsonParseError error{};
    const QJsonObject root = treeDocument(bytes, &error).object();
    if (error.error != QJsonParseError::NoError) {
        t.error = QStringLiteral("不是正确的 JSON（第 %1 个字符：%2）。").arg(error.offset + 1).arg(error.errorString());
        return t;
    }
    t.lines = line({{QStringLiteral("类"), QStringLiteral("格式")}, {QStringLiteral("格式"), kFormat},
                    {QStringLiteral("版本"), kVersion}});
    long long entries = 0;
    std::function<bool(const QJsonArray &, qint64)> walk = [&](const QJsonArray &list, qint64 parent) {
        for (const QJsonValue &v : list) {
            const QJsonObject o = v.toObject();
            const QString name = o.value(QStringLiteral("名称")).toString();
            // A non-object item converts to an empty object and fails this test as well; the first
            // failure stops the whole walk and leaves ok false.
            if (!v.isObject() || !o.value(QStringLiteral("ID")).isDouble() || !o.value(QStringLiteral("图标")).isDouble()) {
                t.error = QStringLiteral("条目“%1”缺少数字的 ID 或图标。").arg(name);
                return false;
            }
            // A locked folder, by flag or by icon 1, is only named; continue also skips its
            // children.
            if (o.value(QStringLiteral("locked")).toBool() || o.value(QStringLiteral("图标")).toInteger() == 1) {
                t.notKept << QStringLiteral("加锁的文件夹“%1”").arg(name.trimmed());
                continue;
            }
            QJsonObject entry{{QStringLiteral("类"), QStringLiteral("条目")},
                              {QStringLiteral("ID"), o.value(QStringLiteral("ID"))},
                              {QStringLiteral("目录ID"), parent},
                              {QStringLiteral("名称"), name},
                              {QStringLiteral("图标"), o.value(QStringLiteral("图标"))},
                              {QStringLiteral("删除"), o.value(QStringLiteral("删除")).toBool() ? 1 : 0}};
            if (o.contains(QStringLiteral("修改日期")))
                entry.insert(QStringLiteral("修改日期"), storedDate(o.value(QStringLiteral("修改日期"))));
            if (o.contains(QStringLiteral("内容")))
                entry.insert(QStringLiteral("内容"), o.value(QStringLiteral("内容")));
            t.lines += line(entry);
            ++entries;
            // Recursing after the line is written keeps parents first; the entry's own tree ID
            // becomes its children's parent ID.
            if (!walk(o.value(QStringLiteral("entries")).toArray(), o.value(QStringLiteral("ID")).toInteger()))
                return false;
        }
        return true;
    };
    if (!walk(root.value(QStringLiteral("entries")).toArray(), 0))
        return t;
    // Unreachable entries are only named, never converted.
    for (const QJsonValue &v : root.value(QStringLiteral("unreachable")).toArray())
        t.notKept << QStringLiteral("找不到上层文件夹的“%1”").arg(v.toObject().value(QStringLiteral("名称")).toString());
    const QJsonObject settings = root.value(QStringLiteral("设置")).toObject();
    // Each key of the settings object becomes one setting line.
    for (auto it = settings.begin(); it != settings.end(); ++it)
        t.lines += line({{QStringLiteral("类"), QStringLiteral("设置")},
                         {QStringLiteral("名称"), it.key()},
                         {QStringLiteral("内容"), it.value()}});
    for (const QJsonValue &v : root.value(QStringLiteral("项")).toArray()) {
        QJsonObject type = v.toObject();
        // Each type object is tagged with the kind and otherwise passed on as it is.
        type.insert(QStringLiteral("类"), QStringLiteral("项"));
        t.lines += line(type);
    }
    // The count is the number of entry lines written, which importJson compares with the entries
    // it read.
    t.lines += line({{QStringLiteral("类"), QStringLiteral("结束")}, {QStringLiteral("条目"), entries}});
    t.ok = true;
    return t;
}

} // namespace transfer
