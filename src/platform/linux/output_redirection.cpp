#include "platform/output_redirection.h"

#include "platform/user_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

namespace platform {

StdoutRedirection::StdoutRedirection(const std::string& path)
{
    // The log tells what the program did for whom: kept as the system's logs are, also when an
    // earlier run left the file open to all.
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0640));
    if (!file)
        throw std::system_error(errno, std::generic_category(), path);
    secureLogFile(file.get());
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
