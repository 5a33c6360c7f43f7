#include "platform/session_end.h"

#include "platform/unique_fd.h"

#include <QDebug>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

// A handler that only writes the signal's number into a pipe, read on the event loop, rather than
// a signal blocked in every thread and read from a signalfd: the toolkit starts threads of its own
// before we could block anything in them, and the programs the desktop program starts would
// inherit a blocked mask across exec and ignore their own SIGTERM.
namespace platform {

namespace {

constexpr std::array<int, 2> kSignals{SIGTERM, SIGHUP};

// The write end of the listening object's pipe: all a signal handler can reach.
std::atomic<int> g_sessionEndPipe{-1};

void onSessionEndSignal(int number)
{
    const int savedErrno = errno;
    const int fd = g_sessionEndPipe.load();
    if (fd >= 0) {
        // A full pipe loses the byte; what it holds already ends the session all the same.
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

QString signalName(int number)
{
    return number == SIGHUP ? QStringLiteral("SIGHUP") : QStringLiteral("SIGTERM");
}

} // namespace

class SessionEnd::Private {
public:
    UniqueFd readEnd;
    UniqueFd writeEnd;
    std::unique_ptr<QSocketNotifier> notifier;
    std::array<struct sigaction, kSignals.size()> previous {};
    std::array<bool, kSignals.size()> caught {};

    void release()
    {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            if (caught[i])
                ::sigaction(kSignals[i], &previous[i], nullptr);
            caught[i] = false;
        }
        int own = writeEnd.get();
        if (own >= 0)
            g_sessionEndPipe.compare_exchange_strong(own, -1);
        notifier.reset();
        readEnd.reset();
        writeEnd.reset();
    }
};

SessionEnd::SessionEnd(QObject* parent) : QObject(parent), d(std::make_unique<Private>()) {}

SessionEnd::~SessionEnd()
{
    d->release();
}

bool SessionEnd::start()
{
    if (d->notifier)
        return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning().noquote() << "SessionEnd: No pipe for the session's end:" << std::strerror(errno);
        return false;
    }
    d->readEnd.reset(fds[0]);
    d->writeEnd.reset(fds[1]);
    int none = -1;
    if (!g_sessionEndPipe.compare_exchange_strong(none, d->writeEnd.get())) {
        qWarning().noquote() << "SessionEnd: Another object of the program listens for the session's end";
        d->release();
        return false;
    }
    d->notifier = std::make_unique<QSocketNotifier>(d->readEnd.get(), QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, &SessionEnd::onReadable);

    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = onSessionEndSignal;
        sigemptyset(&action.sa_mask);
        // Other threads' system calls go on instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        if (::sigaction(kSignals[i], nullptr, &d->previous[i]) != 0
            || (d->previous[i].sa_handler != SIG_IGN && ::sigaction(kSignals[i], &action, nullptr) != 0)) {
            qWarning().noquote() << "SessionEnd: Cannot catch" << signalName(kSignals[i]) << std::strerror(errno);
            d->release();
            return false;
        }
        // A signal the program was started to ignore (nohup) stays ignored.
        d->caught[i] = d->previous[i].sa_handler != SIG_IGN;
    }
    return true;
}

void SessionEnd::onReadable()
{
    unsigned char numbers[16];
    for (;;) {
        const ssize_t count = ::read(d->readEnd.get(), numbers, sizeof numbers);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i)
            emit ending(signalName(numbers[i]));
    }
}

} // namespace platform
