// qjbtool export --format jsonl|csv and qjbtool import: the lossless export and reading it back,
// the table of cards for spreadsheets and the contacts for address books.

#include "tools/held_open.h"
#include "tools/write_lock.h"

#include "platform/paths.h"
#include "engine/engine.h"
#include "transfer/file_import.h"
#include "transfer/transfer_files.h"
#include "tools/qjbtool.h"

#include <QHash>

#include <cstdio>
#include <unistd.h>

namespace qjbtool
{

namespace
{

void say(std::FILE *to, const QString &s)
{
    std::fputs(s.toUtf8().constData(), to);
    std::fputc('\n', to);
}

QString connect()
{
    return QStringLiteral(";pwd=") + qjb::databasePassword();
}

} // namespace

// export DATABASE --format jsonl|csv|vcf|md|html [--folder ID] [--password-fd N]
//        [--output FILE]; --folder: that entry and everything under it
int exportJsonCommand(const QStringList &argsIn)
{
    QStringList args = argsIn;
    if (args.isEmpty())
        return -1;
    const QString database = args.takeFirst();
    FolderPasswordOptions passwordOptions;
    QString format, output;
    int top = 0;
    while (args.size() >= 2) {
        const QString opt = args.takeFirst(), value = args.takeFirst();
        if (opt == QLatin1String("--format")) {
            format = value;
        } else if (opt == QLatin1String("--folder")) {
            bool ok = false;
            top = value.toInt(&ok);
            if (!ok)
                return -1;
        } else if (opt == QLatin1String("--output")) {
            output = value;
        } else if (FolderPasswordOptions::owns(opt)) {
            if (passwordOptions.take(opt, value) != FolderPasswordOptions::Took::Taken)
                return -1;
        } else {
            return -1;
        }
    }
    if (!args.isEmpty())
        return -1;
    // json is the older name of the lossless export, JSON Lines.
    const QHash<QString, transfer::ExportFormat> named{{QStringLiteral("jsonl"), transfer::ExportFormat::Json},
                                                        {QStringLiteral("json"), transfer::ExportFormat::Json},
                                                        {QStringLiteral("csv"), transfer::ExportFormat::Csv},
                                                        {QStringLiteral("vcf"), transfer::ExportFormat::Vcard},
                                                        {QStringLiteral("md"), transfer::ExportFormat::Markdown},
                                                        {QStringLiteral("html"), transfer::ExportFormat::Html}};
    if (!named.contains(format)) {
        say(stderr, QStringLiteral("unknown format: %1 (jsonl, csv, vcf, md or html)").arg(format));
        return 64;
    }
    if (named.value(format) == transfer::ExportFormat::Markdown && output.isEmpty()) {
        say(stderr, QStringLiteral("--format md needs --output FOLDER"));
        return 64;
    }
    QHash<int, QString> passwords;
    if (!passwordOptions.read(&passwords))
        return 1;
    dao::Database db;
    try {
        db = dao::DBEngine::OpenDatabase(database, false, true, connect());
    } catch (const dao::EngineError &e) {
        say(stderr, QStringLiteral("cannot open the database: error %1: %2").arg(e.number).arg(e.text));
        return 2;
    }
    try {
        // A damaged lock is named; its folder is left out like one without its password.
        for (const QString &why : FolderPasswords(passwords).damaged(db))
            say(stderr, why);
    } catch (const dao::EngineError &e) {
        say(stderr, QStringLiteral("export failed: ") + e.text);
        return 1;
    }
    transfer::ExportScope scope(passwords);
    scope.top = top;
    // A file is written whole under a temporary name and then put in place, as the window does.
    const transfer::WrittenExport r = output.isEmpty()
                                          ? transfer::exportToStream(db, named.value(format), STDOUT_FILENO, scope)
                                          : transfer::exportTo(db, named.value(format), output, scope);
    db.Close();
    if (!r.ok) {
        say(stderr, QStringLiteral("export failed: ") + r.error);
        return 1;
    }
    say(stderr, QStringLiteral("%1 entries exported").arg(r.entries));
    if (r.withheld)
        say(stderr, QStringLiteral("%1 locked folders left out (no password given for them)").arg(r.withheld));
    if (!r.unopened.isEmpty()) {
        say(stderr, QStringLiteral("export incomplete: %1 sealed values do not open (damaged, or moved from another "
                                   "row or lock) and went out blank: %2")
                        .arg(r.unopened.size())
                        .arg(transfer::unopenedText(r.unopened)));
        return 1;
    }
    return 0;
}

// import FILE DATABASE [--folder ID] [--with-settings]: our JSON Lines or the tree `export` prints,
// vCard 2.1/3.0/4.0, CSV with a header row, or a folder tree of Markdown files (or one .md file)
int importCommand(const QStringList &argsIn)
{
    QStringList args = argsIn;
    transfer::ImportOptions options;
    if (const int at = int(args.indexOf(QStringLiteral("--with-settings"))); at >= 0) {
        options.withSettings = true;
        args.removeAt(at);
    }
    if (const int at = int(args.indexOf(QStringLiteral("--folder"))); at >= 0 && at + 1 < args.size()) {
        bool ok = false;
        options.folderId = args[at + 1].toInt(&ok);
        if (!ok)
            return -1;
        args.remove(at, 2);
    }
    if (args.size() != 2)
        return -1;
    const QString &file = args[0], &database = args[1];
    // The window's lock on the data folder first, as every writing command takes it; then any
    // other program that has the file open.
    const auto folderLock = lockFolderOf(database);
    if (!folderLock)
        return 3;
    if (const qint64 pid = processHolding(database)) {
        say(stderr,
            QStringLiteral("import refused: the database is open in process %1; close the program first").arg(pid));
        return 3;
    }
    if (transfer::importFormatOf(file) == transfer::ImportFormat::Unknown) {
        say(stderr, QStringLiteral("cannot import %1: not a JSON export, vCard, CSV or Markdown file").arg(file));
        return 1;
    }
    dao::Database db;
    try {
        db = dao::DBEngine::OpenDatabase(database, false, false, connect());
    } catch (const dao::EngineError &e) {
        say(stderr, QStringLiteral("cannot open the database: error %1: %2").arg(e.number).arg(e.text));
        return 2;
    }
    transfer::ImportTarget target;
    target.folderId = options.folderId;
    target.withSettings = options.withSettings;
    const transfer::FileImportResult r = transfer::importFile(db, file, target);
    db.Close();
    if (!r.ok) {
        say(stderr, QStringLiteral("import failed, nothing was imported: ") + r.error);
        return 1;
    }
    say(stdout, QStringLiteral("%1 entries imported").arg(r.entries));
    if (!r.notKept.isEmpty())
        say(stdout, QStringLiteral("%1 项未能导入：").arg(r.notKept.size()) + r.notKept.join(QStringLiteral("、")));
    const transfer::MarkdownSkips &s = r.skipped;
    QStringList skipped;
    for (const auto &[count, what] : {std::pair{s.links, "links"}, std::pair{s.special, "pipes or devices"},
                                      std::pair{s.loops, "folders looping back"}, std::pair{s.hidden, "hidden"},
                                      std::pair{s.other, "not Markdown"}})
        if (count)
            skipped << QStringLiteral("%1 %2").arg(count).arg(QLatin1String(what));
    if (!skipped.isEmpty())
        say(stdout, QStringLiteral("not read: ") + skipped.join(QStringLiteral(", ")));
    return 0;
}

} // namespace qjbtool
