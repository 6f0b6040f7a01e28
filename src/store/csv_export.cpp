/*
 * Exports the live cards of the open database as a UTF-8 CSV file with one column per field label
 * in use. collectCards reads the labels from 项 and every row of 晴笺簿 not marked deleted, all within
 * one transaction. It then walks the folder tree from parent 0 and withholds folders whose
 * password is not given. exportCsv splits each card's content into labelled lines with fieldsOf,
 * builds the header from the labels actually met, and writes one row per card. Engine errors end
 * up in the result instead of propagating.
 */
#include "store/csv_export.h"

#include "store/folder_lock.h"

#include <QIODevice>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <functional>

namespace transfer
{

// Sorting the labels longest first means a label that begins another cannot take its lines: with
// labels "Name" and "Name2", the line "Name2 bob" gives ("Name2", "bob").
QList<QPair<QString, QString>> fieldsOf(const QString &content, const QStringList &labelsIn)
{
    QStringList labels = labelsIn;
    std::stable_sort(labels.begin(), labels.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    QList<QPair<QString, QString>> out;
    // Content is split only on CRLF, so a bare LF stays inside a line.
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
        // A line with no matching label keeps its whole trimmed text under an empty label. A match
        // keeps the text after the label, trimmed, without removing any separator.
        out.append({label, label.isEmpty() ? line : line.mid(label.size()).trimmed()});
    }
    return out;
}

QString csvField(const QString &value)
{
    // Quotes a value only when it holds a comma, quote, CR or LF, and doubles any quote inside it:
    // a"b becomes "a""b".
    if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\n') && !value.contains(u'\r'))
        return value;
    QString q = value;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

QList<CardRow> collectCards(dao::Database &db, const QHash<int, QString> &folderPasswords, int *withheld,
                            QList<FieldTypeRow> *types)
{
    *withheld = 0;
    // Both reads happen in one transaction so they see one state of the file. On any exception the
    // transaction is rolled back and the exception is rethrown.
    db.BeginTrans();
    struct Row {
        int parent = 0, icon = 0;
        QString name, content, modified;
    };
    QMap<int, Row> rows;
    QHash<int, QList<int>> children;
    try {
        dao::Recordset t = db.OpenRecordset(QStringLiteral("select 名称,软件 from 项"));
        for (; !t.Eof(); t.MoveNext())
            types->append({t.Fields(QStringLiteral("名称")).Value().toString().trimmed(),
                           t.Fields(QStringLiteral("软件")).Value().toString().trimmed()});
        t.Close();
        dao::Recordset rs = db.OpenRecordset(QStringLiteral(
            "select ID,目录ID,名称,内容,图标,修改日期 from 晴笺簿 where 删除=False order by 修改日期, ID"));
        for (; !rs.Eof(); rs.MoveNext()) {
            Row row;
            const int id = rs.Fields(QStringLiteral("ID")).Value().toInt();
            row.parent = rs.Fields(QStringLiteral("目录ID")).Value().toInt();
            row.icon = rs.Fields(QStringLiteral("图标")).Value().toInt();
            row.name = rs.Fields(QStringLiteral("名称")).Value().toString();
            row.content = rs.Fields(QStringLiteral("内容")).Value().toString();
            const QVariant m = rs.Fields(QStringLiteral("修改日期")).Value();
            // A value that reads as a date is shown with generalDateText; any other value is kept
            // as its stored text.
            row.modified = m.toDateTime().isValid() ? dao::generalDateText(m.toDateTime()) : m.toString();
            rows.insert(id, row);
            children[row.parent].append(id);
        }
        rs.Close();
        db.CommitTrans();
    } catch (...) {
        db.Rollback();
        throw;
    }

    QList<CardRow> cards;
    QSet<int> seen;
    // Depth-first walk from the rows whose 目录ID is 0. A row's 图标 decides its role: 0 and 1 are
    // folders and are descended into, and 2 or higher are cards.
    std::function<void(int, const QString &)> walk = [&](int parent, const QString &path) {
        for (int id : children.value(parent)) {
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const Row &row = rows[id];
            // A row with 图标 1 is skipped, along with everything below it, unless folderPasswords
            // has an entry for its ID that 文件夹密码核对 accepts against the row's 内容. Each skip adds
            // one to *withheld.
            if (row.icon == 1 &&
                !(folderPasswords.contains(id) && 文件夹密码核对(row.content, folderPasswords.value(id)))) {
                ++*withheld;
                continue;
            }
            // Folder names build the path with '/': a folder "A" inside folder "B" gives cards the
            // path "B/A". Cards at the top level get an empty path.
            if (row.icon < 2)
                walk(id, path.isEmpty() ? row.name : path + u'/' + row.name);
            else
                cards.append({path, row.name, row.content, row.modified});
        }
    };
    walk(0, QString());
    return cards;
}

CsvResult exportCsv(dao::Database &db, QIODevice &out, const QHash<int, QString> &folderPasswords)
{
    CsvResult r;
    try {
        QList<FieldTypeRow> types;
        const QList<CardRow> rows = collectCards(db, folderPasswords, &r.withheld, &types);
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
        // Labels are collected without regard to case, and the first spelling met is kept. A
        // single line without a label is enough to add the 其它 column.
        for (const Card &c : cards)
            for (const auto &f : c.fields) {
                if (f.first.isEmpty())
                    other = true;
                else if (!used.contains(f.first, Qt::CaseInsensitive))
                    used << f.first;
            }
        // Every used label is a string taken from labels itself, so indexOf finds it, and the
        // columns follow the order of 项.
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
        // The UTF-8 byte order mark goes out first, ahead of the header row.
        out.write("\xEF\xBB\xBF");
        writeRow(head);
        for (const Card &c : cards) {
            QStringList cells{c.folder, c.name};
            for (const QString &label : used) {
                QStringList values;
                for (const auto &f : c.fields)
                    if (f.first.compare(label, Qt::CaseInsensitive) == 0)
                        values << f.second;
                // A card with several lines under one label gets them in one cell, joined by LF,
                // which makes csvField quote that cell.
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
