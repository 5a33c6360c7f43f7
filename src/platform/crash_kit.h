#pragma once

#include "platform/unique_fd.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The crash-report kit (Windows: a crash-reporting library with a separate handler program that
// takes a dump of the crashed program and uploads it). Here the crashing program writes its own
// report from a signal handler into the kit's database folder, and the handler program, started
// with the kit, uploads the pending reports once the program has gone (crashed or ended) and
// removes each one only after the collector acknowledged it.
//
// Database folder: "new" holds a report while it is written, "pending" the finished reports.
// A report is text: a header of "name: value" lines (release, environment, user, signal, code,
// then "address" for a fault or "sender" for a signal a process sent, pid, thread, time), then "frames:" with one return address per line (innermost
// first), then "modules:" with the program's memory map at the moment of the crash, which
// turns the addresses into module offsets wherever the report is read.
namespace platform::crashkit {

struct Options {
    std::string release;
    std::string environment;
    // The collector's project address, "https://<32 hex digits of the project key>@<host>[:<port>]/<project
    // number>". It reaches the handler program through a pipe, never its command line, and no
    // log or report holds it.
    std::string uploadAddress;
    // Absolute; created (owner only) when missing.
    std::string databasePath;
    // Absolute path of the handler program.
    std::string handlerPath;
    // Progress lines on standard error, from the kit and from the handler program.
    bool debug = false;
};

// Starts the handler program and installs the crash handlers for SIGSEGV, SIGBUS, SIGILL,
// SIGFPE and SIGABRT. False, with nothing started and nothing installed, when an option is
// unusable, the database folder cannot be made, the handler program cannot be started, or the
// kit runs already.
bool start(const Options& options);

// The user id written into every later report (at most 64 bytes are kept).
void setUser(std::string_view id);

// Puts the previous signal actions back and lets the handler program go: it uploads what is
// pending and ends. Nothing happens when the kit does not run.
void shutdown();

bool isStarted();

// Parts of an upload address.
struct UploadAddress {
    std::string key;     // 32 lower-case hexadecimal digits
    std::string host;    // a host name, an IPv4 address or an IPv6 address in brackets
    int port = 443;
    std::string project; // decimal digits
};
// The address in the form described at Options::uploadAddress, or nothing.
std::optional<UploadAddress> parseUploadAddress(std::string_view text);

// --- The handler program's side ---

// "<database>/pending".
std::string pendingFolder(const std::string& databasePath);
// The finished reports waiting for upload, oldest first.
std::vector<std::string> pendingReports(const std::string& databasePath);

// One pending report, locked against every other handler program until this object goes.
class ClaimedReport {
public:
    const std::string& path() const { return m_path; }
    const std::string& content() const { return m_content; }
    // Deletes the report (after the collector acknowledged it). True when it is gone.
    bool remove();

private:
    friend std::optional<ClaimedReport> claimReport(const std::string&);
    ClaimedReport(UniqueFd fd, std::string path, std::string content);

    UniqueFd m_fd;
    std::string m_path;
    std::string m_content;
};

// Opens, locks and reads a pending report. Nothing when another handler program holds it, when
// it is gone, or when it is not a regular file of at most 16 MiB.
std::optional<ClaimedReport> claimReport(const std::string& path);

} // namespace platform::crashkit
