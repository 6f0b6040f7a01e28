#pragma once
// A desktop session ends its programs with SIGTERM (SIGHUP when the terminal goes, SIGINT from
// Ctrl+C). Those requests reach the window as an ordinary close, so that the open card is saved,
// deleted rows are cleared and the folder lock is given back instead of being cut off.

#include <QObject>

class QSocketNotifier;

namespace qjb
{

class QuitSignals : public QObject
{
    Q_OBJECT
  public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;
    // Whether the handlers are in place (they are not on platforms without POSIX signals).
    bool installed() const { return notifier_ != nullptr; }

  signals:
    void requested(int signal);

  private:
    void readSignal();
    QSocketNotifier *notifier_ = nullptr;
};

} // namespace qjb
