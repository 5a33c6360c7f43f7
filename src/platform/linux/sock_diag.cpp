/*
 * Asks the kernel over a netlink socket for one socket, given its two ends, and returns those ends
 * with the owner. endOf turns a socket address into the form find takes. find sends one request,
 * waits a limited time and uses the first fitting message of the reply. Failure and "no such
 * socket" both come back as nothing. Each call opens its own netlink socket, so calls share no
 * state.
 */
#include "sock_diag.h"

#include "platform/unique_fd.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <poll.h>

#include <cstring>

namespace platform::sockdiag {

namespace {

// The kernel answers an exact lookup at once; the limit only keeps a wedged kernel from hanging
// the caller (the GUI's event loop).
constexpr int kReceiveTimeoutMs = 1000;

// The array reference keeps sizeof ip at 16 bytes; a plain pointer parameter would give the
// pointer's size.
void copyEnd(const End& end, __be32 (&ip)[4], __be16& port)
{
    std::memcpy(ip, end.address, sizeof ip);
    port = end.port;
}

} // namespace

std::optional<End> endOf(const sockaddr_storage& address)
{
    End end;
    end.family = address.ss_family;
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        std::memcpy(end.address, &v6.sin6_addr, sizeof v6.sin6_addr);
        end.port = v6.sin6_port;
        return end;
    }
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        std::memcpy(end.address, &v4.sin_addr, sizeof v4.sin_addr);
        end.port = v4.sin_port;
        return end;
    }
    return std::nullopt;
}

std::optional<Entry> find(int protocol, const End& first, const End& second)
{
    if (first.family != second.family)
        return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message {};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without a dump flag the kernel looks up this one socket instead of listing the table.
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = static_cast<__u8>(first.family);
    message.request.sdiag_protocol = static_cast<__u8>(protocol);
    // All bits set, so no socket state is left out.
    message.request.idiag_states = ~0u;
    copyEnd(first, message.request.id.idiag_src, message.request.id.idiag_sport);
    copyEnd(second, message.request.id.idiag_dst, message.request.id.idiag_dport);
    // Both halves must say "no cookie"; the zeros from the initialiser would be compared with the
    // socket's real cookie.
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

    pollfd watched { diag.get(), POLLIN, 0 };
    // A timeout gives 0 and a failure, an interrupting signal included, gives -1; both end the
    // lookup.
    if (::poll(&watched, 1, kReceiveTimeoutMs) != 1)
        return std::nullopt;
    // The buffer is read through nlmsghdr pointers below, so it needs that type's alignment.
    alignas(nlmsghdr) char buffer[8192];
    const ssize_t length = ::recv(diag.get(), buffer, sizeof buffer, 0);
    if (length <= 0)
        return std::nullopt;
    auto* reply = reinterpret_cast<nlmsghdr*>(buffer);
    int remaining = static_cast<int>(length);
    for (; NLMSG_OK(reply, remaining); reply = NLMSG_NEXT(reply, remaining)) {
        // A lookup that finds no socket is answered with an error message, not with an empty
        // reply.
        if (reply->nlmsg_type == NLMSG_ERROR || reply->nlmsg_type == NLMSG_DONE)
            return std::nullopt;
        // A message too short for inet_diag_msg is skipped before its fields are read.
        if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY || reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
            continue;
        const auto* entry = static_cast<const inet_diag_msg*>(NLMSG_DATA(reply));
        Entry found;
        found.local.family = found.remote.family = entry->idiag_family;
        std::memcpy(found.local.address, entry->id.idiag_src, sizeof found.local.address);
        std::memcpy(found.remote.address, entry->id.idiag_dst, sizeof found.remote.address);
        found.local.port = entry->id.idiag_sport;
        found.remote.port = entry->id.idiag_dport;
        found.owner = static_cast<uid_t>(entry->idiag_uid);
        return found;
    }
    return std::nullopt;
}

} // namespace platform::sockdiag
