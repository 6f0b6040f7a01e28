// Companion command-line tool: checks and exports the records database, prepares the data
// folder, and writes the empty template at build time.

#include "engine/dao_database.h"
#include "crypto/folder_lock.h"
#include "engine/head_disguise.h"
#include "search/search.h"
#include "seal/seal_tree.h"
#include "transfer/export_tree.h"
#include "platform/paths.h"
#include "store/template_db.h"
#include "platform/ui.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

#include <cstdio>
#include <functional>

#include "tools/qjbtool.h"
#include "tools/write_lock.h"

namespace {

// Writes the text as UTF-8 and ends it with a newline.
void out(const QString &s)
{
    std::fputs(s.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

void err(const QString &s)
{
    std::fputs(s.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

// Every command with its arguments and what it does: --help prints this, a call that is not
// right prints it as the error, and each command's own complaint quotes its lines from here.
struct CommandUsage {
    // The command word. Two entries share "export", so the usage for that word prints both forms.
    const char *name;
    const char *synopsis; // after "qjbtool "
    const char *what;
};

// The order here is the order of the help text and of the usage lines.
const CommandUsage kCommands[] = {
    {"check", "check FILE", "integrity, search index, sealed folders, row counts and head state; status 1 on any fault"},
    {"export", "export FILE [--password-fd N]",
     "the whole tree as JSON on standard output; a locked folder only with its password"},
    {"export",
     "export FILE --format jsonl|csv|vcf|md|html [--folder ID] [--password-fd N] [--output OUT]",
     "one format to standard output or OUT (md: OUT is a new folder); --folder: that entry and everything under it"},
    {"search", "search FILE TEXT|- [--names-only] [--folder ID] [--scan] [--no-pinyin] [--password-fd N]",
     "the IDs the window's search finds, one a line, pinyin hits after the literal ones; \"-\" reads one query a "
     "line from standard input"},
    {"backup", "backup FILE FOLDER [--keep N]", "a checked backup named by date and time; keeps the newest N (10)"},
    {"restore", "restore BACKUP FILE", "backs FILE up, then puts BACKUP in its place in one rename"},
    {"import", "import IN FILE [--folder ID] [--with-settings]",
     "JSON Lines export or printed tree, vCard, CSV or a folder of .md files into FILE, all or nothing"},
    {"lock", "lock FILE ID", "locks folder ID; the password is one line on standard input"},
    {"unlock", "unlock FILE ID", "unlocks folder ID; the password is one line on standard input"},
    {"sync", "sync FILE FOLDER",
     "one exchange with the other machines through FOLDER: sends this database's changes, merges theirs"},
    {"import-tx4", "import-tx4 CONTAINER FILE", "copies a version-4 container into a database"},
    {"start", "start", "prepares the data folder as the program's first start does, then checks the database"},
    {"make-template", "make-template FILE", "writes the empty template database"},
};

// An empty command gives every synopsis, and an unknown one gives an empty string. The first line
// starts with "usage: qjbtool " and later lines are indented to line up, so "export" gives two
// aligned lines.
QString usageLines(const QString &command)
{
    QString text;
    for (const CommandUsage &c : kCommands) {
        if (!command.isEmpty() && command != QLatin1String(c.name))
            continue;
        text += (text.isEmpty() ? QStringLiteral("usage: qjbtool ") : QStringLiteral("       qjbtool ")) +
                QString::fromUtf8(c.synopsis) + u'\n';
    }
    return text;
}

QString helpText()
{
    QString text = QStringLiteral("usage: qjbtool COMMAND ARGUMENT...\n"
                                  "       qjbtool --help | --version\n"
                                  "Checks, exports, imports, searches, backs up, locks and syncs the records database FILE of\n"
                                  "qingjianbu. Writing commands refuse (status 3) while a window holds the data folder.\n"
                                  "\nCommands:\n");
    for (const CommandUsage &c : kCommands)
        text += QStringLiteral("  qjbtool ") + QString::fromUtf8(c.synopsis) + QStringLiteral("\n      ") +
                QString::fromUtf8(c.what) + u'\n';
    // Only these two commands parse the password options, so their help is added once after the
    // list.
    text += QStringLiteral("\nOptions of export and search:") + qjbtool::folderPasswordHelp() + u'\n';
    text += QStringLiteral("\nEnvironment: QJB_DB_PASSWORD (the database password), QJB_APPDIR (the data folder of "
                           "start).\nExit status: 0 done, 1 faults or failure, 2 cannot open, 3 held by a window, "
                           "64 wrong arguments.\n");
    return text;
}

// The help goes to standard error here, because this is the answer to a wrong call. --help prints
// the same text to standard output with status 0.
int usage()
{
    std::fputs(helpText().toUtf8().constData(), stderr);
    return 64;
}

// The table name is pasted into the SQL. It is called only with the three fixed table names in
// check.
long long count(dao::Database &db, const QString &table)
{
    dao::Recordset rs = db.OpenRecordset(QStringLiteral("select count(*) as n from ") + table);
    return rs.Fields(QStringLiteral("n")).Value().toLongLong();
}

// Read-only work opens the file read-only: it is never written, whatever it holds.
bool openReadOnly(const QString &path, dao::Database &db)
{
    try {
        db = dao::DBEngine::OpenDatabase(path, false, true, QStringLiteral(";pwd=") + qjb::databasePassword());
        return true;
    } catch (const dao::EngineError &e) {
        err(QStringLiteral("cannot open the database: error %1: %2").arg(e.number).arg(e.text));
        // The engine's extra detail is printed on its own indented line, only when it has any.
        if (!e.detail.isEmpty())
            err(QStringLiteral("  (%1)").arg(e.detail));
        return false;
    }
}

// Returns 2 when the path is not a file or cannot be opened, 1 on any fault or engine error, and 0
// otherwise. Each finding is printed, then a final verdict line.
int check(const QString &path)
{
    bool faults = false;
    QFileInfo fi(path);
    // The size is printed before the file is known to exist; a missing path shows 0 bytes.
    out(QStringLiteral("file: %1 (%2 bytes)").arg(fi.absoluteFilePath()).arg(fi.size()));
    if (!fi.isFile()) {
        err(QStringLiteral("cannot open the database: no such file"));
        return 2;
    }
    dao::Database db;
    if (!openReadOnly(path, db))
        return 2;
    try {
        // Everything below is read from one moment of the file: a writer beside the check can
        // make neither a false alarm nor a count that matches nothing.
        db.BeginTrans();
        dao::Recordset rs = db.OpenRecordset(QStringLiteral("PRAGMA integrity_check"));
        QStringList lines;
        for (; !rs.Eof(); rs.MoveNext())
            lines << rs.Fields(rs.FieldName(0)).Value().toString();
        rs.Close();
        // A sound database answers integrity_check with exactly one row, "ok". Any other rows list
        // the problems and are printed joined.
        bool ok = lines == QStringList{QStringLiteral("ok")};
        out(QStringLiteral("integrity: %1").arg(lines.join(QStringLiteral("; "))));
        faults |= !ok;
        // A database without the index is still sound (the next writing open makes it); one
        // that does not match its rows is not.
        if (!store::searchIndexReady(db)) {
            out(QStringLiteral("search index: missing; the program's next open for writing makes it"));
        } else {
            // An empty answer means the index matches its rows.
            const QString why = store::verifySearchIndex(db);
            out(QStringLiteral("search index: %1").arg(why.isEmpty() ? QStringLiteral("ok") : why));
            faults |= !why.isEmpty();
        }
        // Without any password: no plain text under a sealed lock, every ciphertext well formed.
        const QList<store::SealFinding> seals = store::checkSealing(db);
        out(QStringLiteral("sealed folders: %1").arg(seals.isEmpty() ? QStringLiteral("ok")
                                                                      : QStringLiteral("%1 problems").arg(seals.size())));
        for (const store::SealFinding &f : seals)
            out(QStringLiteral("  ID %1 %2: %3").arg(f.id).arg(f.column, f.problem));
        faults |= !seals.isEmpty();
        // The row counts are for information only and never count as faults.
        for (const QString &t : {QStringLiteral("晴笺簿"), QStringLiteral("设置"), QStringLiteral("项")})
            out(QStringLiteral("rows in %1: %2").arg(t).arg(count(db, t)));
        // Read under a shared lock: no writer is half-way through a commit.
        const dao::Database::HeadState h = db.HeadOnDisk();
        out(QStringLiteral("head while open: %1").arg(h.disguised ? QStringLiteral("disguised") : QStringLiteral("plain")));
        // Checked only when the head state is known. A mismatch is printed as a note and leaves
        // faults unchanged.
        if (h.known && h.disguised != head::shouldBeDisguised(h.size)) {
            // Not a fault of the data: the next write through the program puts it right.
            out(QStringLiteral("note: the head does not have the form for %1 bytes; the program's next write "
                               "of the file gives it that form")
                    .arg(h.size));
        }
        db.CommitTrans();
    } catch (const dao::EngineError &e) {
        err(QStringLiteral("error %1: %2").arg(e.number).arg(e.text));
        if (!e.detail.isEmpty())
            err(QStringLiteral("  (%1)").arg(e.detail));
        faults = true;
    }
    db.Close();
    out(faults ? QStringLiteral("FAULTS FOUND") : QStringLiteral("all good"));
    return faults ? 1 : 0;
}

struct Row {
    int id = 0, parent = 0, icon = 0;
    bool deleted = false;
    QString name, content, modified;
    // The raw value is kept so that a null 内容 is exported as a JSON null and stays distinct from
    // an empty string.
    QVariant rawContent;
};

// Returns 2 when the file cannot be opened and 1 on an engine error, with nothing printed to
// standard output. It also returns 1 when sealed values did not open, though the JSON has already
// been printed then. Otherwise it returns 0.
int exportTree(const QString &path, const QHash<int, QString> &folderPasswords)
{
    dao::Database db;
    if (!openReadOnly(path, db))
        return 2;
    QJsonObject root;
    QList<transfer::UnopenedValue> unopened;
    try {
        // One moment of the file for the whole export.
        db.BeginTrans();
        // Damaged locks are named on standard error; they do not fail the export.
        for (const QString &why : qjbtool::FolderPasswords(folderPasswords).damaged(db))
            err(why);
        // Sealed locks whose password was given are opened before their rows are read.
        store::openGivenLocks(db, folderPasswords);
        QMap<int, Row> rows;
        QHash<int, QList<int>> children;
        dao::Recordset rs = db.OpenRecordset(
            QStringLiteral("select ID,目录ID,名称,内容,图标,删除,修改日期 from 晴笺簿 order by 修改日期"));
        for (; !rs.Eof(); rs.MoveNext()) {
            Row r;
            r.id = rs.Fields(QStringLiteral("ID")).Value().toInt();
            r.parent = rs.Fields(QStringLiteral("目录ID")).Value().toInt();
            r.icon = rs.Fields(QStringLiteral("图标")).Value().toInt();
            r.deleted = rs.Fields(QStringLiteral("删除")).Value().toBool();
            r.name = rs.Fields(QStringLiteral("名称")).Value().toString();
            r.rawContent = rs.Fields(QStringLiteral("内容")).Value();
            r.content = r.rawContent.toString();
            QVariant m = rs.Fields(QStringLiteral("修改日期")).Value();
            // A value that parses as a date is written as ISO text with milliseconds; anything
            // else is written as stored.
            r.modified = m.toDateTime().isValid() ? m.toDateTime().toString(Qt::ISODateWithMs) : m.toString();
            rows.insert(r.id, r);
            // Children are indexed by parent ID, and top-level rows sit under 0.
            children[r.parent].append(r.id);
        }
        rs.Close();

        // A row is emitted once at most. A parent loop or a repeated child therefore cannot
        // recurse forever, and rows never reached end up in "unreachable".
        QSet<int> seen;
        // A std::function, so the lambda can call itself for each subfolder.
        std::function<QJsonArray(int)> list = [&](int parent) {
            QJsonArray arr;
            for (int id : children.value(parent)) {
                if (seen.contains(id))
                    continue;
                seen.insert(id);
                const Row &r = rows[id];
                QJsonObject o{
                    {QStringLiteral("ID"), r.id},
                    {QStringLiteral("名称"), transfer::exportedValue(id, QStringLiteral("名称"), r.name, &unopened)},
                    {QStringLiteral("图标"), r.icon},
                    {QStringLiteral("删除"), r.deleted},
                    {QStringLiteral("修改日期"), r.modified}};
                // Rows with icon 2 or more carry content; folders (0 and 1) carry children
                // instead.
                if (r.icon >= 2) {
                    o.insert(QStringLiteral("内容"),
                             r.rawContent.isNull() ? QJsonValue()
                                                   : QJsonValue(transfer::exportedValue(id, QStringLiteral("内容"),
                                                                                        r.content, &unopened)));
                } else if (r.icon == 1) {
                    // The lock itself is never written out, only whether it was opened.
                    o.insert(QStringLiteral("locked"), true);
                    // A locked folder's children are listed only when its password was given and
                    // 文件夹密码核对 accepts it against the stored lock in 内容. Otherwise the folder is
                    // marked entries_withheld.
                    if (folderPasswords.contains(id) && 文件夹密码核对(r.content, folderPasswords.value(id)))
                        o.insert(QStringLiteral("entries"), list(id));
                    else
                        o.insert(QStringLiteral("entries_withheld"), true);
                } else {
                    o.insert(QStringLiteral("entries"), list(id));
                }
                arr.append(o);
            }
            return arr;
        };
        root.insert(QStringLiteral("entries"), list(0));
        // Rows whose folder chain never reaches the top level, so that nothing goes missing.
        QJsonArray stray;
        // Rows not reached from the top level are listed here. Rows with a locked folder among
        // their ancestors are left out, so a locked folder's contents do not appear here either.
        for (const Row &r : rows) {
            if (seen.contains(r.id))
                continue;
            bool underLock = false;
            // The guard stops the walk after as many steps as there are rows. With A under B and B
            // under A, the walk would alternate forever without it.
            for (int p = r.parent, guard = 0; p != 0 && rows.contains(p) && guard < rows.size(); p = rows[p].parent, ++guard)
                underLock |= rows[p].icon == 1;
            if (underLock)
                continue;
            // A stray row gives only its ID, parent, name and icon, never its content.
            stray.append(QJsonObject{
                {QStringLiteral("ID"), r.id},
                {QStringLiteral("目录ID"), r.parent},
                {QStringLiteral("名称"), transfer::exportedValue(r.id, QStringLiteral("名称"), r.name, &unopened)},
                {QStringLiteral("图标"), r.icon}});
        }
        if (!stray.isEmpty())
            root.insert(QStringLiteral("unreachable"), stray);

        QJsonObject settings;
        dao::Recordset s = db.OpenRecordset(QStringLiteral("select * from 设置"));
        // Every 设置 row goes in as a pair of name and text; if a name repeats, the last row wins.
        for (; !s.Eof(); s.MoveNext())
            settings.insert(s.Fields(QStringLiteral("名称")).Value().toString(),
                            s.Fields(QStringLiteral("内容")).Value().toString());
        s.Close();
        root.insert(QStringLiteral("设置"), settings);

        QJsonArray types;
        dao::Recordset t = db.OpenRecordset(QStringLiteral("select * from 项 "));
        for (; !t.Eof(); t.MoveNext()) {
            types.append(QJsonObject{{QStringLiteral("名称"), t.Fields(QStringLiteral("名称")).Value().toString()},
                                     {QStringLiteral("软件"), t.Fields(QStringLiteral("软件")).Value().toString()},
                                     {QStringLiteral("色彩"), t.Fields(QStringLiteral("色彩")).Value().toInt()},
                                     {QStringLiteral("提示色"), t.Fields(QStringLiteral("提示色")).Value().toInt()}});
        }
        t.Close();
        root.insert(QStringLiteral("项"), types);
        // The commit and the close come before any output, so an engine error leaves standard
        // output empty.
        db.CommitTrans();
    } catch (const dao::EngineError &e) {
        err(QStringLiteral("error %1: %2").arg(e.number).arg(e.text));
        db.Close();
        return 1;
    }
    db.Close();
    std::fputs(QJsonDocument(root).toJson(QJsonDocument::Indented).constData(), stdout);
    // Values that did not open went out blank in the JSON; the export is reported incomplete and
    // ends with status 1.
    if (!unopened.isEmpty()) {
        err(QStringLiteral("export incomplete: %1 sealed values do not open (damaged, or moved from another row "
                           "or lock) and went out blank: %2")
                .arg(unopened.size())
                .arg(transfer::unopenedText(unopened)));
        return 1;
    }
    return 0;
}

// Creates the data folder only in installed mode and only when it is missing, with owner-only
// read, write and search rights. The command's status is that of check on the database.
int start()
{
    const QString dir = qjb::appDir();
    const QString data = dir + qjb::kDatabaseFile, tmpl = qjb::templateFile();
    // An installed program's data folder is made on first use, private to the user.
    if (qjb::installedMode() && !QFileInfo(dir).isDir() && QDir().mkpath(dir))
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto folderLock = qjbtool::lockFolderOf(data);
    if (!folderLock)
        return 3;
    // The template is copied only when there is no database yet, so an existing database is never
    // replaced. When neither file exists, check reports "no such file" with status 2.
    if (!QFileInfo::exists(data) && QFileInfo::exists(tmpl)) {
        if (!QFile::copy(tmpl, data)) {
            err(QStringLiteral("cannot copy %1 to %2").arg(tmpl, data));
            return 1;
        }
        out(QStringLiteral("created %1 from the template").arg(data));
    }
    return check(data);
}

} // namespace

// Trimmed so the text has no trailing newline; import-tx4 prints it as its error.
QString qjbtool::usageOf(const QString &command)
{
    return usageLines(command).trimmed();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString cmd = args.takeFirst();
    // Help and version are answered only when nothing follows them; "help extra" falls through to
    // runExtra and on to the usage.
    if ((cmd == QLatin1String("--help") || cmd == QLatin1String("-h") || cmd == QLatin1String("help")) &&
        args.isEmpty()) {
        std::fputs(helpText().toUtf8().constData(), stdout);
        return 0;
    }
    if ((cmd == QLatin1String("--version") || cmd == QLatin1String("-v")) && args.isEmpty()) {
        out(QStringLiteral("qjbtool %1").arg(QStringLiteral(QJB_VERSION)));
        return 0;
    }
    if (cmd == QLatin1String("check") && args.size() == 1)
        return check(args[0]);
    // "--format" anywhere in the arguments sends export to the format exporter; this test comes
    // before the plain export so that it wins.
    if (cmd == QLatin1String("export") && args.contains(QStringLiteral("--format"))) {
        const int rc = qjbtool::exportJsonCommand(args);
        // A -1 from the exporter means wrong arguments and becomes the usage text with status 64.
        return rc >= 0 ? rc : usage();
    }
    if (cmd == QLatin1String("export") && !args.isEmpty()) {
        QString file = args.takeFirst();
        qjbtool::FolderPasswordOptions options;
        // The plain export accepts only password options, taken in pairs; anything left over is a
        // usage error.
        while (args.size() >= 2 && qjbtool::FolderPasswordOptions::owns(args[0])) {
            if (options.take(args[0], args[1]) != qjbtool::FolderPasswordOptions::Took::Taken)
                return usage();
            args = args.mid(2);
        }
        if (!args.isEmpty())
            return usage();
        QHash<int, QString> passwords;
        if (!options.read(&passwords))
            return 1;
        return exportTree(file, passwords);
    }
    if (cmd == QLatin1String("start") && args.isEmpty())
        return start();
    if (cmd == QLatin1String("make-template") && args.size() == 1) {
        // Any existing file is removed first, so the template is always written from scratch.
        QFile::remove(args[0]);
        QString why;
        if (!store::createTemplate(args[0], qjb::databasePassword(), &why)) {
            err(QStringLiteral("cannot write the template: ") + why);
            return 1;
        }
        return 0;
    }
    // Every other command goes to runExtra, and an unknown word falls back to the usage.
    int rc = qjbtool::runExtra(cmd, args);
    if (rc >= 0)
        return rc;
    return usage();
}
