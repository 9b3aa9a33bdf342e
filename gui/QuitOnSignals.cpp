/*
 * Turns a signal into an ordinary call on the event loop. Handle writes a byte to one end of a
 * socket pair, and the notifier on the other end wakes the loop, which drains the bytes and calls
 * quit there, where any code may run. The pair is shared by the process, as a signal handler has
 * no object to reach.
 */
#include "gui/QuitOnSignals.h"

#include <QtCore/QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane {

namespace {

int wakeUp[2] = {-1, -1};  // the handler writes to [0], the event loop reads [1]
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

void QuitOnSignals::Handle(int)
{
    const char byte = 1;
    // Only what is safe in a signal handler; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(wakeUp[0], &byte, 1);
}

QuitOnSignals::QuitOnSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent)
    , quit(std::move(quit))
{
    // Without a pair no handler is installed, and the signals keep the effect they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeUp) != 0)
        return;
    ::fcntl(wakeUp[0], F_SETFL, O_NONBLOCK);
    notifier = new QSocketNotifier(wakeUp[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Up to 16 waiting bytes are taken at once, so signals in quick succession lead to one
        // call of quit.
        [[maybe_unused]] const ssize_t read = ::read(wakeUp[1], bytes, sizeof bytes);
        // Named through this, as the constructor's parameter of the same name has been moved from.
        this->quit();
    });
    // The handlers come last, once the pair they write to exists. SA_RESTART lets interrupted
    // system calls resume where the system supports it.
    struct sigaction action = {};
    action.sa_handler = &QuitOnSignals::Handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitOnSignals::~QuitOnSignals()
{
    // The handlers go before the ends are closed, or a late signal could write to a descriptor
    // already reused. The notifier goes before its descriptor for a like reason.
    for (const int signal : kSignals)
        std::signal(signal, SIG_DFL);
    delete notifier;
    for (int& end : wakeUp) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

} // namespace corvane
