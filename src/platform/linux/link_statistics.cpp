/*
 * Asks the kernel over a route netlink socket for one link's receive and transmit byte totals. The
 * query builds a link request that names the interface, sends it, and walks the answers until a
 * link message or an error message settles the result. An unknown name gives no value, while
 * socket failures and other kernel errors are thrown as std::system_error.
 */
#include "platform/link_statistics.h"

#include "platform/unique_fd.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace platform {

namespace {

// Takes errno at the moment of the call, so it has to come straight after the failed system call;
// anything run in between could replace the value.
std::system_error systemError(const char* what)
{
    return std::system_error(errno, std::generic_category(), what);
}

void appendAttribute(std::vector<char>& message, unsigned short type, const void* data, std::size_t size)
{
    // Growing the vector may move its storage, so pointers into the message taken before this call
    // are no longer valid; the caller casts the header after appending. A 32-byte request plus
    // "eth0" with its terminator (5 bytes) gets rta_len 9 but takes 12 bytes of space, giving 44
    // in total.
    const std::size_t offset = NLMSG_ALIGN(message.size());
    message.resize(offset + RTA_SPACE(size), 0);
    auto* attribute = reinterpret_cast<rtattr*>(message.data() + offset);
    attribute->rta_type = type;
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    std::memcpy(RTA_DATA(attribute), data, size);
}

// Reads the counters out of one RTM_NEWLINK answer; 64-bit counters win over the 32-bit ones,
// which wrap after 4 GiB.
std::optional<LinkCounters> countersOf(const nlmsghdr* header)
{
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(header));
    int length = static_cast<int>(header->nlmsg_len) - static_cast<int>(NLMSG_LENGTH(sizeof(*info)));
    // Holds the 32-bit totals while the walk goes on, because the 64-bit attribute may still
    // follow. A link message with neither attribute yields zero counters rather than no value.
    std::optional<LinkCounters> narrow;
    for (const rtattr* attribute = IFLA_RTA(info); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == IFLA_STATS64 && RTA_PAYLOAD(attribute) >= sizeof(rtnl_link_stats64)) {
            rtnl_link_stats64 stats;
            // Copied out because attribute payloads are aligned to 4 bytes only, which is too
            // little for 64-bit fields.
            std::memcpy(&stats, RTA_DATA(attribute), sizeof(stats));
            return LinkCounters{stats.rx_bytes, stats.tx_bytes};
        }
        if (attribute->rta_type == IFLA_STATS && RTA_PAYLOAD(attribute) >= sizeof(rtnl_link_stats)) {
            rtnl_link_stats stats;
            std::memcpy(&stats, RTA_DATA(attribute), sizeof(stats));
            narrow = LinkCounters{stats.rx_bytes, stats.tx_bytes};
        }
    }
    return narrow ? narrow : LinkCounters{};
}

} // namespace

std::optional<LinkCounters> linkCounters(const std::string& name)
{
    // The kernel's limit of 16 bytes for an interface name includes the terminator, so 15
    // characters is the longest that can exist.
    if (name.empty() || name.size() >= 16)
        return std::nullopt;

    UniqueFd socketFd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socketFd)
        throw systemError("netlink socket");

    std::vector<char> request(NLMSG_LENGTH(sizeof(ifinfomsg)), 0);
    appendAttribute(request, IFLA_IFNAME, name.c_str(), name.size() + 1);
    auto* header = reinterpret_cast<nlmsghdr*>(request.data());
    header->nlmsg_len = static_cast<std::uint32_t>(request.size());
    header->nlmsg_type = RTM_GETLINK;
    header->nlmsg_flags = NLM_F_REQUEST;
    header->nlmsg_seq = 1;
    reinterpret_cast<ifinfomsg*>(NLMSG_DATA(header))->ifi_family = AF_UNSPEC;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socketFd.get(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) < 0)
        throw systemError("netlink request");

    std::vector<char> answer(32768);
    // The answer may be split over several reads or follow other messages; types not handled below
    // are skipped.
    for (;;) {
        const ssize_t received = ::recv(socketFd.get(), answer.data(), answer.size(), 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            throw systemError("netlink answer");
        }
        int length = static_cast<int>(received);
        for (auto* reply = reinterpret_cast<const nlmsghdr*>(answer.data()); NLMSG_OK(reply, length); reply = NLMSG_NEXT(reply, length)) {
            if (reply->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(reply));
                if (error->error == -ENODEV || error->error == 0)
                    return std::nullopt;
                throw std::system_error(-error->error, std::generic_category(), "netlink link query");
            }
            if (reply->nlmsg_type == RTM_NEWLINK)
                return countersOf(reply);
        }
    }
}

} // namespace platform
