#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

// What /proc/<pid>/stat says of a process.
namespace platform::linux_proc {

struct ProcessStat {
    char state = '?';            // field 3: R, S, D, ..., Z (ended, not collected), X
    unsigned long flags = 0;     // field 9: the kernel's PF_* flags
    std::uint64_t startTime = 0; // field 22: clock ticks since boot; with the pid, names the process for good
};

// Nothing when no process has that pid.
std::optional<ProcessStat> readStat(pid_t pid);

// Whether the process has ended or is ending: a zombie, or one whose exit has begun. A process
// on its way out closes its descriptors before it turns into a zombie.
bool hasEnded(const ProcessStat& stat);

} // namespace platform::linux_proc
