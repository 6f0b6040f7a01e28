/*
 * Builds the default field-type rows and binds their web rows to the browser's open command read
 * from the registry. The command is reduced to the form the rows keep it in. The first "%1" is
 * dropped, and quotes are kept only around text that holds a blank.
 */
#include "settings/default_config.h"

#include "content/field_types.h"
#include "platform/registry.h"
#include "store/record_ops.h"
#include "store/template_db.h"

namespace settings {

QString 整理浏览器命令(const QString &openCommand)
{
    QString c = openCommand;
    // Only the first "%1" is removed; later ones stay as text.
    if (const int at = c.indexOf(QStringLiteral("%1")); at >= 0)
        c.remove(at, 2);
    QString out;
    for (int i = 0; i < c.size(); ++i) {
        if (c[i] != u'"') {
            out += c[i];
            continue;
        }
        const int close = c.indexOf(u'"', i + 1);
        // An unmatched quote is skipped and the scan goes on from the next character, so the rest
        // of the text is kept as it is.
        if (close < 0)
            continue; // a lone quote is dropped
        const QString inner = c.mid(i + 1, close - i - 1);
        // Example: "C:\Program Files\b.exe" -url "%1" becomes "C:\Program Files\b.exe" -url ""
        // once %1 is cut. The quoted path has a blank, so it keeps its quotes; the empty pair has
        // none and adds nothing. The result ends with "-url ".
        out += inner.contains(u' ') ? u'"' + inner + u'"' : inner;
        i = close;
    }
    return out;
}

QString 浏览器命令()
{
    const QString p = 清除空字符(
        读写注册表::读注册表字符串(QStringLiteral("HKEY_CLASSES_ROOT\\.") + QStringLiteral("htm"), QString()));
    if (p.isEmpty() || p == QStringLiteral("错误"))
        return 整理浏览器命令(QStringLiteral("http://"));
    return 整理浏览器命令(读写注册表::读注册表字符串(
        QStringLiteral("HKEY_CLASSES_ROOT\\") + p + QStringLiteral("\\shell\\open\\command"), QString()));
}

QVector<content::FieldType> 替换成默认配置()
{
    // A failed row has shown its message; the others are still written.
    for (const store::DefaultFieldType &t : store::defaultFieldTypes(浏览器命令()))
        写自定项(t.label, t.software, t.colour, t.hintColour);
    // The table is read back after the writes so that the caller sees every row, the other labels
    // included.
    return content::读取项表();
}

} // namespace settings
