/*
 * Runs backup::make on a thread of its own and hands its Result back on the owner's thread. start
 * makes the thread, which writes into a Result shared with this object. The thread's finished
 * signal is queued back here, where collect joins the thread, deletes it and copies the result
 * out, unless wait or runWaiting collected it first. runWaiting runs blocking work on a second
 * thread while a local event loop keeps turning.
 */
#include "store/backup_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace backup
{

Worker::Worker(QObject *parent) : QObject(parent) {}

Worker::~Worker()
{
    wait();
}

// The Result is shared so that the lambda, which captures the pointer by value, writes into
// storage that collect can still read after the thread has ended.
bool Worker::start(const QString &source, const QString &password, const QString &folder, int keep)
{
    if (running())
        return false;
    auto result = std::make_shared<Result>();
    result_ = result;
    thread_ = QThread::create([=] { *result = make(source, password, folder, keep); });
    QThread *started = thread_;
    // The connection is queued, so the handler runs on this object's thread only after the backup
    // thread has ended. Comparing thread_ with the captured pointer tells it apart from a later
    // run.
    connect(
        thread_, &QThread::finished, this,
        [this, started] {
            // wait() may have taken it already, or a later backup be under way.
            if (thread_ != started)
                return;
            emit finished(collect());
        },
        Qt::QueuedConnection);
    thread_->start(QThread::LowPriority);
    return true;
}

Result Worker::collect()
{
    // Joins the thread before deleting it. Clearing thread_ is what makes running() report idle
    // again.
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    Result r = *result_;
    result_.reset();
    return r;
}

void Worker::runWaiting(const std::function<void()> &work, const std::function<void()> &tick)
{
    // A backup that is under way is collected and announced before the blocking work begins, so
    // the two never overlap.
    if (thread_)
        emit finished(collect());
    if (!QCoreApplication::instance()) {
        work(); // no event loop to keep turning
        return;
    }
    QThread *t = QThread::create(work);
    QEventLoop loop;
    connect(t, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer ticker;
    if (tick) {
        connect(&ticker, &QTimer::timeout, &loop, tick);
        ticker.start(50);
    }
    // Counts as under way: start() refuses meanwhile.
    waiting_ = true;
    t->start();
    // The loop repaints and runs timers but holds back the user's input, and quits once the work
    // thread's finished signal is queued back.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    t->wait();
    delete t;
    waiting_ = false;
}

std::optional<Result> Worker::wait()
{
    if (!thread_)
        return std::nullopt;
    return collect();
}

} // namespace backup
