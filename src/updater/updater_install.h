#pragma once
// Replacing the program folder as a whole. Everything an update writes lives in a private
// folder made for it beside the program folder under a fresh name; the new program folder is
// built there and exchanged with the old one in one step, so that a failure at any step leaves
// the old program as it was. Nothing outside that private folder is written or removed, and no
// link is followed there.

#include <QString>
#include <QStringList>

namespace qjb::updater {

// Names in the program folder that belong to the user or are written by the program and the
// updater themselves (the database and its side files, containers, INI files, the backup folder,
// a downloaded updater copy, the data folder's lock file, the list of installed files). A package
// never brings them: the user's own always win.
bool isUserFile(const QString &name);

// The private folder of one update: made beside the program folder with a unique name only this
// process can have taken (mode 700), removed with all it holds when the object goes.
class Workspace
{
  public:
    explicit Workspace(const QString &programFolder);
    ~Workspace();
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;
    bool isValid() const { return !path_.isEmpty(); }
    QString path() const { return path_; }
    QString filePath(const QString &name) const { return path_ + u'/' + name; }
    // Removes it now, with all it holds.
    void remove();

  private:
    QString path_;
};

// Unpacks a verified package (a tar archive, compressed or not, holding the program folder's
// content at its top level) into newFolder, which must not exist yet; false with a reason.
bool unpackPackage(const QString &package, const QString &newFolder, QString *why);

// Removes from the unpacked package every top-level entry named as one of the user's files;
// returns the names removed.
QStringList dropUserFiles(const QString &newFolder);

// What carrying the old folder over left out of the package.
struct LeftOut {
    QStringList usersOwn;   // paths where the user's own file stays instead of the package's
    QStringList unlistable; // package entries whose names the list of installed files cannot hold
};

// Brings the old program folder's files into newFolder, which holds the unpacked package, and
// writes newFolder's list of installed files (install_list.h). Where both hold something at one
// path, the package's goes in only when the old folder's list names the old file as installed
// by a package; folders both hold are merged. Everything the package lacks goes along, the
// user's data and settings with it, folders keeping their modes and links copied as links.
bool carryOver(const QString &oldFolder, const QString &newFolder, LeftOut *leftOut, QString *why);

// Puts newFolder in programFolder's place with programFolder's mode and owner. The old content
// ends up in newFolder (or asideFolder, on file systems that cannot exchange two folders), both
// inside the workspace. On failure the program folder is as it was.
// Exchange is tried first; Renames is what remains where a file system cannot exchange.
enum class SwapMethod { Exchange, Renames };
bool swapFolders(const QString &programFolder, const QString &newFolder, const QString &asideFolder, QString *why,
                 SwapMethod method = SwapMethod::Exchange);

// Removes a tree the updater made: links and files are unlinked, never followed, and folders
// the updater itself left read-only are made writable first. True when nothing is left.
bool removeOwnTree(const QString &path);

} // namespace qjb::updater
