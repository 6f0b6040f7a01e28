#include "transfer/csv_export.h"

#include "transfer/export_tree.h"

#include <QIODevice>

#include <algorithm>
#include <functional>

namespace transfer
{

QList<QPair<QString, QString>> fieldsOf(const QString &content, const QStringList &labelsIn)
{
    QStringList labels = labelsIn;
    std::stable_sort(labels.begin(), labels.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QList<QPair<QString, QString>> out;
    for (const QString &raw : content.split(QStringLiteral("\r\n"))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        QString label;
        for (const QString &l : labels) {
            if (!l.isEmpty() && line.startsWith(l, Qt::CaseInsensitive)) {
                label = l;
                break;
            }
        }
        out.append({label, label.isEmpty() ? line : line.mid(label.size()).trimmed()});
    }
    return out;
}

bool csvRunnable(const QString &cell)
{
    // Quotes before the start are looked through, so that a quote the user typed comes back too.
    qsizetype i = 0;
    while (i < cell.size() && cell[i] == u'\'')
        ++i;
    return i < cell.size() && QStringLiteral("=+-@\t\r").contains(cell[i]);
}

QString csvField(const QString &valueIn)
{
    // A spreadsheet runs a cell that starts like a formula; a quote before it makes it text.
    const QString value = csvRunnable(valueIn) ? u'\'' + valueIn : valueIn;
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    QString q = value;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QList<CardRow> collectCards(dao::Database &db, const ExportScope &scope, int *withheld, QList<UnopenedValue> *unopened,
                            QList<FieldTypeRow> *types)
{
    dao::Recordset t = db.OpenRecordset(QStringLiteral("select 名称,软件 from 项"));
    for (; !t.Eof(); t.MoveNext())
        types->append({t.Fields(QStringLiteral("名称")).Value().toString().trimmed(),
                       t.Fields(QStringLiteral("软件")).Value().toString().trimmed()});
    t.Close();
    QList<CardRow> cards;
    std::function<void(const QList<TreeNode> &, const QString &)> flatten = [&](const QList<TreeNode> &nodes,
                                                                              const QString &path) {
        for (const TreeNode &n : nodes) {
            if (n.folder)
                flatten(n.children, path.isEmpty() ? n.name : path + u'/' + n.name);
            else
                cards.append({path, n.name, n.content, n.modified});
        }
    };
    flatten(collectTree(db, scope, withheld, unopened), QString());
    return cards;
}

CsvResult exportCsv(dao::Database &db, QIODevice &out, const ExportScope &scope)
{
    CsvResult r;
    try {
        QList<FieldTypeRow> types;
        const QList<CardRow> rows = collectCards(db, scope, &r.withheld, &r.unopened, &types);
        QStringList labels;
        for (const FieldTypeRow &t : types)
            labels << t.name;
        struct Card {
            QString folder, name, modified;
            QList<QPair<QString, QString>> fields;
        };
        QList<Card> cards;
        for (const CardRow &c : rows)
            cards.append({c.folder, c.name, c.modified, fieldsOf(c.content, labels)});

        // The labels in use, in the order of 项; lines without one go to 其它.
        QStringList used;
        bool other = false;
        for (const Card &c : cards)
            for (const auto &f : c.fields) {
                if (f.first.isEmpty())
                    other = true;
                else if (!used.contains(f.first, Qt::CaseInsensitive))
                    used << f.first;
            }
        std::stable_sort(used.begin(), used.end(),
                         [&](const QString &a, const QString &b) { return labels.indexOf(a) < labels.indexOf(b); });
        QStringList head{QStringLiteral("文件夹"), QStringLiteral("名称")};
        head << used;
        if (other)
            head << QStringLiteral("其它");
        head << QStringLiteral("修改日期");

        auto writeRow = [&](const QStringList &cells) {
            QStringList q;
            for (const QString &c : cells)
                q << csvField(c);
            out.write((q.join(u',') + QStringLiteral("\r\n")).toUtf8());
        };
        out.write("\xEF\xBB\xBF");
        writeRow(head);
        for (const Card &c : cards) {
            QStringList cells{c.folder, c.name};
            for (const QString &label : used) {
                QStringList values;
                for (const auto &f : c.fields)
                    if (f.first.compare(label, Qt::CaseInsensitive) == 0)
                        values << f.second;
                cells << values.join(u'\n');
            }
            if (other) {
                QStringList values;
                for (const auto &f : c.fields)
                    if (f.first.isEmpty())
                        values << f.second;
                cells << values.join(u'\n');
            }
            cells << c.modified;
            writeRow(cells);
            ++r.cards;
        }
    } catch (const dao::EngineError &e) {
        r.error = e.text;
        return r;
    }
    r.ok = true;
    return r;
}

} // namespace transfer
