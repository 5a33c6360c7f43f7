#pragma once

#include <functional>
#include <thread>

#include "platform/unique_fd.h"

// Console stop signals (Windows: Ctrl-C, Ctrl-Break and the close message to a console program).
// Linux delivers them as SIGINT, SIGQUIT and SIGTERM/SIGHUP.
namespace platform {

enum class ConsoleSignal { CtrlC, CtrlBreak, CloseWindow };

// "CtrlC", "CtrlBreak" or "CloseWindow".
const char* consoleSignalName(ConsoleSignal signal);

// Blocks the console signals in the calling thread. Call it in main before any thread starts:
// threads inherit the mask, so the signals wait for a trap instead of killing the process, and
// only a trap's own thread ever takes them. Programs started later get a clean mask again.
void blockConsoleSignals();

// While it lives, a thread of its own takes each console signal and hands it to `handler`.
// Throws std::system_error when the trap cannot be installed.
class ConsoleSignalTrap {
public:
    explicit ConsoleSignalTrap(std::function<void(ConsoleSignal)> handler);
    ~ConsoleSignalTrap();

    ConsoleSignalTrap(const ConsoleSignalTrap&) = delete;
    ConsoleSignalTrap& operator=(const ConsoleSignalTrap&) = delete;

private:
    void run();

    std::function<void(ConsoleSignal)> m_handler;
    UniqueFd m_signals;
    UniqueFd m_stop;
    std::thread m_thread;
};

} // namespace platform
