#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

// The running processes of one program file (Windows: taskkill /f /t /im <image>).
namespace platform {

struct KillReport {
    int found = 0;   // processes of the program other than the caller
    int killed = 0;  // of those, the ones that have ended
};

// Whether process `pid` runs `programFile`: the file now at that path (compared by device and
// inode, so also under another name of the same file), or a file that lay at that path and was
// replaced or removed while the process ran (an upgrade; the kernel then calls it
// "<path> (deleted)"). A program of another file never matches, not even one whose file is
// really named "<path> (deleted)".
bool runsProgram(pid_t pid, const std::string& programFile);

// Ends, by force, every process that runs `programFile`, sparing the calling process. A process
// that leads a process group of its own takes the group with it: the programs it started and
// their children, which would otherwise go on with their work unwatched. Returns once all of
// them have ended, or after `patience`. Throws std::system_error when the process list cannot be
// read.
KillReport killOtherProcessesOf(const std::string& programFile,
                                std::chrono::milliseconds patience = std::chrono::seconds(10));

// Makes the calling process the leader of a new process group, so that the programs it starts
// end with it in killOtherProcessesOf. Left alone when it already leads its group, and when it is
// the foreground job of a terminal, whose Ctrl-C must still reach it.
void leadOwnProcessGroup();

} // namespace platform
