// search: the window's search from outside, so that anyone can run and time it.
//
//   qjbtool search DATABASE TEXT [--names-only] [--folder ID] [--scan] [--no-pinyin] [--password-fd N]
//
// Prints the matching IDs in the window's order, one a line, then, for a query of Latin letters,
// the entries its pinyin finds as the window lists them (--no-pinyin leaves them out). Entries
// under a locked folder are left out unless its password is given (a line "ID=PASSWORD" of
// descriptor N), as export withholds them, so that repeated queries cannot spell out a locked
// card. With "-" as TEXT it reads one query a line from standard input and prints each result
// followed by an empty line.
// The search index is used where it narrows the query; --scan forces the scan with the engine's
// matcher, so that both can be compared and timed.

#include "platform/paths.h"
#include "search/search.h"
#include "search/seal_search.h"
#include "seal/locked_path.h"
#include "tools/qjbtool.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace qjbtool {

namespace {

void err(const QString &s)
{
    std::fprintf(stderr, "%s\n", s.toUtf8().constData());
}

} // namespace

int search(const QStringList &argsIn)
{
    QStringList args = argsIn;
    const QString usage = usageOf(QStringLiteral("search")) + folderPasswordHelp();
    if (args.size() < 2) {
        err(usage);
        return 64;
    }
    const QString path = args.takeFirst(), text = args.takeFirst();
    bool namesOnly = false, scan = false, pinyin = true;
    std::optional<int> folder;
    FolderPasswordOptions passwordOptions;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--names-only")) {
            namesOnly = true;
        } else if (a == QLatin1String("--scan")) {
            scan = true;
        } else if (a == QLatin1String("--no-pinyin")) {
            pinyin = false;
        } else if (FolderPasswordOptions::owns(a)) {
            if (args.isEmpty() || passwordOptions.take(a, args.takeFirst()) != FolderPasswordOptions::Took::Taken) {
                err(usage);
                return 64;
            }
        } else if (a == QLatin1String("--folder") && !args.isEmpty()) {
            bool ok = false;
            folder = args.takeFirst().toInt(&ok);
            if (!ok) {
                err(usage);
                return 64;
            }
        } else {
            err(usage);
            return 64;
        }
    }

    QHash<int, QString> passwords;
    if (!passwordOptions.read(&passwords, text == QLatin1String("-")))
        return 1;

    // Reading only: the file is opened read-only and never written.
    dao::Database db;
    try {
        db = dao::DBEngine::OpenDatabase(path, false, true, QStringLiteral(";pwd=") + qjb::databasePassword());
    } catch (const dao::EngineError &e) {
        err(QStringLiteral("cannot open the database: error %1: %2").arg(e.number).arg(e.text));
        return 2;
    }
    FolderPasswords locks(passwords);
    try {
        const QList<int> wrong = locks.wrongGiven(db);
        if (!wrong.isEmpty()) {
            err(locks.why(wrong.first()));
            return 1;
        }
    } catch (const dao::EngineError &e) {
        err(QStringLiteral("error %1: %2").arg(e.number).arg(e.text));
        return 2;
    }
    QSet<int> openSealed; // the right passwords have opened their keys
    for (auto it = passwords.constBegin(); it != passwords.constEnd(); ++it)
        openSealed.insert(it.key());
    // Many queries pay for the copy in memory once; a single one is quicker without it.
    const bool many = text == QLatin1String("-");
    auto run = [&](const QString &query) {
        try {
            QByteArray out;
            const QList<store::SearchHit> found = scan   ? store::searchScan(db, query, namesOnly, folder)
                                                  : many ? store::search(db, query, namesOnly, folder)
                                                         : store::searchOnce(db, query, namesOnly, folder);
            // Sealed folders whose password was given are searched in memory, in the same order.
            QList<store::SearchHit> hits =
                store::mergeHits(db, found, store::searchSealed(db, query, namesOnly, folder, openSealed));
            // Pinyin hits follow, under the same lock rule.
            if (pinyin)
                hits += store::mergeHits(db, store::searchPinyin(db, query, namesOnly, folder),
                                         store::searchPinyinSealed(db, query, namesOnly, folder, openSealed));
            // The locks over all hits are decided from one read of the folders.
            const store::FolderChains chains(db);
            for (const store::SearchHit &hit : hits) {
                if (!locks.closedOver(chains, hit.id, hit.folder))
                    out += QByteArray::number(hit.id) + '\n';
            }
            std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
            return true;
        } catch (const dao::EngineError &e) {
            err(QStringLiteral("error %1: %2").arg(e.number).arg(e.text));
            return false;
        }
    };
    if (!many)
        return run(text) ? 0 : 1;

    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        err(QStringLiteral("cannot read standard input"));
        return 1;
    }
    bool allRan = true;
    for (;;) {
        QByteArray line = in.readLine();
        if (line.isEmpty())
            break; // the end; an empty query still has its line end
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        allRan &= run(QString::fromUtf8(line));
        std::fputs("\n", stdout);
        std::fflush(stdout);
    }
    return allRan ? 0 : 1;
}

} // namespace qjbtool
