#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Which programs of a kind this installation started, kept below "<root>/run" so that a later
// run of the service still knows them. A record names a process by its pid and its start time,
// so a pid that the system has since given to another process never matches.
namespace platform {

// Records a running process of `kind` ("openvpn"); false when it cannot be recorded.
bool recordProcess(const std::string& kind, pid_t pid);
// Removes the record of that process.
void forgetProcess(const std::string& kind, pid_t pid);
// The recorded processes of `kind` that still run, whose program file is named `programName`;
// records of processes gone are removed on the way.
std::vector<pid_t> recordedProcesses(const std::string& kind, const std::string& programName);

struct EndResult {
    int ended = 0;  // processes that ended
    int failed = 0; // processes that could not be signalled or did not end in time
};
// Ends the recorded processes of `kind` named `programName` (SIGKILL with force, else SIGTERM)
// and waits up to `timeoutMs` for them to be gone.
EndResult endRecordedProcesses(const std::string& kind, const std::string& programName, bool force, int timeoutMs);

} // namespace platform
