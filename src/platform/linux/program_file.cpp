/*
 * Tells whether a path leads to a regular file with an execute bit that starts as an ELF binary or
 * a script, and whether the running kernel is a 64-bit one.
 */
#include "platform/program_file.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <cstring>

namespace platform {

bool isExecutableProgram(const std::string& path)
{
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could reject it.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat info {};
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || (info.st_mode & 0111) == 0)
        return false;
    char head[4] = {};
    if (::read(fd.get(), head, sizeof head) < 2)
        return false;
    return std::memcmp(head, "\x7f" "ELF", 4) == 0 || std::memcmp(head, "#!", 2) == 0;
}

bool isSixtyFourBitSystem()
{
    struct utsname names {};
    if (::uname(&names) != 0)
        return sizeof(void*) == 8;
    const std::string machine = names.machine;
    // Of the names listed, only s390x lacks "64".
    return machine == "x86_64" || machine == "aarch64" || machine == "ppc64le" || machine == "s390x"
        || machine == "riscv64" || machine.find("64") != std::string::npos;
}

} // namespace platform
