#pragma once
// Exports and imports as the window runs them: the format, the file or folder and, for an
// export, the locked folders are asked through the user interface; the result is told there.
// No widgets, so tests drive it with scripted answers.

#include "transfer/export_tree.h"
#include "transfer/file_import.h"

#include <QList>
#include <QString>

#include <functional>

namespace transfer
{

enum class ExportFormat { Json, Markdown, Html, Vcard, Csv };

struct ExportFormatInfo {
    ExportFormat format;
    QString caption; // as offered in the choice
    QString suffix;  // of the file; empty for a folder
    QString filter;  // of the file dialog
};
// In the order they are offered.
const QList<ExportFormatInfo> &exportFormats();

struct WrittenExport {
    bool ok = false;
    QString error;
    long long entries = 0; // entries for JSON, cards or contacts for the others
    int withheld = 0;      // locked folders left out
    QList<UnopenedValue> unopened; // sealed values that did not open and went out blank
};
// The scope in this format at target: a file written under a temporary name and put in place
// whole, or for Markdown a new folder made whole under a temporary name (replacing at most an
// empty folder). Every write is checked and a failure names its cause and leaves nothing
// behind; the target is as it was. Owner-only when the scope may open a locked folder.
WrittenExport exportTo(dao::Database &db, ExportFormat format, const QString &target, const ExportScope &scope);
// The same to an open descriptor such as standard output (not Markdown).
WrittenExport exportToStream(dao::Database &db, ExportFormat format, int fd, const ExportScope &scope);

struct ExportRequest {
    dao::Database *db = nullptr;    // the open database; unset: a connection of its own to
    QString databasePath, password; // this file
    int top = 0;                    // 0: the whole tree
    QString name;                   // of the file or folder suggested
    QString folder;                 // where the dialogs start
    // Asks for a locked folder's password as opening it does; true when it is open. Unset:
    // every locked folder is left out.
    std::function<bool(int folderId)> openFolder;
};
// Asks the format and the file or folder, opens the scope's locked folders one by one (a
// folder is asked only when those over it are open), writes and tells the result, with the
// number of locked folders left out. Cancelling any question writes nothing and says nothing.
WrittenExport exportAsked(const ExportRequest &request);

struct ImportRequest {
    int currentFolder = 0; // the folder the resource list shows
    QString currentName;   // its name, as offered
    QString folder;        // where the dialogs start
};
// Asks the kind of file, the file or folder, and whether it goes into the current folder or
// into a new folder named after the file there; imports it into the open database and tells
// the result. Nothing is asked again on a failure: the message names the wrong line.
FileImportResult importAsked(dao::Database &db, const ImportRequest &request);

// The message told after an import into the folder of this name.
QString importedMessage(const FileImportResult &r, const QString &folderName);

} // namespace transfer
