/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal. The handler writes the signal number as one
 * byte into one end of a socket pair; a notifier on the other end reads it in the event loop and
 * emits requested. Only one instance installs the handlers, because the shared descriptors are
 * checked first, and its destructor restores the default actions and closes both ends.
 */
#include "app/quit_signals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace qjb
{

#ifdef Q_OS_UNIX
namespace
{

int pipeFds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Only async-signal-safe calls here: the number goes through the socket to the event loop.
extern "C" void onQuitSignal(int sig)
{
    const unsigned char b = static_cast<unsigned char>(sig);
    // That end is non-blocking, so a full buffer drops the byte instead of stalling inside the
    // handler.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[0], &b, 1);
}

} // namespace
#endif

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_UNIX
    if (pipeFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeFds) != 0)
        return;
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
    struct sigaction sa = {};
    sa.sa_handler = onQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
#endif
}

QuitSignals::~QuitSignals()
{
#ifdef Q_OS_UNIX
    if (!notifier_)
        return;
    struct sigaction sa = {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
    delete notifier_;
    notifier_ = nullptr;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
#endif
}

void QuitSignals::readSignal()
{
#ifdef Q_OS_UNIX
    unsigned char b = 0;
    if (::read(pipeFds[1], &b, 1) == 1)
        emit requested(b);
#endif
}

} // namespace qjb
