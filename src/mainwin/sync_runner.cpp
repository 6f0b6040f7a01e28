/*
 * Runs qjbsync::exchange on a worker thread against the database path that DAO数据库 has open. Three
 * timers and a directory watcher all lead to start(). poll_ checks every few seconds for local
 * changes and arms delay_, the watcher arms delay_ when files arrive, and period_ fires every
 * periodMs. start() keeps at most one worker: a request during a run only sets again_. finished()
 * runs on the runner's own thread once the worker ends. It builds the state line, emits exchanged,
 * shows the optional message, and either starts the next exchange or emits idle.
 */
#include "mainwin/sync_runner.h"

#include "engine/dao_database.h"
#include "engine/engine.h"
#include "platform/paths.h"
#include "platform/ui.h"

#include <QDateTime>
#include <QDir>
#include <QThread>

#include <sqlite3.h>

SyncRunner::SyncRunner(QObject *parent) : QObject(parent)
{
    // Cheap enough to ask often: one look at a table that is empty between exchanges.
    poll_.setInterval(3000);
    connect(&poll_, &QTimer::timeout, this, &SyncRunner::poll);
    delay_.setSingleShot(true);
    connect(&delay_, &QTimer::timeout, this, &SyncRunner::start);
    connect(&period_, &QTimer::timeout, this, &SyncRunner::start);
    // Another machine's segment arrived (or its folder did): merge it soon, once the sync
    // program has finished writing.
    auto arrived = [this] {
        watch();
        // watch() runs first, so a device folder created since the last call is watched too. The
        // delay is never pushed back: with 1500 ms left and folderDelayMs 1000 it becomes 1000,
        // and with 400 ms left it stays 400.
        if (!folder_.isEmpty())
            delay_.start(std::min(delay_.isActive() ? delay_.remainingTime() : folderDelayMs, folderDelayMs));
    };
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, arrived);
}

SyncRunner::~SyncRunner()
{
    // An exchange under way is waited for, not interrupted, before its thread object is deleted.
    if (worker_) {
        worker_->wait();
        delete worker_;
    }
}

void SyncRunner::setFolder(const QString &folder)
{
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    folder_ = folder;
    // The old folder's state line and pending delay do not carry over to the new folder.
    state_.clear();
    delay_.stop();
    if (folder_.isEmpty()) {
        poll_.stop();
        period_.stop();
        return;
    }
    poll_.start();
    period_.start(periodMs);
    watch();
    start();
}

void SyncRunner::watch()
{
    if (folder_.isEmpty())
        return;
    // The folder itself until the first exchange makes qjbsync/, then every device's folder.
    QStringList paths{folder_};
    const QDir root(folder_ + QStringLiteral("/qjbsync"));
    if (root.exists()) {
        paths << root.absolutePath();
        for (const QString &d : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            paths << root.absoluteFilePath(d);
    }
    // Only paths not yet watched are added, so repeated calls after each exchange do not register
    // a path twice.
    for (const QString &p : paths)
        if (!watcher_.directories().contains(p))
            watcher_.addPath(p);
}

bool SyncRunner::hasLocalChanges()
{
    if (!DAO数据库::已打开())
        return false;
    // This reads through the window's own connection, not the worker's.
    sqlite3 *db = DAO数据库::db().handle();
    sqlite3_stmt *st = nullptr;
    // Before the first exchange the tables are missing: the prepare fails, nothing to send yet.
    if (sqlite3_prepare_v2(db,
                           "SELECT EXISTS(SELECT 1 FROM qjb_sync_dirty) OR EXISTS(SELECT 1 FROM qjb_sync_dirtykv)",
                           -1, &st, nullptr) != SQLITE_OK) {
        // sqlite3_finalize on a null statement does nothing, so this is fine even when the prepare
        // gave no statement.
        sqlite3_finalize(st);
        return false;
    }
    const bool changed = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
    sqlite3_finalize(st);
    return changed;
}

void SyncRunner::poll()
{
    emit polled();
    // The delay is armed only when nothing is running or pending. A stream of edits therefore does
    // not keep postponing it, and the exchange starts changeDelayMs after the first poll that sees
    // changes.
    if (!folder_.isEmpty() && !running() && !delay_.isActive() && hasLocalChanges())
        delay_.start(changeDelayMs);
}

void SyncRunner::syncNow(bool tell)
{
    if (folder_.isEmpty())
        return;
    // The OR makes one request to tell survive later quiet requests until finished() clears it.
    tell_ = tell_ || tell;
    start();
}

void SyncRunner::start()
{
    // A pending delay is dropped, so its timeout cannot start a second exchange.
    delay_.stop();
    if (folder_.isEmpty() || !DAO数据库::已打开())
        return;
    if (running()) {
        again_ = true;
        return;
    }
    // When mayRun refuses, the attempt is retried after changeDelayMs rather than dropped.
    if (mayRun && !mayRun()) {
        delay_.start(changeDelayMs); // later, once the other work has ended
        return;
    }
    report_ = std::make_shared<qjbsync::Report>();
    const QString path = DAO数据库::当前路径();
    qjbsync::Options options;
    options.password = qjb::databasePassword();
    // The lambda holds its own copy of the shared report, so the worker writes into the same
    // Report that finished() reads.
    worker_ = QThread::create([path, folder = folder_, options, report = report_] {
        qjbsync::exchange(path, folder, report.get(), options);
    });
    // The queued connection makes finished() run in the runner's event loop instead of on the
    // ending thread.
    connect(worker_, &QThread::finished, this, &SyncRunner::finished, Qt::QueuedConnection);
    worker_->start(QThread::LowPriority);
}

void SyncRunner::finishNow()
{
    delay_.stop();
    if (!worker_)
        return;
    // again_ is cleared so the finished() call below does not start a new exchange while the file
    // is about to be replaced.
    again_ = false;
    worker_->wait();
    finished();
}

void SyncRunner::finished()
{
    if (!worker_)
        return; // finishNow() took it already

    // QThread::finished is emitted before the thread has fully ended, so waiting here comes before
    // the delete.
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    const qjbsync::Report r = *report_;
    const QString when = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"));
    // On success the line reads like "上次同步：14:05，发出 3 项，收到 1 项，冲突 0 项". Otherwise it gives the
    // time and the error text.
    state_ = r.error.isEmpty() ? QStringLiteral("上次同步：") + when + QStringLiteral("，发出 %1 项，收到 %2 项，冲突 %3 项").arg(r.sent).arg(r.received).arg(r.conflicts)
                               : QStringLiteral("同步失败（") + when + QStringLiteral("）：") + r.error;
    const bool tell = std::exchange(tell_, false);
    watch();
    emit exchanged(r);
    if (tell)
        qjb::MsgBox(state_, r.error.isEmpty() ? qjb::vbInformation : qjb::vbExclamation);
    // A request made during the run starts a fresh exchange now. In that case running() is true
    // again, so idle is not emitted.
    if (std::exchange(again_, false))
        start();
    if (!running())
        emit idle();
}
