#pragma once
// Where an export writes, so that a full disk or a kill never leaves a cut-short file under the
// name the user chose, and never a success said for it.

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace transfer
{

// A file written under a temporary name beside its target and renamed over it by commit(). Every
// write is checked; the first failure is kept (errorString()) and every later write refused.
// Without a successful commit the temporary file is removed and the target stays as it was.
// ownerOnly: readable by the owner alone from its first byte (it holds an opened locked folder);
// else the target's own mode when it exists, or the usual one.
class ExportFile : public QIODevice
{
  public:
    ExportFile(const QString &target, bool ownerOnly);
    // An open descriptor such as standard output, written in place and left open.
    explicit ExportFile(int fd);
    ~ExportFile() override;

    bool open(OpenMode mode = WriteOnly) override;
    // Flushes, syncs and renames into place; false, with the cause in errorString(), when any
    // step or any earlier write failed.
    bool commit();
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override;

  private:
    bool drain();
    bool fail(const QString &what, int error);
    void discard();

    QString target_, temp_;
    int fd_ = -1;
    bool ownFile_ = true, ownerOnly_ = false, failed_ = false;
    int keepMode_ = -1; // the replaced target's mode
    QByteArray pending_;
};

// A new file (never one that exists, never through a link) holding bytes, the write and the
// close checked. Not synced: see syncTree.
bool writeNewFile(const QString &path, const QByteArray &bytes, bool ownerOnly, QString *why);
// A new folder, never through a link.
bool makeNewFolder(const QString &path, bool ownerOnly, QString *why);
// Everything written under folder on disk, before it is renamed into place.
bool syncTree(const QString &folder, QString *why);
// Renames from over to: to must not exist, or be an empty folder when from is a folder.
bool renameInto(const QString &from, const QString &to, QString *why);

} // namespace transfer
