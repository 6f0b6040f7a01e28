#pragma once
// What a click on a field value does, decided by its field type's software: a web page, an
// e-mail address, a file or program, a telephone number, a QQ chat, or a program of the
// user's choosing that receives the value. The desktop and the processes are reached through
// ValueOpener, so that tests can stand in for them.

#include "content/card_model.h"

#include <QStringList>
#include <QUrl>
#include <QVector>

namespace content
{

struct RunningProcess {
    qint64 pid = 0;
    QString exeName;
};

class ValueOpener
{
  public:
    virtual ~ValueOpener() = default;
    // The desktop's handler for web addresses, files, mailto: and tel:.
    virtual bool openUrl(const QUrl &url) = 0;
    // Starts a program without a shell and without waiting for it.
    virtual bool startProgram(const QString &program, const QStringList &arguments) = 0;
    virtual QVector<RunningProcess> processes() = 0;
    virtual QString processFileName(qint64 pid) = 0;
};

// The address a web value opens: a scheme it has is kept, else "//" or "/" at the start are
// dropped and "http://" put in front; the scheme and the host are lower-cased, the rest kept.
QString webAddress(const QString &value);

// A software text that names a program: an absolute path ("/..." or a drive as in "C:\..."),
// between quotes when it holds blanks, with or without arguments after it.
bool isProgramSoftware(const QString &software);

// The file a 文件 value names: a relative path is taken inside the data folder.
QString fileValuePath(const QString &value, const QString &dataDir);

// Acts on a hit area's value by its software. A handler that cannot open the value is
// reported to the user once.
void 处理打开(const HitArea &area, ValueOpener &opener);

// Opens a QQ chat with the running client; tells the user when none runs.
void 打开QQ会话(const QString &uin, ValueOpener &opener);

// "璇舸_晴笺簿" and the version, as the chat link names the program.
QString programTitleWithVersion();

} // namespace content
