#include "platform/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace platform {

int LockFile::acquire(const std::string& path)
{
    return take(path, true);
}

int LockFile::tryAcquire(const std::string& path)
{
    return take(path, false);
}

int LockFile::take(const std::string& path, bool wait)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    // O_NOFOLLOW: the folder may be shared, and a planted link must not make us create or lock
    // another file.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd)
        return errno;
    while (::flock(fd.get(), wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return errno;
    }
    m_fd = std::move(fd);
    return 0;
}

} // namespace platform
