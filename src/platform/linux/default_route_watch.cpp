#include "platform/default_route_watch.h"

#include "rtnetlink.h"

#include <arpa/inet.h>
#include <linux/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

namespace platform {

namespace {

// What the kernel may hold back for us between two looks; past it messages are lost (ENOBUFS).
constexpr int kReceiveBuffer = 1024 * 1024;

using Route = DefaultRouteWatch::Route;

// The hops (metric, interface index, gateway: empty when on-link) of a message about an IPv4
// default route of the main table; none for any other route.
std::vector<Route> defaultRouteHops(const nlmsghdr* message)
{
    std::vector<Route> hops;
    const auto* info = static_cast<const rtmsg*>(NLMSG_DATA(message));
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof *info) || info->rtm_family != AF_INET || info->rtm_dst_len != 0
        || info->rtm_type != RTN_UNICAST)
        return hops;
    const auto attributes = rtnl::messageAttributes(message, sizeof *info, RTA_MAX);
    if (attributes.u32(RTA_TABLE, info->rtm_table) != RT_TABLE_MAIN)
        return hops;
    const std::uint32_t metric = attributes.u32(RTA_PRIORITY);
    auto gatewayOf = [](const rtattr* gateway) {
        char text[INET_ADDRSTRLEN] = {};
        if (gateway && RTA_PAYLOAD(gateway) >= sizeof(in_addr))
            ::inet_ntop(AF_INET, RTA_DATA(gateway), text, sizeof text);
        return std::string(text);
    };
    if (attributes.has(RTA_OIF))
        hops.emplace_back(metric, attributes.u32(RTA_OIF), gatewayOf(attributes.get(RTA_GATEWAY)));
    rtnl::forEachNextHop(attributes, [&](std::uint32_t index, const rtattr* gateway) {
        hops.emplace_back(metric, index, gatewayOf(gateway));
    });
    return hops;
}

std::uint32_t indexOf(const Route& route)
{
    return std::get<1>(route);
}

} // namespace

DefaultRouteWatch::DefaultRouteWatch()
{
    UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE;
    if (socket) {
        // Capped by the system's limit for an unprivileged process; whatever it grants will do.
        ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
        if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) == 0)
            m_socket = std::move(socket);
    }
    restart();
}

void DefaultRouteWatch::restart(std::uint32_t tunnelIndex)
{
    readMessages(tunnelIndex);
    std::set<Route> routes;
    if (defaultRoutes(tunnelIndex, routes))
        m_inUse = inUse(routes);
    m_away = false;
}

bool DefaultRouteWatch::cameBack(std::uint32_t tunnelIndex)
{
    if (readMessages(tunnelIndex))
        m_away = true;
    std::set<Route> routes;
    if (!defaultRoutes(tunnelIndex, routes))
        return false; // the table could not be read: look again next time
    // A route in use at the last look that is gone now went away, also where no message said so
    // (moved to another gateway by one replace, or told in messages the kernel could not keep).
    for (const Route& route : m_inUse)
        if (indexOf(route) != tunnelIndex && routes.count(route) == 0)
            m_away = true;
    m_inUse = inUse(routes);
    if (!m_away || routes.empty())
        return false;
    m_away = false;
    return true;
}

std::set<Route> DefaultRouteWatch::inUse(const std::set<Route>& routes)
{
    std::set<Route> used;
    for (const Route& route : routes)
        if (std::get<0>(route) == std::get<0>(*routes.begin()))
            used.insert(route);
    return used;
}

bool DefaultRouteWatch::readMessages(std::uint32_t tunnelIndex)
{
    if (!m_socket)
        return false;
    // The links of the routes in use at the last look: a link that goes down, goes away or loses
    // an address takes its routes with it, and the kernel does not say so.
    std::set<std::uint32_t> links;
    for (const Route& route : m_inUse)
        if (indexOf(route) != tunnelIndex)
            links.insert(indexOf(route));
    bool away = false;
    std::vector<unsigned char> buffer(64 * 1024);
    for (;;) {
        const ssize_t received = ::recv(m_socket.get(), buffer.data(), buffer.size(), 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            if (errno == ENOBUFS) {
                away = true; // messages were lost, and with them maybe the drop
                continue;
            }
            return away; // EAGAIN: nothing more waits
        }
        int remaining = static_cast<int>(received);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            switch (message->nlmsg_type) {
            case RTM_DELROUTE:
                for (const Route& hop : defaultRouteHops(message))
                    if (m_inUse.count(hop) && indexOf(hop) != tunnelIndex)
                        away = true;
                break;
            case RTM_NEWLINK:
            case RTM_DELLINK: {
                const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
                if (message->nlmsg_len >= NLMSG_LENGTH(sizeof *info)
                    && links.count(static_cast<std::uint32_t>(info->ifi_index))
                    && (message->nlmsg_type == RTM_DELLINK || !(info->ifi_flags & IFF_UP)))
                    away = true;
                break;
            }
            case RTM_DELADDR: {
                const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(message));
                if (message->nlmsg_len >= NLMSG_LENGTH(sizeof *info) && info->ifa_family == AF_INET
                    && links.count(info->ifa_index))
                    away = true;
                break;
            }
            default:
                break;
            }
        }
    }
}

bool DefaultRouteWatch::defaultRoutes(std::uint32_t tunnelIndex, std::set<Route>& routes) const
{
    rtnl::Socket socket;
    if (socket.open() != 0)
        return false;
    rtmsg request{};
    request.rtm_family = AF_INET;
    rtnl::Request dump(RTM_GETROUTE, 0, &request, sizeof request);
    std::set<Route> found;
    const int error = socket.dump(dump, [&](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWROUTE)
            return;
        for (Route& hop : defaultRouteHops(message))
            if (indexOf(hop) != tunnelIndex)
                found.insert(std::move(hop));
    });
    if (error != 0)
        return false;
    routes = std::move(found);
    return true;
}

} // namespace platform
