#include "platform/process_records.h"

#include "platform/system_paths.h"
#include "platform/unique_fd.h"
#include "platform/linux/pidfd.h"
#include "platform/linux/proc_stat.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

// Inside a record folder: the process it names (absent until the process has started), and the
// folder of copies (apart, so that no copy's name can clash with the record's own file).
constexpr const char* kProcessFile = "process";
constexpr const char* kCopiesFolder = "copies";

fs::path recordsRoot()
{
    return fs::path(runtimeDirectory()) / "vaxo-daemon" / "processes";
}

bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Makes `path` a real directory of this (root) user with exactly `mode`, never a symlink.
bool makeOwnFolder(const fs::path& path, mode_t mode)
{
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return false;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return false;
    if (info.st_uid != ::geteuid() && ::fchown(fd.get(), ::geteuid(), ::getegid()) != 0)
        return false;
    return ::fchmod(fd.get(), mode) == 0;
}

// The start time of /proc/<pid>/stat, as its text. Empty when the process is gone, and, unless
// `evenEnded`, when it has ended and only waits to be collected (a zombie: an orphan may wait
// long for that where the first process does not collect).
std::string startTimeOf(pid_t pid, bool evenEnded = false)
{
    const auto stat = linux_proc::readStat(pid);
    if (!stat || (!evenEnded && (stat->state == 'Z' || stat->state == 'X')))
        return {};
    return std::to_string(stat->startTime);
}

std::string programNameOf(pid_t pid)
{
    std::error_code error;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
    return error ? std::string() : exe.filename().string();
}

enum class RecordState { Unbound, Running, Ended };

// What the record folder `record` says about its process; `pid` is set when it names one.
RecordState stateOf(const fs::path& record, pid_t& pid)
{
    pid = -1;
    UniqueFd file(::open((record / kProcessFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        if (errno != ENOENT)
            return RecordState::Ended; // not a record folder at all: nothing runs from it
        // A folder without its process file is a start under way, unless it is no folder.
        struct stat info {};
        return ::lstat(record.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? RecordState::Unbound
                                                                              : RecordState::Ended;
    }
    char buffer[64];
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return RecordState::Ended;
    std::istringstream text(std::string(buffer, static_cast<std::size_t>(n)));
    long number = 0;
    std::string started;
    if (!(text >> number >> started) || number <= 0 || number > 0x7fffffff)
        return RecordState::Ended;
    pid = static_cast<pid_t>(number);
    return startTimeOf(pid) == started ? RecordState::Running : RecordState::Ended;
}

void removeRecord(const fs::path& record)
{
    std::error_code ignored;
    fs::remove_all(record, ignored);
}

// The record folders of `kind`, or of every kind when `kind` is empty.
std::vector<fs::path> recordFolders(const std::string& kind)
{
    std::vector<fs::path> kinds;
    std::error_code error;
    if (!kind.empty()) {
        kinds.push_back(recordsRoot() / kind);
    } else {
        for (fs::directory_iterator it(recordsRoot(), error), end; !error && it != end; it.increment(error))
            kinds.push_back(it->path());
    }
    std::vector<fs::path> records;
    for (const auto& folder : kinds) {
        error.clear();
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            records.push_back(it->path());
    }
    return records;
}

} // namespace

std::unique_ptr<ProcessRecord> ProcessRecord::create(const std::string& kind)
{
    if (!isPlainName(kind))
        return nullptr;
    std::error_code error;
    fs::create_directories(runtimeDirectory(), error);
    const fs::path root = recordsRoot();
    if (error || !makeOwnFolder(root.parent_path(), 0700) || !makeOwnFolder(root, 0700)
        || !makeOwnFolder(root / kind, 0700))
        return nullptr;
    std::string pattern = (root / kind / "XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return nullptr;
    std::unique_ptr<ProcessRecord> record(new ProcessRecord(pattern));
    if (::mkdir((fs::path(pattern) / kCopiesFolder).c_str(), 0700) != 0)
        return nullptr;
    return record;
}

ProcessRecord::~ProcessRecord()
{
    if (!m_bound)
        removeRecord(m_path);
}

std::string ProcessRecord::write(const std::string& name, const std::string& bytes)
{
    if (!isPlainName(name))
        return {};
    const std::string target = (fs::path(m_path) / kCopiesFolder / name).string();
    UniqueFd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return {};
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        done += static_cast<std::size_t>(n);
    }
    return target;
}

bool ProcessRecord::bind(pid_t pid)
{
    // A child that has ended already is recorded all the same; the scan that collects it
    // removes the record.
    const std::string started = pid > 0 ? startTimeOf(pid, true) : std::string();
    if (started.empty() || m_bound)
        return false;
    // Written aside and renamed, so that a reader sees either no process or a whole one.
    const fs::path pending = fs::path(m_path) / (std::string(kProcessFile) + ".new");
    UniqueFd file(::open(pending.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return false;
    const std::string text = std::to_string(pid) + " " + started + "\n";
    if (::write(file.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return false;
    file.reset();
    if (::rename(pending.c_str(), (fs::path(m_path) / kProcessFile).c_str()) != 0)
        return false;
    m_bound = true;
    return true;
}

int removeEndedProcessRecords(bool alsoUnbound)
{
    int removed = 0;
    for (const auto& record : recordFolders({})) {
        pid_t pid = -1;
        const RecordState state = stateOf(record, pid);
        if (state == RecordState::Ended || (alsoUnbound && state == RecordState::Unbound)) {
            removeRecord(record);
            ++removed;
        }
    }
    return removed;
}

EndResult endRecordedProcesses(const std::string& kind, const std::string& programName, bool force, int timeoutMs)
{
    EndResult result;
    if (!isPlainName(kind))
        return result;
    std::vector<std::pair<fs::path, UniqueFd>> waiting;
    for (const auto& record : recordFolders(kind)) {
        pid_t pid = -1;
        const RecordState state = stateOf(record, pid);
        if (state == RecordState::Ended)
            removeRecord(record);
        if (state != RecordState::Running || programNameOf(pid) != programName)
            continue;
        // Hold the process by descriptor first and check the record after: the signal then
        // cannot reach a process that took over the pid in between.
        UniqueFd process(linux_pidfd::open(pid));
        pid_t again = -1;
        if (!process || stateOf(record, again) != RecordState::Running || again != pid)
            continue;
        if (linux_pidfd::sendSignal(process.get(), force ? SIGKILL : SIGTERM) != 0) {
            ++result.failed;
            continue;
        }
        waiting.emplace_back(record, std::move(process));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (auto& [record, process] : waiting) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        struct pollfd watch { process.get(), POLLIN, 0 };
        if (::poll(&watch, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0) == 1) {
            ++result.ended;
            removeRecord(record);
        } else {
            ++result.failed;
        }
    }
    return result;
}

} // namespace platform
