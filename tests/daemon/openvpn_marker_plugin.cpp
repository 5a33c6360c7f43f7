// A shared object that leaves a mark when a program loads it: the file named by
// VAXO_PLUGIN_MARKER is created. The configuration tests hand it to OpenVPN as a "plugin"
// to see whether OpenVPN would have loaded a user's code. It has no plugin entry points, so
// OpenVPN stops right after loading it.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void leaveMark()
{
    const char* marker = std::getenv("VAXO_PLUGIN_MARKER");
    if (marker == nullptr)
        return;
    const int fd = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace
