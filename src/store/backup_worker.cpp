#include "store/backup_worker.h"

#include <QThread>

namespace backup
{

Worker::Worker(QObject *parent) : QObject(parent) {}

Worker::~Worker()
{
    wait();
}

bool Worker::start(const QString &source, const QString &password, const QString &folder, int keep)
{
    if (thread_)
        return false;
    auto result = std::make_shared<Result>();
    result_ = result;
    thread_ = QThread::create([=] { *result = make(source, password, folder, keep); });
    QThread *started = thread_;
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
    thread_->wait();
    delete thread_;
    thread_ = nullptr;
    Result r = *result_;
    result_.reset();
    return r;
}

std::optional<Result> Worker::wait()
{
    if (!thread_)
        return std::nullopt;
    return collect();
}

} // namespace backup
