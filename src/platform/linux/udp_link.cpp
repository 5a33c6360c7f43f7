#include "platform/udp_link.h"

#include "sock_diag.h"

#include <netinet/in.h>

#include <cerrno>
#include <fstream>

namespace platform {

namespace {

// The kernel's own default when the setting cannot be read.
constexpr unsigned kDefaultUnprivilegedPortStart = 1024;

unsigned unprivilegedPortStart()
{
    // /proc/sys/net shows the reading process's network namespace, which is the one whose
    // sockets we judge.
    std::ifstream setting("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    unsigned start = kDefaultUnprivilegedPortStart;
    if (!(setting >> start))
        return kDefaultUnprivilegedPortStart;
    return start;
}

} // namespace

std::optional<uid_t> udpSenderSocketOwner(const sockaddr_storage& sender, const sockaddr_storage& receiver)
{
    const auto theirs = sockdiag::endOf(sender);
    const auto ours = sockdiag::endOf(receiver);
    if (!theirs || !ours)
        return std::nullopt;
    // The kernel looks a UDP socket up as the receiver of a datagram from the first end to the
    // second: the sender's socket receives what we would send back to it.
    const auto entry = sockdiag::find(IPPROTO_UDP, *ours, *theirs);
    if (!entry || entry->local.port != theirs->port)
        return std::nullopt;
    return entry->owner;
}

bool isPrivilegedPort(std::uint16_t port)
{
    return port != 0 && port < unprivilegedPortStart();
}

bool isDatagramFromRoot(const sockaddr_storage& sender, const sockaddr_storage& receiver)
{
    const auto theirs = sockdiag::endOf(sender);
    if (!theirs)
        return false;
    if (const auto owner = udpSenderSocketOwner(sender, receiver))
        return *owner == 0;
    return isPrivilegedPort(ntohs(theirs->port));
}

int bindPrivilegedPort(int fd)
{
    // glibc's choice of port skips the ports listed in /etc/bindresvport.blacklist.
    return ::bindresvport(fd, nullptr) == 0 ? 0 : errno;
}

} // namespace platform
