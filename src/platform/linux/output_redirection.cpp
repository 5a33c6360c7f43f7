#include "platform/output_redirection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

namespace platform {

StdoutRedirection::StdoutRedirection(const std::string& path)
{
    // The log tells what the program did for whom: for its owner and group only, also when an
    // earlier run left the file open to all.
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0640));
    if (!file)
        throw std::system_error(errno, std::generic_category(), path);
    struct stat info {};
    if (::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0027) != 0)
        ::fchmod(file.get(), info.st_mode & 07750);
    std::cout.flush();
    std::fflush(stdout);
    m_saved.reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
    // dup2 clears close-on-exec on the new descriptor 1: programs we start inherit the log.
    if (::dup2(file.get(), STDOUT_FILENO) < 0)
        throw std::system_error(errno, std::generic_category(), "redirect standard output");
}

StdoutRedirection::~StdoutRedirection()
{
    std::cout.flush();
    std::fflush(stdout);
    if (m_saved)
        ::dup2(m_saved.get(), STDOUT_FILENO);
}

} // namespace platform
