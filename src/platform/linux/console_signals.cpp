/*
 * Turns console and termination signals into calls of a handler on an ordinary thread, where the
 * limits on signal handlers do not apply. The signals are blocked and read from a signalfd, which
 * the trap's thread polls together with an eventfd that the destructor writes to. Threads inherit
 * the mask of their creator, so blockConsoleSignals() belongs before the first thread starts; a
 * thread left unblocked could take the signal itself.
 */
#include "platform/console_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace platform {

namespace {

sigset_t consoleSignalSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

ConsoleSignal fromSignalNumber(std::uint32_t number)
{
    switch (number) {
    case SIGINT:
        return ConsoleSignal::CtrlC;
    case SIGQUIT:
        return ConsoleSignal::CtrlBreak;
    default:
        // SIGTERM and SIGHUP both end up here.
        return ConsoleSignal::CloseWindow;
    }
}

} // namespace

const char* consoleSignalName(ConsoleSignal signal)
{
    switch (signal) {
    case ConsoleSignal::CtrlC:
        return "CtrlC";
    case ConsoleSignal::CtrlBreak:
        return "CtrlBreak";
    case ConsoleSignal::CloseWindow:
        return "CloseWindow";
    }
    return "CloseWindow";
}

void blockConsoleSignals()
{
    const sigset_t set = consoleSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ConsoleSignalTrap::ConsoleSignalTrap(std::function<void(ConsoleSignal)> handler)
    : m_handler(std::move(handler))
{
    // A signalfd only sees signals that no thread takes otherwise; block them here as well in
    // case the program forgot to do so at start.
    blockConsoleSignals();
    const sigset_t set = consoleSignalSet();
    m_signals.reset(::signalfd(-1, &set, SFD_CLOEXEC));
    if (!m_signals)
        throw std::system_error(errno, std::generic_category(), "signalfd");
    m_stop.reset(::eventfd(0, EFD_CLOEXEC));
    if (!m_stop)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    // Started last, because run() uses both descriptors at once.
    m_thread = std::thread([this] { run(); });
}

ConsoleSignalTrap::~ConsoleSignalTrap()
{
    const std::uint64_t one = 1;
    while (::write(m_stop.get(), &one, sizeof(one)) < 0 && errno == EINTR) {
    }
    if (m_thread.joinable())
        m_thread.join();
}

void ConsoleSignalTrap::run()
{
    pollfd fds[2] = {{m_signals.get(), POLLIN, 0}, {m_stop.get(), POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the signals, so a signal that arrives together with the stop request is
        // not handed on.
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info;
            if (::read(m_signals.get(), &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info)))
                m_handler(fromSignalNumber(info.ssi_signo));
        }
    }
}

} // namespace platform
