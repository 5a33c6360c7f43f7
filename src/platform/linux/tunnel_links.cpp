/*
 * Manages tunnel interfaces over rtnetlink: finds, creates and deletes links, gives them
 * addresses, brings them up, and queries, adds and removes routes. A link's name is turned into an
 * index by the lookup, and later steps work with that index; a path found by the route query can
 * be passed on when adding a route. The methods share one netlink socket, opened by the
 * constructor, so a request must finish before the next starts. They return 0 or an error number.
 */
#include "platform/tunnel_links.h"

#include "rtnetlink.h"

#include <arpa/inet.h>
#include <linux/if_link.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace platform {

struct TunnelLinks::Socket {
    rtnl::Socket socket;
};

namespace {

// A numeric address in the kernel's form.
struct Address {
    unsigned char family = AF_UNSPEC;
    unsigned char bytes[16] = {};
    // Any family but AF_INET6 counts as IPv4, so size and bits mean something only after a
    // successful parse.
    std::size_t size() const { return family == AF_INET6 ? 16 : 4; }
    unsigned bits() const { return family == AF_INET6 ? 128 : 32; }
};

bool parse(const std::string& text, Address& address)
{
    // A colon occurs in each IPv6 text and in no IPv4 one, so it settles the family.
    address.family = text.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    // inet_pton stops at a null byte, so text with one inside would otherwise pass on its front
    // part alone.
    return !text.empty() && text.find('\0') == std::string::npos
        && ::inet_pton(address.family, text.c_str(), address.bytes) == 1;
}

std::string textOf(int family, const void* bytes)
{
    char text[INET6_ADDRSTRLEN] = {};
    return ::inet_ntop(family, bytes, text, sizeof text) != nullptr ? text : "";
}

std::string linkName(int index)
{
    char name[IF_NAMESIZE] = {};
    return index > 0 && ::if_indextoname(static_cast<unsigned>(index), name) != nullptr ? name : "";
}

// The route's next hop: RTA_GATEWAY of the route's own family, or RTA_VIA of another.
std::string gatewayOf(const rtmsg& route, const rtnl::Attributes& attributes)
{
    // A gateway of unexpected size is not read, and the search goes on with RTA_VIA. An empty
    // result means that no usable next hop was given.
    if (const rtattr* gateway = attributes.get(RTA_GATEWAY)) {
        const std::size_t size = route.rtm_family == AF_INET6 ? 16 : 4;
        if (RTA_PAYLOAD(gateway) == size)
            return textOf(route.rtm_family, RTA_DATA(gateway));
    }
    // Checked in two steps: first that the family can be read, then that the whole address follows
    // it. With the two-byte header, IPv4 needs 6 bytes and IPv6 needs 18.
    if (const rtattr* via = attributes.get(RTA_VIA); via && RTA_PAYLOAD(via) >= sizeof(rtvia)) {
        const auto* next = static_cast<const rtvia*>(RTA_DATA(via));
        const std::size_t size = next->rtvia_family == AF_INET6 ? 16 : 4;
        if ((next->rtvia_family == AF_INET || next->rtvia_family == AF_INET6)
            && RTA_PAYLOAD(via) >= sizeof(rtvia) + size)
            return textOf(next->rtvia_family, next->rtvia_addr);
    }
    return {};
}

// A route to delete, as the kernel described it: enough to match exactly that route.
struct RouteKey {
    rtmsg header{};
    // The values are copied because the key is used after the message it came from has been
    // handled.
    std::vector<std::pair<std::uint16_t, std::vector<unsigned char>>> attributes;
};

} // namespace

TunnelLinks::TunnelLinks()
    : m_socket(std::make_unique<Socket>())
{
    // Throwing here means that an existing object has an open socket, so the methods need not
    // check for one.
    if (const int error = m_socket->socket.open())
        throw std::system_error(error, std::generic_category(), "netlink socket");
}

// Defined here, where Socket is a complete type, as destroying the unique_ptr requires.
TunnelLinks::~TunnelLinks() = default;

int TunnelLinks::findLink(const std::string& name, LinkFacts& link)
{
    if (name.empty() || name.size() >= IF_NAMESIZE)
        return ENODEV;
    ifinfomsg header{};
    header.ifi_family = AF_UNSPEC;
    rtnl::Request request(RTM_GETLINK, 0, &header, sizeof header);
    request.addString(IFLA_IFNAME, name);
    // Reset before the query, so a failed search leaves no facts of an earlier link behind. A name
    // refused above leaves `link` untouched.
    link = LinkFacts{};
    return m_socket->socket.query(request, [&](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWLINK || message->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg)))
            return;
        link.index = static_cast<const ifinfomsg*>(NLMSG_DATA(message))->ifi_index;
        link.kind = rtnl::messageAttributes(message, sizeof(ifinfomsg), IFLA_MAX)
                        .nested(IFLA_LINKINFO, IFLA_INFO_MAX)
                        .string(IFLA_INFO_KIND);
    });
}

int TunnelLinks::createWireGuardLink(const std::string& name)
{
    ifinfomsg header{};
    header.ifi_family = AF_UNSPEC;
    // With NLM_F_EXCL a link that already has this name gives EEXIST instead of being altered.
    rtnl::Request request(RTM_NEWLINK, NLM_F_CREATE | NLM_F_EXCL, &header, sizeof header);
    request.addString(IFLA_IFNAME, name);
    // The kind must sit inside the link info attribute; endNested needs the position returned here
    // to close it.
    const std::size_t info = request.beginNested(IFLA_LINKINFO);
    request.addString(IFLA_INFO_KIND, "wireguard");
    request.endNested(info);
    return m_socket->socket.transact(request);
}

// The kernel drops the link's addresses and routes along with it.
int TunnelLinks::deleteLink(int index)
{
    ifinfomsg header{};
    header.ifi_family = AF_UNSPEC;
    header.ifi_index = index;
    rtnl::Request request(RTM_DELLINK, 0, &header, sizeof header);
    return m_socket->socket.transact(request);
}

int TunnelLinks::addAddress(int index, const IpPrefix& address)
{
    Address local;
    // parse runs first because the longest prefix depends on the family: 33 is refused for IPv4
    // but fine for IPv6. The check also keeps the narrowing below from turning 260 into 4.
    if (!parse(address.address, local) || address.length > local.bits() || index <= 0)
        return EINVAL;
    ifaddrmsg header{};
    header.ifa_family = local.family;
    header.ifa_prefixlen = static_cast<unsigned char>(address.length);
    header.ifa_scope = RT_SCOPE_UNIVERSE;
    header.ifa_index = static_cast<unsigned>(index);
    rtnl::Request request(RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL, &header, sizeof header);
    // Both attributes carry the same address; a different IFA_ADDRESS would name the far end of a
    // point-to-point link.
    request.addAttribute(IFA_LOCAL, local.bytes, local.size());
    request.addAttribute(IFA_ADDRESS, local.bytes, local.size());
    return m_socket->socket.transact(request);
}

int TunnelLinks::setUp(int index, std::optional<unsigned> mtu)
{
    ifinfomsg header{};
    header.ifi_family = AF_UNSPEC;
    header.ifi_index = index;
    header.ifi_flags = IFF_UP;
    // The change mask limits the request to the up flag, leaving the link's other flags as they
    // are.
    header.ifi_change = IFF_UP;
    rtnl::Request request(RTM_NEWLINK, 0, &header, sizeof header);
    // Without a value the link keeps its present MTU.
    if (mtu)
        request.addU32(IFLA_MTU, *mtu);
    return m_socket->socket.transact(request);
}

int TunnelLinks::routeTo(const std::string& address, RoutePath& path)
{
    Address destination;
    if (!parse(address, destination))
        return EINVAL;
    rtmsg header{};
    header.rtm_family = destination.family;
    // The full length, 32 or 128, asks about this one host. The kernel answers with the route it
    // would choose.
    header.rtm_dst_len = static_cast<unsigned char>(destination.bits());
    rtnl::Request request(RTM_GETROUTE, 0, &header, sizeof header);
    request.addAttribute(RTA_DST, destination.bytes, destination.size());

    path = RoutePath{};
    bool unicast = false;
    const int error = m_socket->socket.query(request, [&](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWROUTE || message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
            return;
        const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
        const rtnl::Attributes attributes = rtnl::messageAttributes(message, sizeof(rtmsg), RTA_MAX);
        // One of this machine's own addresses is answered with a local route, and a blackhole is
        // not unicast either; neither counts as a path.
        unicast = route->rtm_type == RTN_UNICAST;
        path.index = static_cast<int>(attributes.u32(RTA_OIF));
        path.gateway = gatewayOf(*route, attributes);
    });
    if (error != 0)
        return error;
    // An answer without an outgoing link leaves index 0, whose name is empty, and so ends as
    // unreachable. `path` may be partly filled in that case.
    path.device = linkName(path.index);
    if (!unicast || path.device.empty())
        return EHOSTUNREACH;
    return 0;
}

// Uses the path's index and gateway, not its device name. `protocol` marks the route, so that
// removeRoutes can find it later. A route that already exists gives EEXIST.
int TunnelLinks::addRoute(const IpPrefix& destination, const RoutePath& path, unsigned char protocol)
{
    Address network;
    if (!parse(destination.address, network) || destination.length > network.bits() || path.index <= 0)
        return EINVAL;
    Address gateway;
    if (!path.gateway.empty() && !parse(path.gateway, gateway))
        return EINVAL;

    rtmsg header{};
    header.rtm_family = network.family;
    header.rtm_dst_len = static_cast<unsigned char>(destination.length);
    header.rtm_table = RT_TABLE_MAIN;
    header.rtm_protocol = protocol;
    header.rtm_type = RTN_UNICAST;
    // As `ip route add` does: a route without a next hop reaches only the link itself.
    header.rtm_scope = path.gateway.empty() ? RT_SCOPE_LINK : RT_SCOPE_UNIVERSE;
    rtnl::Request request(RTM_NEWROUTE, NLM_F_CREATE | NLM_F_EXCL, &header, sizeof header);
    request.addAttribute(RTA_DST, network.bytes, network.size());
    if (!path.gateway.empty()) {
        // RTA_GATEWAY holds only an address of the route's own family. An IPv4 route through an
        // IPv6 next hop goes into RTA_VIA, which states the family before the address.
        if (gateway.family == network.family) {
            request.addAttribute(RTA_GATEWAY, gateway.bytes, gateway.size());
        } else {
            unsigned char via[sizeof(rtvia) + 16] = {};
            reinterpret_cast<rtvia*>(via)->rtvia_family = gateway.family;
            std::memcpy(via + sizeof(rtvia), gateway.bytes, gateway.size());
            request.addAttribute(RTA_VIA, via, sizeof(rtvia) + gateway.size());
        }
    }
    request.addU32(RTA_OIF, static_cast<std::uint32_t>(path.index));
    return m_socket->socket.transact(request);
}

// Deletes the main table's routes marked with `protocol`, for both families and on whatever link
// they use.
int TunnelLinks::removeRoutes(unsigned char protocol)
{
    // Collected first: a socket that is still dumping takes no other request.
    std::vector<RouteKey> found;
    for (const unsigned char family : {AF_INET, AF_INET6}) {
        rtmsg header{};
        header.rtm_family = family;
        rtnl::Request request(RTM_GETROUTE, 0, &header, sizeof header);
        const int error = m_socket->socket.dump(request, [&](const nlmsghdr* message) {
            if (message->nlmsg_type != RTM_NEWROUTE || message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
                return;
            const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
            const rtnl::Attributes attributes = rtnl::messageAttributes(message, sizeof(rtmsg), RTA_MAX);
            // The header's table field has one byte, so the attribute, which can hold larger table
            // numbers, takes precedence when present.
            if (route->rtm_protocol != protocol || attributes.u32(RTA_TABLE, route->rtm_table) != RT_TABLE_MAIN)
                return;
            RouteKey key;
            key.header = *route;
            // Two routes to one destination may differ only in priority or next hop, so these are
            // kept to single out the right one.
            for (const std::uint16_t type : {RTA_DST, RTA_GATEWAY, RTA_VIA, RTA_OIF, RTA_PRIORITY, RTA_TABLE}) {
                if (const rtattr* attribute = attributes.get(type)) {
                    const auto* data = static_cast<const unsigned char*>(RTA_DATA(attribute));
                    key.attributes.emplace_back(type, std::vector<unsigned char>(data, data + RTA_PAYLOAD(attribute)));
                }
            }
            found.push_back(std::move(key));
        });
        // A failed dump ends the call before any route is deleted.
        if (error != 0)
            return error;
    }
    // One failure does not stop the rest: each collected route is tried, and the first real error
    // is returned.
    int result = 0;
    for (const RouteKey& key : found) {
        rtnl::Request request(RTM_DELROUTE, 0, &key.header, sizeof key.header);
        for (const auto& [type, data] : key.attributes)
            request.addAttribute(type, data.data(), data.size());
        const int error = m_socket->socket.transact(request);
        // Gone meanwhile (with its link) is as good as removed.
        if (error != 0 && error != ESRCH && error != ENODEV && result == 0)
            result = error;
    }
    return result;
}

} // namespace platform
