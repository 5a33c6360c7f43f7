#include "platform/link_statistics.h"

#include "rtnetlink.h"

#include <linux/if_link.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

// Reads the counters out of one RTM_NEWLINK answer; 64-bit counters win over the 32-bit ones,
// which wrap after 4 GiB.
std::optional<LinkCounters> countersOf(const nlmsghdr* header)
{
    const auto attributes = rtnl::messageAttributes(header, sizeof(ifinfomsg), IFLA_MAX);
    if (const rtattr* wide = attributes.get(IFLA_STATS64); wide && RTA_PAYLOAD(wide) >= sizeof(rtnl_link_stats64)) {
        rtnl_link_stats64 stats;
        std::memcpy(&stats, RTA_DATA(wide), sizeof(stats));
        return LinkCounters{stats.rx_bytes, stats.tx_bytes};
    }
    if (const rtattr* narrow = attributes.get(IFLA_STATS); narrow && RTA_PAYLOAD(narrow) >= sizeof(rtnl_link_stats)) {
        rtnl_link_stats stats;
        std::memcpy(&stats, RTA_DATA(narrow), sizeof(stats));
        return LinkCounters{stats.rx_bytes, stats.tx_bytes};
    }
    return LinkCounters{};
}

} // namespace

std::optional<LinkCounters> linkCounters(const std::string& name)
{
    if (name.empty() || name.size() >= 16)
        return std::nullopt;

    rtnl::Socket socket;
    if (const int error = socket.open())
        throw std::system_error(error, std::generic_category(), "netlink socket");
    ifinfomsg header{};
    header.ifi_family = AF_UNSPEC;
    rtnl::Request request(RTM_GETLINK, 0, &header, sizeof header);
    request.addString(IFLA_IFNAME, name);

    std::optional<LinkCounters> counters;
    const int error = socket.query(request, [&](const nlmsghdr* reply) {
        if (reply->nlmsg_type == RTM_NEWLINK)
            counters = countersOf(reply);
    });
    if (error == ENODEV)
        return std::nullopt;
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "netlink link query");
    return counters;
}

} // namespace platform
