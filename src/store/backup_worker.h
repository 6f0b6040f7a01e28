#pragma once
// A backup made on a thread of its own, with its own connection to the database, while the
// program goes on: the window stays usable, and hears the outcome once it is in place.

#include "store/backup.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace backup
{

class Worker : public QObject
{
    Q_OBJECT
  public:
    explicit Worker(QObject *parent = nullptr);
    // Waits for a backup under way: the thread never outlives its owner, nor a half copy its run.
    ~Worker() override;

    // Starts backup::make with these arguments; false when one is under way already.
    bool start(const QString &source, const QString &password, const QString &folder, int keep);
    bool running() const { return thread_ != nullptr || waiting_; }
    // Waits for the backup under way, if any, and gives its outcome, which finished() then does
    // not announce.
    std::optional<Result> wait();
    // Runs work (a backup the window must have before it goes on: at close, before a restore)
    // on the worker's thread and returns once it is done, the event loop turning meanwhile with
    // the user's input held back, so that the window repaints; tick runs on this thread every
    // 50 ms. A backup under way is waited for first and announced by finished().
    void runWaiting(const std::function<void()> &work, const std::function<void()> &tick = {});

  signals:
    // On the thread that started it, once the backup is in place or has failed.
    void finished(const backup::Result &result);

  private:
    Result collect();
    QThread *thread_ = nullptr;
    std::shared_ptr<Result> result_;
    bool waiting_ = false; // runWaiting's work under way
};

} // namespace backup
