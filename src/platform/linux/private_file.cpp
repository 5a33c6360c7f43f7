#include "platform/private_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform {

UniqueFd createPrivateFile(const std::string& path, int& error)
{
    // O_EXCL fails on any existing name, dangling symbolic links included; the mode is given
    // at creation so the file is never readable by others, not even for a moment.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        error = errno;
    return fd;
}

bool isSameFile(int first, int second)
{
    struct stat a {}, b {};
    return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace platform
