#pragma once
// Runs the exchanges with the sync folder for the window: on a thread of its own with its own
// connection, one at a time, after the user's changes (within seconds), when another machine's
// files arrive in the folder, and every minute. The window is told when cards came in.

#include "sync/sync.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QThread;

class SyncRunner : public QObject
{
    Q_OBJECT
  public:
    explicit SyncRunner(QObject *parent = nullptr);
    ~SyncRunner() override;

    // Empty turns sync off; a folder starts watching it and exchanges at once.
    void setFolder(const QString &folder);
    const QString &folder() const { return folder_; }
    // An exchange now; with tell, its outcome (or why it could not run) is shown in a message.
    void syncNow(bool tell);
    bool running() const { return worker_ != nullptr; }
    // Waits for an exchange under way to end (a restore is about to replace the file).
    void finishNow();
    // Whether this database holds changes not yet written to the folder.
    static bool hasLocalChanges();
    // How the last exchange went, for the settings page.
    QString stateLine() const { return state_; }

    // Whether an exchange may start now (no restore, compaction or other long work); the
    // runner tries again later when not.
    std::function<bool()> mayRun;

    // Timings; tests shorten them.
    int changeDelayMs = 2000;
    int folderDelayMs = 1000;
    int periodMs = 60000;

  signals:
    // An exchange ended; cards may have come in (report.received).
    void exchanged(const qjbsync::Report &report);
    // No exchange is running or waiting.
    void idle();
    // Every few seconds while a folder is set: the window shows what came in once it can.
    void polled();

  private:
    void poll();
    void start();
    void watch();
    void finished();

    QString folder_;
    QString state_;
    QFileSystemWatcher watcher_;
    QTimer poll_, delay_, period_;
    QThread *worker_ = nullptr;
    std::shared_ptr<qjbsync::Report> report_;
    bool again_ = false; // asked for while one ran
    bool tell_ = false;
};
