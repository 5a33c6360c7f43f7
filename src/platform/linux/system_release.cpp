/*
 * Gives fixed answers for the system's family and release, and asks uname for the machine's
 * architecture.
 */
#include "platform/system_release.h"

#include <sys/utsname.h>

namespace platform {

std::string systemFamily()
{
    return "linux";
}

bool isCurrentSystemRelease()
{
    return true;
}

std::string cpuArchitecture()
{
    struct utsname names {};
    if (::uname(&names) != 0)
        return std::string();
    return names.machine;
}

} // namespace platform
