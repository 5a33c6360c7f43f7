#include "platform/linux/proc_stat.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/unique_fd.h"

namespace platform::linux_proc {

namespace {

// The kernel's flag of a task whose exit has begun (include/linux/sched.h).
constexpr unsigned long kExiting = 0x00000004;

} // namespace

std::optional<ProcessStat> readStat(pid_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    UniqueFd file(::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        return std::nullopt;
    // The line is short; the name (field 2) may hold blanks and parentheses, so the fields
    // after it are found from its last ')'.
    char buffer[1024];
    const ssize_t n = ::read(file.get(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::nullopt;
    const std::string line(buffer, static_cast<std::size_t>(n));
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    ProcessStat stat;
    std::size_t at = close + 1;
    for (int index = 3; index <= 22; ++index) {
        at = line.find_first_not_of(' ', at);
        if (at == std::string::npos)
            return std::nullopt;
        const std::size_t end = std::min(line.find(' ', at), line.size());
        const std::string field = line.substr(at, end - at);
        try {
            if (index == 3)
                stat.state = field.empty() ? '?' : field[0];
            else if (index == 9)
                stat.flags = std::stoul(field);
            else if (index == 22)
                stat.startTime = std::stoull(field);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        at = end;
    }
    return stat;
}

bool hasEnded(const ProcessStat& stat)
{
    return stat.state == 'Z' || stat.state == 'X' || (stat.flags & kExiting) != 0;
}

} // namespace platform::linux_proc
