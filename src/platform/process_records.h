#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

// Which programs of a kind this installation started, kept below "<root>/run" so that a later
// run of the service still knows them. A record names a process by its pid and its start time,
// so a pid that the system has since given to another process never matches.
//
// Each record is a root-only folder that also holds the checked copies of the files its
// program reads. The copies live exactly as long as the record: while the program runs, also
// after the service has stopped, and whoever finds the program ended removes both.
namespace platform {

class ProcessRecord {
public:
    // A new record of `kind` ("openvpn", "wg-pilot") that names no process yet; null on failure.
    static std::unique_ptr<ProcessRecord> create(const std::string& kind);
    // Until bind() the record is this object's and goes with it; once bound it stays with its
    // process.
    ~ProcessRecord();
    ProcessRecord(const ProcessRecord&) = delete;
    ProcessRecord& operator=(const ProcessRecord&) = delete;

    const std::string& path() const { return m_path; }
    // Writes a new root-only copy `name` (a plain file name) holding `bytes`; returns its path,
    // or "" on failure.
    std::string write(const std::string& name, const std::string& bytes);
    // Names the started process. Call it before the process can be collected (its pid is then
    // still its own). False when the process cannot be recorded.
    bool bind(pid_t pid);
    bool bound() const { return m_bound; }

private:
    explicit ProcessRecord(std::string path) : m_path(std::move(path)) {}
    std::string m_path;
    bool m_bound = false;
};

// Removes the records (copies and all) of every recorded process that has ended. With
// `alsoUnbound`, also the records that never named a process, left by a service that stopped
// while starting one: only the service's start-up may ask for that, when no start is under way.
// Returns how many records went.
int removeEndedProcessRecords(bool alsoUnbound);

struct EndResult {
    int ended = 0;  // processes that ended
    int failed = 0; // processes that could not be signalled or did not end in time
};
// Ends the recorded processes of `kind` named `programName` (SIGKILL with force, else SIGTERM),
// waits up to `timeoutMs` for them to be gone and removes their records.
EndResult endRecordedProcesses(const std::string& kind, const std::string& programName, bool force, int timeoutMs);

} // namespace platform
