#include "platform/process_records.h"

#include "platform/system_paths.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include "platform/linux/pidfd.h"
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

fs::path recordFolder(const std::string& kind)
{
    return fs::path(runtimeDirectory()) / "vaxo-daemon" / "processes" / kind;
}

// Field 22 of /proc/<pid>/stat: the start time in clock ticks since boot. Empty when gone.
std::string startTimeOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return {};
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return {};
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // After the name come state (field 3) ... start time (field 22): 20 fields.
    for (int index = 3; index <= 22 && (fields >> field); ++index) {
        if (index == 22)
            return field;
    }
    return {};
}

std::string programNameOf(pid_t pid)
{
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return error ? std::string() : exe.filename().string();
}

bool parsePid(const std::string& text, pid_t& pid)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    pid = static_cast<pid_t>(std::stol(text));
    return pid > 0;
}

// The record of `pid` still names the same process, running `programName`.
bool matches(const fs::path& record, pid_t pid, const std::string& programName)
{
    std::ifstream in(record);
    std::string recorded;
    if (!std::getline(in, recorded) || recorded.empty())
        return false;
    return startTimeOf(pid) == recorded && programNameOf(pid) == programName;
}

} // namespace

bool recordProcess(const std::string& kind, pid_t pid)
{
    const std::string started = startTimeOf(pid);
    if (started.empty())
        return false;
    const fs::path folder = recordFolder(kind);
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return false;
    ::chmod(folder.parent_path().parent_path().c_str(), 0700);
    const fs::path record = folder / std::to_string(pid);
    UniqueFd file(::open(record.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return false;
    const std::string text = started + "\n";
    return ::write(file.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void forgetProcess(const std::string& kind, pid_t pid)
{
    std::error_code error;
    fs::remove(recordFolder(kind) / std::to_string(pid), error);
}

std::vector<pid_t> recordedProcesses(const std::string& kind, const std::string& programName)
{
    std::vector<pid_t> result;
    std::error_code error;
    for (fs::directory_iterator it(recordFolder(kind), error), end; !error && it != end; it.increment(error)) {
        pid_t pid = 0;
        if (!parsePid(it->path().filename().string(), pid))
            continue;
        if (matches(it->path(), pid, programName)) {
            result.push_back(pid);
        } else {
            // Gone, or the pid now belongs to another program: the record means nothing any more.
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
    return result;
}

EndResult endRecordedProcesses(const std::string& kind, const std::string& programName, bool force, int timeoutMs)
{
    EndResult result;
    std::vector<std::pair<pid_t, UniqueFd>> waiting;
    for (const pid_t pid : recordedProcesses(kind, programName)) {
        // Hold the process by descriptor first and check the record after: the signal then
        // cannot reach a process that took over the pid in between.
        UniqueFd process(linux_pidfd::open(pid));
        if (!process || !matches(recordFolder(kind) / std::to_string(pid), pid, programName))
            continue;
        if (linux_pidfd::sendSignal(process.get(), force ? SIGKILL : SIGTERM) != 0) {
            ++result.failed;
            continue;
        }
        waiting.emplace_back(pid, std::move(process));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (auto& [pid, process] : waiting) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        struct pollfd watch { process.get(), POLLIN, 0 };
        if (::poll(&watch, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0) == 1) {
            ++result.ended;
            forgetProcess(kind, pid);
        } else {
            ++result.failed;
        }
    }
    return result;
}

} // namespace platform
