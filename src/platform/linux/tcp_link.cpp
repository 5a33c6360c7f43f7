#include "platform/tcp_link.h"

#include "sock_diag.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstring>

namespace platform {

std::optional<uid_t> tcpPeerSocketOwner(int fd)
{
    sockaddr_storage local {};
    sockaddr_storage peer {};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0
        || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return std::nullopt;
    const auto ours = sockdiag::endOf(local);
    const auto theirs = sockdiag::endOf(peer);
    if (!ours || !theirs)
        return std::nullopt;
    // The peer's socket sees the connection from its side: its source is our peer address.
    const auto entry = sockdiag::find(IPPROTO_TCP, *theirs, *ours);
    if (!entry || std::memcmp(entry->local.address, theirs->address, sizeof theirs->address) != 0
        || entry->local.port != theirs->port || entry->remote.port != ours->port)
        return std::nullopt;
    return entry->owner;
}

void acknowledgePromptly(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

} // namespace platform
