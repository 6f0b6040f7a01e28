#pragma once
// A backup made on a thread of its own, with its own connection to the database, while the
// program goes on: the window stays usable, and hears the outcome once it is in place.

#include "store/backup.h"

#include <QObject>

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
    bool running() const { return thread_ != nullptr; }
    // Waits for the backup under way, if any, and gives its outcome, which finished() then does
    // not announce.
    std::optional<Result> wait();

  signals:
    // On the thread that started it, once the backup is in place or has failed.
    void finished(const backup::Result &result);

  private:
    Result collect();
    QThread *thread_ = nullptr;
    std::shared_ptr<Result> result_;
};

} // namespace backup
