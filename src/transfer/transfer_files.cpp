/*
 * Runs exports and imports for the window. exportAsked asks the format and target through
 * qjb::ui(), opens the locked folders the user can reach, and passes the scope to exportTo.
 * exportTo sends Markdown to toFolder and every other format through writeFormat into an
 * ExportFile. exportToStream takes the same path to a descriptor but refuses Markdown. importAsked
 * first refuses a current folder that is locked, unless its sealed lock is open in the keyring; it
 * then asks the kind, the file and the placement and hands them to importFile. Each path reports
 * its outcome in a message box built from the result.
 */
#include "transfer/transfer_files.h"

#include "platform/ui.h"
#include "transfer/csv_export.h"
#include "transfer/export_file.h"
#include "transfer/json_transfer.h"
#include "crypto/keyring.h"
#include "crypto/seal.h"
#include "transfer/vcard_export.h"
#include "transfer/page_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace transfer
{

using qjb::CRLF;

// Built on the first call and returned by reference. exportAsked builds its captions from this
// list and maps the user's choice back to an entry by its position here.
const QList<ExportFormatInfo> &exportFormats()
{
    static const QList<ExportFormatInfo> formats{
        {ExportFormat::Json, QStringLiteral("JSON（全部内容，可以再输入）"), QStringLiteral(".jsonl"),
         QStringLiteral("JSON (*.jsonl *.json)")},
        {ExportFormat::Markdown, QStringLiteral("Markdown（文件夹，每张卡片一个 .md 文件）"), QString(), QString()},
        {ExportFormat::Html, QStringLiteral("HTML（一个网页）"), QStringLiteral(".html"),
         QStringLiteral("HTML (*.html *.htm)")},
        {ExportFormat::Vcard, QStringLiteral("vCard 4.0（联系人）"), QStringLiteral(".vcf"),
         QStringLiteral("vCard (*.vcf)")},
        {ExportFormat::Csv, QStringLiteral("CSV（表格）"), QStringLiteral(".csv"), QStringLiteral("CSV (*.csv)")},
    };
    return formats;
}

namespace
{

// Opens out, runs the exporter for the format and copies its outcome into one WrittenExport; only
// a successful export is committed. The default branch takes Csv. Markdown never reaches here,
// because exportTo diverts it and exportToStream refuses it.
WrittenExport writeFormat(dao::Database &db, ExportFormat format, ExportFile &out, const ExportScope &scope)
{
    WrittenExport w;
    if (!out.open()) {
        w.error = out.errorString();
        return w;
    }
    // Generic, so it reads any result type that has ok, error, withheld and unopened. The count is
    // passed separately because each result names it differently: entries, cards or contacts.
    auto take = [&w](const auto &r, long long count) {
        w.ok = r.ok;
        w.error = r.error;
        w.entries = count;
        w.withheld = r.withheld;
        w.unopened = r.unopened;
    };
    switch (format) {
    case ExportFormat::Json: {
        const ExportResult r = exportJson(db, out, scope);
        take(r, r.entries);
        break;
    }
    case ExportFormat::Html: {
        const PageResult r = exportHtml(db, out, scope);
        take(r, r.cards);
        break;
    }
    case ExportFormat::Vcard: {
        const VcardResult r = exportVcard(db, out, scope);
        take(r, r.contacts);
        break;
    }
    default: {
        const CsvResult r = exportCsv(db, out, scope);
        take(r, r.cards);
    }
    }
    // A write that failed is the cause, whatever the export made of it.
    if (w.ok && !out.commit()) {
        w.ok = false;
        w.error = out.errorString();
    }
    return w; // uncommitted, it leaves nothing
}

// Builds the Markdown tree under a temporary name and renames it into place only once the export
// has succeeded. Any failure, including a failed rename, removes the partial folder, so target is
// left either whole or as it was.
WrittenExport toFolder(dao::Database &db, const QString &target, const ExportScope &scope)
{
    WrittenExport w;
    const QFileInfo at(target);
    // A folder made empty beforehand is replaced; anything else is the user's.
    if (at.exists() && !(at.isDir() && !at.isSymLink() && QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden |
                                                                               QDir::System | QDir::NoDotAndDotDot))) {
        w.error = QStringLiteral("《%1》已经存在。").arg(QDir::toNativeSeparators(target));
        return w;
    }
    // A sibling of the target, e.g. /home/u/notes gives /home/u/notes.part.
    const QString part = target + QStringLiteral(".part");
    // Left by an earlier run that was cut short; a link there is taken away, never followed.
    if (QFileInfo(part).isSymLink())
        QFile::remove(part);
    else
        QDir(part).removeRecursively();
    // scope.mayOpenLocks() is passed on so that the folder follows the owner-only rule for exports
    // that may open a locked folder.
    if (!makeNewFolder(part, scope.mayOpenLocks(), &w.error))
        return w;
    const PageResult r = exportMarkdown(db, part, scope);
    w.ok = r.ok;
    w.error = r.error;
    w.entries = r.cards;
    w.withheld = r.withheld;
    w.unopened = r.unopened;
    if (w.ok && !renameInto(part, target, &w.error))
        w.ok = false;
    // Also reached when the rename fails, because renameInto's failure set ok to false just above.
    if (!w.ok)
        QDir(part).removeRecursively();
    return w;
}

// Appends " (2)", " (3)" and so on to the original path until nothing exists there. With "notes"
// and "notes (2)" taken, the result is "notes (3)". The path itself is tried first, so a free path
// comes back unchanged.
QString unusedPath(const QString &path)
{
    QString p = path;
    for (int n = 2; QFileInfo::exists(p); ++n)
        p = path + QStringLiteral(" (%1)").arg(n);
    return p;
}

} // namespace

WrittenExport exportTo(dao::Database &db, ExportFormat format, const QString &target, const ExportScope &scope)
{
    if (format == ExportFormat::Markdown)
        return toFolder(db, target, scope);
    ExportFile out(target, scope.mayOpenLocks());
    return writeFormat(db, format, out, scope);
}

// Markdown writes a folder of files, which one descriptor cannot hold, so it is refused before
// anything is opened.
WrittenExport exportToStream(dao::Database &db, ExportFormat format, int fd, const ExportScope &scope)
{
    WrittenExport w;
    if (format == ExportFormat::Markdown) {
        w.error = QStringLiteral("Markdown 输出的是文件夹。");
        return w;
    }
    ExportFile out(fd);
    return writeFormat(db, format, out, scope);
}

WrittenExport exportAsked(const ExportRequest &request)
{
    WrittenExport w;
    const QString title = QStringLiteral("输出");
    QStringList captions;
    for (const ExportFormatInfo &f : exportFormats())
        captions << f.caption;
    const int choice = qjb::ui().chooseItem(title, QStringLiteral("输出的格式："), captions);
    // A negative choice is a cancel. The upper bound guards the index into exportFormats().
    // Cancelling returns the default result, with ok false and no message.
    if (choice < 0 || choice >= captions.size())
        return w;
    const ExportFormatInfo &format = exportFormats()[choice];
    const QString start = request.folder.isEmpty() ? QDir::homePath() : request.folder;
    // Made to end in a slash so that the suggested file name can be appended directly.
    const QString folder = start.endsWith(u'/') ? start : start + u'/';
    const QString name = safeFileName(request.name);
    QString target;
    if (format.format == ExportFormat::Markdown) {
        const QString parent = qjb::ui().existingFolder(QStringLiteral("输出到哪个文件夹里"), folder);
        if (parent.isEmpty())
            return w;
        // Markdown needs a new folder inside the chosen parent. A name already in use there gets a
        // numbered suffix, so toFolder never meets an existing path.
        target = unusedPath(QDir(parent).filePath(name));
    } else {
        target = qjb::ui().saveFileName(title, folder + name + format.suffix, format.filter);
        if (target.isEmpty())
            return w;
    }

    try {
        // Opened only when the request carries no open database, using the request's path and
        // password, and closed after the export.
        dao::Database own;
        if (!request.db)
            own = dao::DBEngine::OpenDatabase(request.databasePath, false, true,
                                              QStringLiteral(";pwd=") + request.password);
        dao::Database &db = request.db ? *request.db : own;
        ExportScope scope;
        scope.top = request.top;
        if (request.openFolder) {
            // Those over the top were opened to reach it; they are not asked again.
            for (const store::LockedFolder &f : store::lockedFoldersOver(db, request.top, false))
                if (request.openFolder(f.id))
                    scope.opened.insert(f.id);
            // A folder inside the top is asked for only when every folder in its over list was
            // opened. A folder with an empty over list is asked at once; one under a declined lock
            // is skipped without asking.
            for (const LockedInside &l : lockedFoldersIn(db, request.top)) {
                bool reachable = true;
                for (int over : l.over)
                    reachable = reachable && scope.opened.contains(over);
                if (reachable && request.openFolder(l.folder.id))
                    scope.opened.insert(l.folder.id);
            }
        }
        w = exportTo(db, format.format, target, scope);
        if (!request.db)
            own.Close();
    } catch (const dao::EngineError &e) {
        w.ok = false;
        w.error = e.text;
    }
    if (!w.ok) {
        qjb::MsgBox(QStringLiteral("没有输出。") + CRLF + CRLF + w.error, qjb::vbExclamation);
        return w;
    }
    // The noun follows what writeFormat took as the count: folders and files for JSON, contacts
    // for vCard, cards for the others.
    const QString what = format.format == ExportFormat::Json    ? QStringLiteral("%1 个文件夹和文件")
                         : format.format == ExportFormat::Vcard ? QStringLiteral("%1 个联系人")
                                                                : QStringLiteral("%1 张卡片");
    QString text = QStringLiteral("输出完成：") + what.arg(w.entries) + QStringLiteral("，存在") + CRLF +
                   QDir::toNativeSeparators(target);
    if (w.withheld)
        text += CRLF + CRLF + QStringLiteral("有 %1 个加锁的文件夹没有输出。").arg(w.withheld);
    // When values did not open, the completion message becomes a warning. The note on withheld
    // folders stays above it.
    if (!w.unopened.isEmpty()) {
        text += CRLF + CRLF + unopenedMessage(w.unopened);
        qjb::MsgBox(text, qjb::vbExclamation);
        return w;
    }
    qjb::MsgBox(text);
    return w;
}

// The skipped summary and the list of items not kept are each added only when non-empty; e.g. two
// items not kept add "2 项未能导入：" followed by their names joined with "、".
QString importedMessage(const FileImportResult &r, const QString &folderName)
{
    QString text = QStringLiteral("输入完成：%1 个文件夹和文件，放在文件夹“%2”里。").arg(r.entries).arg(folderName);
    if (const QString skipped = skippedText(r.skipped); !skipped.isEmpty())
        text += CRLF + CRLF + skipped;
    if (!r.notKept.isEmpty())
        text += CRLF + CRLF + QStringLiteral("%1 项未能导入：").arg(r.notKept.size()) + r.notKept.join(QStringLiteral("、"));
    return text;
}

FileImportResult importAsked(dao::Database &db, const ImportRequest &request)
{
    FileImportResult r;
    const QString title = QStringLiteral("输入");
    // Nothing goes into a closed or old-style locked folder; said before anything is asked.
    if (request.currentFolder != 0) {
        try {
            dao::Recordset f = db.OpenRecordset(QStringLiteral("select 图标, 内容 from 晴笺簿 where ID=?"),
                                                {request.currentFolder});
            // A sealed lock the user opened seals what comes in; an old lock would keep it plain.
            if (f.RecordCount() && f.Fields(QStringLiteral("图标")).Value().toInt() == 1 &&
                !(store::seal::isLockRecord(f.Fields(QStringLiteral("内容")).Value().toString()) &&
                  store::Keyring::instance().has(request.currentFolder))) {
                r.error = QStringLiteral("加锁的文件夹里不能直接输入：请输入到别的文件夹，再移动过来。");
                qjb::MsgBox(r.error, qjb::vbExclamation);
                return r;
            }
        } catch (const dao::EngineError &e) {
            r.error = e.text;
            qjb::MsgBox(QStringLiteral("没有输入任何内容。") + CRLF + CRLF + r.error, qjb::vbExclamation);
            return r;
        }
    }
    // kinds and filters correspond by position. Index 3, the Markdown folder, has no filter
    // because a folder is chosen instead of a file.
    const QStringList kinds{QStringLiteral("JSON（本软件输出的）"), QStringLiteral("vCard 联系人（3.0 或 4.0）"),
                            QStringLiteral("CSV 表格（第一行是标题）"),
                            QStringLiteral("Markdown 文件夹（每个 .md 文件一张卡片）"),
                            QStringLiteral("Markdown 文件（一张卡片）")};
    const QStringList filters{QStringLiteral("JSON (*.jsonl *.json)"), QStringLiteral("vCard (*.vcf)"),
                              QStringLiteral("CSV (*.csv *.tsv)"), QString(), QStringLiteral("Markdown (*.md)")};
    const int kind = qjb::ui().chooseItem(title, QStringLiteral("输入的文件："), kinds);
    if (kind < 0 || kind >= kinds.size())
        return r;
    const QString file = kind == 3 ? qjb::ui().existingFolder(QStringLiteral("输入哪个文件夹"), request.folder)
                                   : qjb::ui().openFileName(title, request.folder, filters[kind]);
    if (file.isEmpty())
        return r;
    const QFileInfo info(file);
    // The suggested new folder's name is a chosen folder's own name, or a file's name without its
    // last suffix; e.g. "contacts.backup.vcf" gives "contacts.backup".
    const QString newName = info.isDir() ? info.fileName() : info.completeBaseName();
    const QString here = request.currentFolder == 0 ? QStringLiteral("最上层") : request.currentName;
    const int where = qjb::ui().chooseItem(
        title, QStringLiteral("放在哪里："),
        {QStringLiteral("当前文件夹“%1”里").arg(here), QStringLiteral("“%1”里新建的文件夹“%2”里").arg(here, newName)});
    // where is 0 or 1 for the two places offered; only 1 asks for a new folder.
    if (where < 0)
        return r;
    ImportTarget target;
    target.folderId = request.currentFolder;
    if (where == 1)
        target.newFolder = newName;
    // The import reports its own errors in r. The message names the folder the entries went into:
    // the new one, or the current one.
    r = importFile(db, file, target);
    if (!r.ok)
        qjb::MsgBox(QStringLiteral("没有输入任何内容。") + CRLF + CRLF + r.error, qjb::vbExclamation);
    else
        qjb::MsgBox(importedMessage(r, where == 1 ? newName : here));
    return r;
}

} // namespace transfer
