#include "platform/program_processes.h"

#include "platform/unique_fd.h"

#include "pidfd.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

// What the kernel appends to the name of a program file that was removed while it ran.
constexpr const char* kDeletedSuffix = " (deleted)";

struct ProgramFile {
    std::string path;
    bool known = false; // `file` holds the file now at `path`
    struct stat file {};
};

ProgramFile programFileAt(const std::string& path)
{
    ProgramFile program;
    program.path = path;
    program.known = ::stat(path.c_str(), &program.file) == 0;
    return program;
}

std::string procPath(pid_t pid, const char* entry)
{
    return "/proc/" + std::to_string(pid) + "/" + entry;
}

bool runs(pid_t pid, const ProgramFile& program)
{
    const std::string exe = procPath(pid, "exe");
    // The file the process runs, wherever it is now; fails for a process that has ended, a
    // zombie and a kernel thread.
    struct stat mapped {};
    if (::stat(exe.c_str(), &mapped) != 0)
        return false;
    if (program.known && mapped.st_dev == program.file.st_dev && mapped.st_ino == program.file.st_ino)
        return true;
    std::error_code error;
    const std::string target = fs::read_symlink(exe, error).string();
    if (error)
        return false;
    // Without the file to compare with, only the path can tell.
    if (!program.known && target == program.path)
        return true;
    // A file with no name left is the one that lay at this path; a file that still has a name
    // is another program, whatever that name is.
    return mapped.st_nlink == 0 && target == program.path + kDeletedSuffix;
}

std::vector<pid_t> processIds()
{
    std::error_code error;
    fs::directory_iterator entries("/proc", error);
    if (error)
        throw std::system_error(error, "/proc");
    std::vector<pid_t> pids;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
            pids.push_back(static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10)));
    }
    return pids;
}

// The process group of `pid`; -1 once the process has ended.
pid_t processGroupOf(pid_t pid)
{
    std::ifstream file(procPath(pid, "stat"));
    std::string text;
    std::getline(file, text);
    // The program name in parentheses may hold blanks and parentheses of its own.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 1));
    char state = 0;
    long parent = 0;
    long group = -1;
    if (!(fields >> state >> parent >> group))
        return -1;
    return static_cast<pid_t>(group);
}

// A process held by its descriptor, which, unlike its number, never names a later process.
struct HeldProcess {
    UniqueFd descriptor;
    bool matched = false; // one of the program's own processes, not a member of its group
    bool ended = false;
};

// Waits until every held process has ended or the deadline has passed.
void waitForEnd(std::vector<HeldProcess>& held, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<HeldProcess*> waiting;
        for (HeldProcess& process : held) {
            if (!process.ended) {
                fds.push_back({process.descriptor.get(), POLLIN, 0});
                waiting.push_back(&process);
            }
        }
        if (fds.empty())
            return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            return;
        for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
            if (fds[i].revents != 0)
                waiting[i]->ended = true;
        }
    }
}

// Ends the process group `group` (led by a process of the program) and holds its members, so
// that the caller can wait for them: a member halfway through a system call finishes it first.
void killGroup(pid_t group, pid_t self, std::vector<HeldProcess>& held)
{
    ::kill(-group, SIGKILL);
    // No member can start another process now: a fork under way fails on the pending kill.
    for (const pid_t pid : processIds()) {
        if (pid == self || pid == group || processGroupOf(pid) != group)
            continue;
        UniqueFd descriptor(linux_pidfd::open(pid));
        if (descriptor && processGroupOf(pid) == group)
            held.push_back({std::move(descriptor), false, false});
    }
}

} // namespace

bool runsProgram(pid_t pid, const std::string& programFile)
{
    return !programFile.empty() && runs(pid, programFileAt(programFile));
}

KillReport killOtherProcessesOf(const std::string& programFile, std::chrono::milliseconds patience)
{
    KillReport report;
    if (programFile.empty())
        return report;
    const ProgramFile program = programFileAt(programFile);
    const pid_t self = ::getpid();
    const pid_t ownGroup = ::getpgrp();

    std::vector<HeldProcess> held;
    for (const pid_t pid : processIds()) {
        if (pid == self)
            continue;
        UniqueFd descriptor(linux_pidfd::open(pid));
        if (!descriptor && errno != ENOSYS)
            continue; // ended meanwhile
        // Checked once the process is held, so the check and the kill concern the same process.
        if (!runs(pid, program))
            continue;
        ++report.found;
        if (!descriptor) {
            // A kernel without process descriptors: by number, and nothing to wait on.
            if (::kill(pid, SIGKILL) == 0 || errno == ESRCH)
                ++report.killed;
            continue;
        }
        const pid_t group = processGroupOf(pid);
        if (group == pid && group != ownGroup)
            killGroup(group, self, held);
        else
            linux_pidfd::sendSignal(descriptor.get(), SIGKILL);
        held.push_back({std::move(descriptor), true, false});
    }

    waitForEnd(held, std::chrono::steady_clock::now() + patience);
    for (const HeldProcess& process : held) {
        if (process.matched && process.ended)
            ++report.killed;
    }
    return report;
}

void leadOwnProcessGroup()
{
    const pid_t group = ::getpgrp();
    if (group == ::getpid())
        return;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::isatty(fd) && ::tcgetpgrp(fd) == group)
            return;
    }
    ::setpgid(0, 0);
}

} // namespace platform
