#include "platform/program_processes.h"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

bool isProcessId(const std::string& name)
{
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

KillReport killOtherProcessesOf(const std::string& programFile)
{
    KillReport report;
    if (programFile.empty())
        return report;

    std::error_code error;
    fs::directory_iterator entries("/proc", error);
    if (error)
        throw std::system_error(error, "/proc");

    const pid_t self = ::getpid();
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        if (!isProcessId(name))
            continue;
        const pid_t pid = static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10));
        if (pid == self)
            continue;
        std::error_code linkError;
        // A process that ended meanwhile, a kernel thread or a replaced file (" (deleted)") does
        // not match: only the program file itself counts.
        if (fs::read_symlink(entry.path() / "exe", linkError) != fs::path(programFile) || linkError)
            continue;
        ++report.found;
        if (::kill(pid, SIGKILL) == 0 || errno == ESRCH)
            ++report.killed;
    }
    return report;
}

} // namespace platform
