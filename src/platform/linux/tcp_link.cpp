#include "platform/tcp_link.h"

#include "platform/unique_fd.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

// Copies the address and port of `address` into one end of a sock_diag socket id.
bool fillEnd(const sockaddr_storage& address, __be32 (&ip)[4], __be16& port)
{
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        std::memcpy(ip, &v6.sin6_addr, sizeof v6.sin6_addr);
        port = v6.sin6_port;
        return true;
    }
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        std::memcpy(ip, &v4.sin_addr, sizeof v4.sin_addr);
        port = v4.sin_port;
        return true;
    }
    return false;
}

} // namespace

std::optional<uid_t> tcpPeerSocketOwner(int fd)
{
    sockaddr_storage local {};
    sockaddr_storage peer {};
    socklen_t localLength = sizeof local;
    socklen_t peerLength = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0
        || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0
        || local.ss_family != peer.ss_family)
        return std::nullopt;

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = static_cast<__u8>(peer.ss_family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The peer's socket sees the connection from its side: its source is our peer address.
    if (!fillEnd(peer, message.request.id.idiag_src, message.request.id.idiag_sport)
        || !fillEnd(local, message.request.id.idiag_dst, message.request.id.idiag_dport))
        return std::nullopt;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!diag)
        return std::nullopt;
    sockaddr_nl kernel {};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel)
        != static_cast<ssize_t>(sizeof message))
        return std::nullopt;

    alignas(nlmsghdr) char buffer[8192];
    const ssize_t length = ::recv(diag.get(), buffer, sizeof buffer, 0);
    if (length <= 0)
        return std::nullopt;
    auto* reply = reinterpret_cast<nlmsghdr*>(buffer);
    int remaining = static_cast<int>(length);
    for (; NLMSG_OK(reply, remaining); reply = NLMSG_NEXT(reply, remaining)) {
        if (reply->nlmsg_type == NLMSG_ERROR || reply->nlmsg_type == NLMSG_DONE)
            return std::nullopt;
        if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY
            || reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            continue;
        const auto* entry = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply));
        if (std::memcmp(entry->id.idiag_src, message.request.id.idiag_src, sizeof entry->id.idiag_src) == 0
            && entry->id.idiag_sport == message.request.id.idiag_sport
            && entry->id.idiag_dport == message.request.id.idiag_dport)
            return static_cast<uid_t>(entry->idiag_uid);
    }
    return std::nullopt;
}

void acknowledgePromptly(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

} // namespace platform
