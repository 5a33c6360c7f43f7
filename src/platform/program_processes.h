#pragma once

#include <string>

// The running processes of one program file (Windows: taskkill /im <image>).
namespace platform {

struct KillReport {
    int found = 0;   // processes of the program other than the caller
    int killed = 0;  // of those, the ones that took the kill signal
};

// Ends, by force, every process whose executable is exactly `programFile` (its /proc/<pid>/exe),
// sparing the calling process. Throws std::system_error when the process list cannot be read.
KillReport killOtherProcessesOf(const std::string& programFile);

} // namespace platform
