#pragma once
// The update check at start-up: installs a verified new copy of the updater, offers a newer
// version recorded by the updater, and hands over to the updater or starts it in its checking
// mode. Process starts go through an interface so that tests can record them.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qjb::online {

inline const QString kUpdaterFile = QStringLiteral("璇舸软件_在线自动更新.exe");
inline const QString kUpdaterCopyFile = QStringLiteral("更新_璇舸_软件升级.exe");
inline const QString kUpdaterCopySignature = QStringLiteral("更新_璇舸_软件升级.exe.sig");
inline const QString kUpdateIni = QStringLiteral("更新数据.ini");
inline const QString kCheckWord = QStringLiteral("检测");

class ProcessStarter
{
  public:
    virtual ~ProcessStarter() = default;
    // Starts a program with its argument list and does not wait; false when it could not start.
    virtual bool start(const QString &program, const QStringList &arguments, const QString &workingFolder,
                       bool minimized) = 0;
};

class SystemProcessStarter : public ProcessStarter
{
  public:
    bool start(const QString &program, const QStringList &arguments, const QString &workingFolder,
               bool minimized) override;
};

struct UpdateCheckContext {
    QString programDir;      // the updater and its new copy; ends with "/"
    QString dataDir;         // 更新数据.ini; ends with "/"
    QString currentVersion;  // "5.0.387"
    QByteArray publicKey;    // the key updater copies are verified against
    ProcessStarter *starter = nullptr;
};

// For a program living in programDir: the data folder, its version, the built-in key, the
// system's process start.
UpdateCheckContext updateContextFor(const QString &programDir);
UpdateCheckContext defaultUpdateContext();

// -1 when the updater has been started to update (the caller ends at once), 0 otherwise.
int 更新检测(int 软件号, qint64 窗口句柄, bool flag, const UpdateCheckContext &context);

// Replaces the updater by a downloaded copy when the copy's detached signature verifies; a copy
// that does not verify stays where it is, unused. True when a copy was installed.
bool installUpdaterCopy(const QString &programDir, const QByteArray &publicKey);

// The single argument of each mode: "34,5.0.387,handle,1" and "检测,34,5.0.387,handle,1".
QString updateArgument(int 软件号, const QString &version, qint64 窗口句柄, bool flag);
QString checkArgument(int 软件号, const QString &version, qint64 窗口句柄, bool flag);

QString updateQuestionText(const QString &productName);
QString updaterNotFoundText();
QString updaterMissingText();
QString updaterNotStartedText();

} // namespace qjb::online
