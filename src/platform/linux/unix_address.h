#pragma once
// A filesystem socket address, refused rather than cut when the path does not fit.

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform::linux_detail {

inline bool fillUnixAddress(const std::string& path, sockaddr_un& address, int& error)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        error = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

} // namespace platform::linux_detail
