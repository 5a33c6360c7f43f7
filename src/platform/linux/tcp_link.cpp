/*
 * Identifies the user behind the other end of a local TCP connection, and makes acknowledgements
 * and small writes leave without delay. The owner comes from the kernel's socket diagnostics,
 * asked with the connection's two ends swapped. The two tuning functions are best effort and
 * report no failure.
 */
#include "platform/tcp_link.h"

#include "sock_diag.h"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace platform {

// Root is uid 0, so callers must test whether there is a value, not whether it is nonzero.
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
    // The entry found must be the connection itself, not a listener on the same port. If we are
    // port 50000 talking to 8080, it must show local port 8080 and remote port 50000.
    if (!entry || std::memcmp(entry->local.address, theirs->address, sizeof theirs->address) != 0
        || entry->local.port != theirs->port || entry->remote.port != ours->port)
        return std::nullopt;
    return entry->owner;
}

void acknowledgePromptly(int fd)
{
    // Linux does not keep this mode on permanently, so one call does not cover the connection's
    // whole life.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

namespace {

// A TCP connection to `peerPort`.
bool isTcpConnectionTo(int fd, std::uint16_t peerPort)
{
    struct stat facts {};
    if (::fstat(fd, &facts) != 0 || !S_ISSOCK(facts.st_mode))
        return false;
    int value = 0;
    socklen_t length = sizeof value;
    if (::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &value, &length) != 0 || value != IPPROTO_TCP)
        return false;
    sockaddr_storage peer {};
    socklen_t peerLength = sizeof peer;
    // This also fails for a listening or unconnected socket, which has no peer.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
        return false;
    const auto theirs = sockdiag::endOf(peer);
    return theirs && theirs->port == htons(peerPort);
}

} // namespace

// Walks the process's own descriptors, so the caller needs none at hand. Connections made after
// the call are not affected.
void sendPromptly(std::uint16_t peerPort)
{
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // "." and ".." contain no number and are skipped, as is the descriptor that reads this
        // very folder.
        if (end == entry->d_name || *end != '\0' || fd == own || !isTcpConnectionTo(int(fd), peerPort))
            continue;
        const int on = 1;
        ::setsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ::closedir(folder);
}

} // namespace platform
