#include "platform/route_table.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <cerrno>
#include <cstring>

#include "rtnetlink.h"

namespace platform {

namespace {

// A link without a link layer of its own (tun, WireGuard) hands every packet to the device, so a
// next hop there is never looked up: the kernel's check that the gateway lies on the link's
// network would only refuse a route that works. Such links say so by being point-to-point or by
// not resolving neighbours.
bool isLayer3Link(rtnl::Socket& socket, int interfaceIndex)
{
    ifinfomsg query{};
    query.ifi_family = AF_UNSPEC;
    query.ifi_index = interfaceIndex;
    rtnl::Request request(RTM_GETLINK, 0, &query, sizeof query);
    unsigned flags = 0;
    const int error = socket.query(request, [&](const nlmsghdr* message) {
        if (message->nlmsg_type == RTM_NEWLINK)
            flags = static_cast<const ifinfomsg*>(NLMSG_DATA(message))->ifi_flags;
    });
    // No such link: the add goes to the kernel as asked and is refused there.
    return error == 0 && (flags & (IFF_POINTOPOINT | IFF_NOARP)) != 0;
}

} // namespace

RouteChangeResult changeDefaultRoute(RouteChange change, const std::string& gateway, int interfaceIndex,
                                     unsigned metric)
{
    RouteChangeResult result;
    in_addr via{};
    if (::inet_pton(AF_INET, gateway.c_str(), &via) != 1 || interfaceIndex < 0) {
        result.finished = true;
        result.message = std::strerror(EINVAL);
        return result;
    }

    rtmsg route{};
    route.rtm_family = AF_INET;
    route.rtm_dst_len = 0;
    route.rtm_table = RT_TABLE_MAIN;
    std::uint16_t type = RTM_DELROUTE;
    std::uint16_t flags = 0;
    if (change == RouteChange::Add) {
        type = RTM_NEWROUTE;
        // Neither exclusive nor replacing: a default route of someone else's with this metric
        // stays, and ours is added beside it, ahead of it. Only the very same route already
        // there is refused.
        flags = NLM_F_CREATE;
        route.rtm_protocol = RTPROT_STATIC;
        route.rtm_scope = RT_SCOPE_UNIVERSE;
        route.rtm_type = RTN_UNICAST;
    } else {
        route.rtm_scope = RT_SCOPE_NOWHERE;
    }

    rtnl::Socket socket;
    int error = socket.open();
    if (error != 0) {
        // Like a route program that could not be started: nothing was asked of the kernel.
        result.message = std::strerror(error);
        return result;
    }
    // On an ordinary link the gateway must be a neighbour there, and a route via one that is not
    // stays refused. A delete finds the route by its gateway, link and metric, on-link or not.
    if (change == RouteChange::Add && interfaceIndex > 0 && isLayer3Link(socket, interfaceIndex))
        route.rtm_flags |= RTNH_F_ONLINK;

    rtnl::Request request(type, flags, &route, sizeof route);
    request.addAttribute(RTA_GATEWAY, &via, sizeof via);
    if (interfaceIndex > 0)
        request.addU32(RTA_OIF, static_cast<std::uint32_t>(interfaceIndex));
    request.addU32(RTA_PRIORITY, metric);

    error = socket.transact(request);
    result.finished = error != ETIMEDOUT;
    result.applied = error == 0;
    if (error == ESRCH)
        result.message = "No such route"; // the kernel's errno text ("No such process") misleads here
    else if (error != 0)
        result.message = std::strerror(error);
    return result;
}

bool defaultRouteInPlace(const std::string& gateway, int interfaceIndex, unsigned metric)
{
    in_addr via{};
    if (::inet_pton(AF_INET, gateway.c_str(), &via) != 1)
        return false;
    rtmsg header{};
    header.rtm_family = AF_INET;
    rtnl::Request request(RTM_GETROUTE, 0, &header, sizeof header);
    rtnl::Socket socket;
    if (socket.open() != 0)
        return false;
    bool found = false;
    const int error = socket.dump(request, [&](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWROUTE || message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
            return;
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
        const rtnl::Attributes attributes = rtnl::messageAttributes(message, sizeof(rtmsg), RTA_MAX);
        const rtattr* next = attributes.get(RTA_GATEWAY);
        found = found
                || (route->rtm_dst_len == 0 && attributes.u32(RTA_TABLE, route->rtm_table) == RT_TABLE_MAIN
                    && attributes.u32(RTA_PRIORITY) == metric && next != nullptr && RTA_PAYLOAD(next) == sizeof via
                    && std::memcmp(RTA_DATA(next), &via, sizeof via) == 0
                    && (interfaceIndex <= 0 || attributes.u32(RTA_OIF) == static_cast<std::uint32_t>(interfaceIndex)));
    });
    return error == 0 && found;
}

std::string bestRouteGateway(const std::string& destination)
{
    in_addr target{};
    if (::inet_pton(AF_INET, destination.c_str(), &target) != 1)
        return {};
    rtmsg route{};
    route.rtm_family = AF_INET;
    route.rtm_dst_len = 32;
    rtnl::Request request(RTM_GETROUTE, 0, &route, sizeof route);
    request.addAttribute(RTA_DST, &target, sizeof target);

    rtnl::Socket socket;
    if (socket.open() != 0)
        return {};
    std::string gateway;
    const int error = socket.query(request, [&](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWROUTE)
            return;
        const rtnl::Attributes attributes = rtnl::messageAttributes(message, sizeof(rtmsg), RTA_MAX);
        const rtattr* via = attributes.get(RTA_GATEWAY);
        if (via == nullptr || RTA_PAYLOAD(via) != sizeof(in_addr))
            return;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, RTA_DATA(via), text, sizeof text) != nullptr)
            gateway = text;
    });
    return error == 0 ? gateway : std::string();
}

} // namespace platform
