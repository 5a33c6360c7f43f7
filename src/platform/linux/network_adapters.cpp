/*
 * Presents the Linux network links in the form of the Windows adapter list: instance ids,
 * component ids, types, states, addresses and gateways. Links, addresses and routes are read with
 * separate rtnetlink dumps and joined by interface index; speeds, multicast groups and the IPv6
 * setting come from ioctl and /proc. An instance id is a name-based UUID made from a key kept in
 * the link's alias, or from the interface name if there is no such key. The tagging function
 * writes that alias, and the lookup functions derive the id again from it on each call, so nothing
 * is cached here.
 */
#include "platform/network_adapters.h"

#include "platform/unique_fd.h"

#include "rtnetlink.h"

#include <arpa/inet.h>
#include <linux/ethtool.h>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/if_tun.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <strings.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace platform {

// Part of the input of each instance id: another value would change the ids of all adapters, and
// ids stored earlier would no longer be found.
const char* const kAdapterIdNamespace = "fb6eeb70-b3cf-4c07-bc3c-28c784cde85b";

namespace {

// ---- Name-based UUID ---------------------------------------------------------------------------

// SHA-1 (FIPS 180-4), needed only for version 5 UUIDs; not used for anything secret.
std::array<std::uint8_t, 20> sha1(const std::vector<std::uint8_t>& input)
{
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::vector<std::uint8_t> data = input;
    // Taken from the unpadded input, because the padding must not count in the length field.
    const std::uint64_t bits = static_cast<std::uint64_t>(input.size()) * 8;
    data.push_back(0x80);
    // Leaves exactly 8 bytes for the length in the last 64-byte block. A 3-byte input grows to 56
    // and then 64; a 56-byte input has no room left after the 0x80 and grows to 120 and then 128,
    // two blocks.
    while (data.size() % 64 != 56)
        data.push_back(0);
    for (int i = 7; i >= 0; --i)
        data.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));

    auto rotl = [](std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
    for (std::size_t block = 0; block < data.size(); block += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t* p = &data[block + 4 * i];
            w[i] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        }
        for (int i = 16; i < 80; ++i)
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<std::uint8_t, 20> digest{};
    for (int i = 0; i < 20; ++i)
        digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

// Reads two digits at a time and skips dashes between pairs, so "fb6eeb70" gives FB 6E EB 70. It
// expects a well-formed UUID: std::stoi throws when a pair does not start with a hexadecimal
// digit.
std::vector<std::uint8_t> uuidBytes(const char* text)
{
    std::vector<std::uint8_t> bytes;
    for (const char* p = text; *p && p[1]; ++p) {
        if (*p == '-')
            continue;
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
        ++p;
    }
    return bytes;
}

// ---- Identity tag ------------------------------------------------------------------------------

constexpr std::string_view kTagPrefix = "VAXO adapter ";
// Starts with a space, which a key cannot contain, so the end of the key is unambiguous.
constexpr std::string_view kCreatedSuffix = " (created by tapinstall)";
// What the setup wrote on the devices it created before the tag carried a key.
constexpr std::string_view kKeylessCreatedMark = "VAXO TAP adapter (created by tapinstall)";

// Decoded form of the link alias. A tag without a key still tells that the setup made the link.
struct AdapterTag {
    std::string key; // empty: the link is known by its name
    bool createdBySetup = false;
};

// A key is one word of printable ASCII, so the tag reads back unambiguously.
bool isKey(std::string_view key)
{
    return !key.empty() && key.size() <= 64
        && std::all_of(key.begin(), key.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
}

std::optional<AdapterTag> parseTag(std::string_view alias)
{
    // Has to be compared as a whole: this text does not begin with kTagPrefix and would otherwise
    // be taken for a foreign alias.
    if (alias == kKeylessCreatedMark)
        return AdapterTag{{}, true};
    if (alias.substr(0, kTagPrefix.size()) != kTagPrefix)
        return std::nullopt;
    std::string_view key = alias.substr(kTagPrefix.size());
    bool created = false;
    // The strict comparison demands at least one character before the suffix. With the prefix and
    // suffix alone, nothing is cut off, and isKey then rejects the text because of its spaces.
    if (key.size() > kCreatedSuffix.size() && key.substr(key.size() - kCreatedSuffix.size()) == kCreatedSuffix) {
        key.remove_suffix(kCreatedSuffix.size());
        created = true;
    }
    if (!isKey(key))
        return std::nullopt;
    return AdapterTag{std::string(key), created};
}

// Inverse of parseTag for tags with a valid key. An empty key would give text that parseTag
// refuses, so callers fill in the key first.
std::string tagText(const AdapterTag& tag)
{
    return std::string(kTagPrefix) + tag.key + (tag.createdBySetup ? std::string(kCreatedSuffix) : std::string());
}

// ---- rtnetlink ---------------------------------------------------------------------------------

// Dumps one kind of object; false with the errno in `error` when the kernel cannot be asked.
template <typename FamilyHeader>
bool netlinkDump(std::uint16_t type, const FamilyHeader& header,
                 const std::function<void(const nlmsghdr*)>& onMessage, int& error)
{
    // Each dump has its own socket, so answers left over from a failed dump cannot turn up in the
    // next one.
    rtnl::Socket socket;
    error = socket.open();
    if (error == 0) {
        rtnl::Request request(type, 0, &header, sizeof header);
        error = socket.dump(request, onMessage);
    }
    return error == 0;
}

std::string ipv4Text(const void* address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, address, text, sizeof text);
    return text;
}

struct Link {
    std::uint32_t index = 0;
    std::string name;
    unsigned flags = 0;
    unsigned short arpType = 0;
    std::uint32_t mtu = 0;
    std::uint8_t operState = IF_OPER_UNKNOWN;
    std::vector<std::uint8_t> hardwareAddress;
    std::string alias;        // IFLA_IFALIAS, where our tools keep the identity tag
    std::string kind;         // IFLA_INFO_KIND
    std::uint8_t tunType = 0; // IFF_TUN or IFF_TAP for kind "tun"
};

// Appends the links in ascending index order, so callers see a repeatable order whatever order the
// kernel answers in. After a failure `links` may hold a part of the list and should not be used.
bool listLinks(std::vector<Link>& links, int& error)
{
    ifinfomsg request{};
    request.ifi_family = AF_UNSPEC;
    const bool ok = netlinkDump(RTM_GETLINK, request,
        [&](const nlmsghdr* h) {
            if (h->nlmsg_type != RTM_NEWLINK)
                return;
            const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(h));
            const auto attributes = rtnl::messageAttributes(h, sizeof *info, IFLA_MAX);
            Link link;
            link.index = static_cast<std::uint32_t>(info->ifi_index);
            link.flags = info->ifi_flags;
            link.arpType = info->ifi_type;
            link.name = attributes.string(IFLA_IFNAME);
            link.alias = attributes.string(IFLA_IFALIAS);
            link.mtu = attributes.u32(IFLA_MTU);
            link.operState = attributes.u8(IFLA_OPERSTATE, IF_OPER_UNKNOWN);
            if (const rtattr* a = attributes.get(IFLA_ADDRESS)) {
                const auto* p = static_cast<const std::uint8_t*>(RTA_DATA(a));
                link.hardwareAddress.assign(p, p + RTA_PAYLOAD(a));
            }
            const auto linkInfo = attributes.nested(IFLA_LINKINFO, IFLA_INFO_MAX);
            link.kind = linkInfo.string(IFLA_INFO_KIND);
            // Both TUN and TAP devices report the kind "tun"; the type in the nested data is what
            // tells them apart.
            if (link.kind == "tun")
                link.tunType = linkInfo.nested(IFLA_INFO_DATA, IFLA_TUN_MAX).u8(IFLA_TUN_TYPE);
            links.push_back(std::move(link));
        },
        error);
    std::sort(links.begin(), links.end(), [](const Link& a, const Link& b) { return a.index < b.index; });
    return ok;
}

// One IPv4 address of a link. A link with several addresses has several of these, joined to it by
// `index`.
struct Address {
    std::uint32_t index = 0;
    in_addr address{};
    unsigned prefixLength = 0;
};

bool listAddresses(std::vector<Address>& addresses, int& error)
{
    ifaddrmsg request{};
    request.ifa_family = AF_INET;
    return netlinkDump(RTM_GETADDR, request,
        [&](const nlmsghdr* h) {
            if (h->nlmsg_type != RTM_NEWADDR)
                return;
            const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
            if (info->ifa_family != AF_INET)
                return;
            const auto attributes = rtnl::messageAttributes(h, sizeof *info, IFA_MAX);
            // IFA_ADDRESS is the peer on a point-to-point link; the link's own address is IFA_LOCAL.
            const rtattr* a = attributes.get(IFA_LOCAL);
            if (!a)
                a = attributes.get(IFA_ADDRESS);
            if (!a || RTA_PAYLOAD(a) < sizeof(in_addr))
                return;
            Address address;
            address.index = info->ifa_index;
            address.prefixLength = info->ifa_prefixlen;
            std::memcpy(&address.address, RTA_DATA(a), sizeof address.address);
            addresses.push_back(address);
        },
        error);
}

// One next hop of a main-table route. A multipath route is split into several entries that share
// destination and metric.
struct Route {
    std::uint32_t index = 0;
    unsigned destinationLength = 0;
    std::uint32_t destination = 0; // network order
    std::uint32_t priority = 0;
    std::string gateway;          // empty for an on-link route
    bool forcedNextHop = false;   // "onlink": a next hop the link itself does not reach
};

// Takes the route by value: the multipath loop passes the same object for each hop, and a gateway
// written into it would otherwise carry over to a following hop that has none.
void addRoute(std::vector<Route>& routes, Route route, const rtattr* gateway)
{
    if (gateway && RTA_PAYLOAD(gateway) >= sizeof(in_addr))
        route.gateway = ipv4Text(RTA_DATA(gateway));
    routes.push_back(std::move(route));
}

bool listMainRoutes(std::vector<Route>& routes, int& error)
{
    rtmsg request{};
    request.rtm_family = AF_INET;
    return netlinkDump(RTM_GETROUTE, request,
        [&](const nlmsghdr* h) {
            if (h->nlmsg_type != RTM_NEWROUTE)
                return;
            const auto* info = static_cast<const rtmsg*>(NLMSG_DATA(h));
            // Leaves out local, broadcast, blackhole and other special routes, which name no next
            // hop to use as a gateway.
            if (info->rtm_family != AF_INET || info->rtm_type != RTN_UNICAST)
                return;
            const auto attributes = rtnl::messageAttributes(h, sizeof *info, RTA_MAX);
            // The table field in the header is a single byte, so larger table numbers are carried
            // by the RTA_TABLE attribute; the header value serves as the fallback.
            if (attributes.u32(RTA_TABLE, info->rtm_table) != RT_TABLE_MAIN)
                return;
            Route route;
            route.destinationLength = info->rtm_dst_len;
            route.destination = attributes.u32(RTA_DST);
            route.priority = attributes.u32(RTA_PRIORITY);
            route.forcedNextHop = (info->rtm_flags & RTNH_F_ONLINK) != 0;
            if (attributes.has(RTA_OIF)) {
                route.index = attributes.u32(RTA_OIF);
                addRoute(routes, route, attributes.get(RTA_GATEWAY));
            }
            // A multipath route has no outgoing interface of its own, only one for each hop.
            rtnl::forEachNextHop(attributes, [&](std::uint32_t index, const rtattr* gateway) {
                route.index = index;
                addRoute(routes, route, gateway);
            });
        },
        error);
}

// An adapter's gateways ("first gateway" is the first entry), from the main routing table:
//  1. default routes (0.0.0.0/0) through the link, lowest metric first;
//  2. then the two halves 0.0.0.0/1 and 128.0.0.0/1 through the link, with which OpenVPN's
//     redirect-gateway def1 (and a tunnel that does the same) covers the default route without
//     replacing it; again lowest metric first, 0.0.0.0/1 before 128.0.0.0/1 at equal metric.
// A route without a next hop (a tun or WireGuard link is point-to-point) gives "0.0.0.0", the
// on-link next hop as Windows writes it, so that such a link still has a gateway to compare.
// Routes whose next hop is forced on the link ("onlink") come after all others: on a tunnel's
// point-to-point link that is the default route the route control adds through the tunnel, whose
// next hop means nothing there, and counting it would move the tunnel's gateway the moment the
// route control runs (a watch polling in between saw a route change and reconnected).
std::vector<std::string> linkGateways(const std::vector<Route>& routes, std::uint32_t index)
{
    // Gives 0 for the default route, 1 and 2 for the lower and upper half, and -1 for routes that
    // say nothing about a gateway. The test against zero works in either byte order.
    auto rank = [](const Route& r) -> int {
        if (r.destinationLength == 0)
            return 0;
        if (r.destinationLength == 1)
            return r.destination == 0 ? 1 : 2;
        return -1;
    };
    std::vector<const Route*> candidates;
    for (const Route& route : routes)
        if (route.index == index && rank(route) >= 0)
            candidates.push_back(&route);
    std::stable_sort(candidates.begin(), candidates.end(), [&](const Route* a, const Route* b) {
        if (a->forcedNextHop != b->forcedNextHop)
            return b->forcedNextHop;
        const bool aDefault = rank(*a) == 0, bDefault = rank(*b) == 0;
        if (aDefault != bDefault)
            return aDefault;
        if (a->priority != b->priority)
            return a->priority < b->priority;
        return rank(*a) < rank(*b);
    });
    std::vector<std::string> gateways;
    for (const Route* route : candidates) {
        std::string gateway = route->gateway.empty() ? "0.0.0.0" : route->gateway;
        // Both halves usually share one next hop, which should appear once; the first and so
        // best-ranked position is kept.
        if (std::find(gateways.begin(), gateways.end(), gateway) == gateways.end())
            gateways.push_back(std::move(gateway));
    }
    return gateways;
}

// The IPv4 multicast groups joined per link name. /proc/net follows the reader's namespace.
std::map<std::string, std::vector<std::string>> multicastGroups()
{
    std::map<std::string, std::vector<std::string>> groups;
    std::ifstream file("/proc/net/igmp");
    std::string line, device;
    std::getline(file, line); // header
    while (std::getline(file, line)) {
        if (line.empty())
            continue;
        std::istringstream fields(line);
        if (line[0] != '\t') {
            std::string index;
            fields >> index >> device;
            continue;
        }
        std::string hex;
        fields >> hex;
        if (hex.size() != 8 || device.empty())
            continue;
        // The group is printed as the host-order value of the network-order address.
        const std::uint32_t raw = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
        groups[device].push_back(ipv4Text(&raw));
    }
    return groups;
}

// Link speed in bit/s from the driver, 0 when it does not report one (virtual links).
std::uint64_t linkSpeed(int socketFd, const std::string& name)
{
    if (socketFd < 0 || name.size() >= IFNAMSIZ)
        return 0;
    ethtool_cmd command{};
    command.cmd = ETHTOOL_GSET;
    ifreq request{};
    // The request was zeroed and the name is shorter than IFNAMSIZ, so a terminator remains after
    // the copied bytes.
    std::memcpy(request.ifr_name, name.data(), name.size());
    request.ifr_data = reinterpret_cast<char*>(&command);
    if (::ioctl(socketFd, SIOCETHTOOL, &request) < 0)
        return 0;
    const std::uint32_t mbits = ethtool_cmd_speed(&command);
    if (mbits == 0 || mbits == static_cast<std::uint32_t>(SPEED_UNKNOWN))
        return 0;
    // Widened before multiplying: 10000 Mbit/s is 10,000,000,000 bit/s, which does not fit in 32
    // bits.
    return static_cast<std::uint64_t>(mbits) * 1000000;
}

bool ipv6Enabled(const std::string& name)
{
    std::ifstream file("/proc/sys/net/ipv6/conf/" + name + "/disable_ipv6");
    // Starts as disabled, and a file that cannot be read also counts as disabled, as happens when
    // the kernel runs without IPv6.
    int disabled = 1;
    return file >> disabled && disabled == 0;
}

std::uint32_t ifTypeOf(const Link& link)
{
    switch (link.arpType) {
    case ARPHRD_LOOPBACK:
        return kIfTypeLoopback;
    case ARPHRD_ETHER:
        return kIfTypeEthernet;
    // TUN and WireGuard links carry bare IP packets and have no link-layer type; a TAP device
    // reports Ethernet and is handled above.
    case ARPHRD_NONE:
        return kIfTypePropVirtual;
    case ARPHRD_IEEE80211:
        return kIfTypeWireless;
    default:
        return kIfTypeOther;
    }
}

std::uint32_t operStatusOf(const Link& link)
{
    switch (link.operState) {
    case IF_OPER_UP:
        return kOperUp;
    case IF_OPER_DOWN:
        return kOperDown;
    case IF_OPER_TESTING:
        return kOperTesting;
    case IF_OPER_DORMANT:
        return kOperDormant;
    case IF_OPER_NOTPRESENT:
        return kOperNotPresent;
    case IF_OPER_LOWERLAYERDOWN:
        return kOperLowerLayerDown;
    default:
        // tun devices and loopback never leave "unknown"; Windows calls a running adapter up.
        return (link.flags & IFF_RUNNING) ? kOperUp : kOperUnknown;
    }
}

// Compares the device and inode of the namespace files, which identify a namespace. Where either
// cannot be read the answer is true, so a link is ruled out only on proof that the namespaces
// differ.
bool sameNetworkNamespace(pid_t pid)
{
    struct stat ours {}, theirs {};
    if (::stat("/proc/self/ns/net", &ours) != 0)
        return true;
    if (::stat(("/proc/" + std::to_string(pid) + "/ns/net").c_str(), &theirs) != 0)
        return true; // the listener's first process may have handed it on and left
    return ours.st_dev == theirs.st_dev && ours.st_ino == theirs.st_ino;
}

// wireguard-go drives an ordinary tun device; what marks it is its control socket. The socket
// folder is shared by every network namespace, so a socket counts only when something listens
// on it and the listener lives in our namespace.
bool isWireGuardGoLink(const std::string& name)
{
    const std::string path = "/var/run/wireguard/" + name + ".sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves room for the terminator, which the zeroed structure supplies.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // A socket file whose process has gone refuses the connection, so a leftover file does not
    // count. The connection serves only as a test and is closed on return without any data being
    // sent.
    if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return true;
    return sameNetworkNamespace(peer.pid);
}

// WireGuard gets the same id whether the kernel or wireguard-go drives the link. Other virtual
// links are named after their kind, so a bridge gives "linux\bridge"; links without a kind are
// told apart only as loopback or Ethernet.
std::string componentIdOf(const Link& link)
{
    if (link.kind == "wireguard")
        return kWireGuardComponentId;
    if (link.kind == "tun") {
        if (link.tunType == IFF_TAP)
            return kTapComponentId;
        return isWireGuardGoLink(link.name) ? kWireGuardComponentId : kTunComponentId;
    }
    if (!link.kind.empty())
        return "linux\\" + link.kind;
    return link.arpType == ARPHRD_LOOPBACK ? "linux\\loopback" : "linux\\ethernet";
}

} // namespace

// Builds a version 5 UUID in the Windows notation, upper case and in braces. The same key gives
// the same id on any machine. Of the 20 digest bytes the first 16 are used.
std::string adapterInstanceId(std::string_view key)
{
    std::vector<std::uint8_t> input = uuidBytes(kAdapterIdNamespace);
    input.insert(input.end(), key.begin(), key.end());
    std::array<std::uint8_t, 20> digest = sha1(input);
    // Puts in the version 5 and the variant bits: 0xA7 in byte 6 becomes 0x57, 0xF3 in byte 8
    // becomes 0xB3.
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x50);
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);
    std::string text = "{";
    char hex[3];
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        std::snprintf(hex, sizeof hex, "%02X", digest[i]);
        text += hex;
    }
    return text + "}";
}

// With a key in the alias the id survives renaming the link; without one it follows the interface
// name.
std::string linkInstanceId(std::string_view interfaceName, std::string_view alias)
{
    const std::optional<AdapterTag> tag = parseTag(alias);
    return adapterInstanceId(tag && !tag->key.empty() ? std::string_view(tag->key) : interfaceName);
}

bool adapterCreatedBySetup(std::string_view alias)
{
    const std::optional<AdapterTag> tag = parseTag(alias);
    return tag && tag->createdBySetup;
}

// Returns 0 or an errno value. It reads the link's present name and alias first, because the new
// tag depends on both, and then writes the alias over the same socket.
int tagAdapter(int index, bool createdBySetup)
{
    rtnl::Socket socket;
    if (const int error = socket.open())
        return error;
    ifinfomsg query{};
    query.ifi_family = AF_UNSPEC;
    query.ifi_index = index;
    rtnl::Request get(RTM_GETLINK, 0, &query, sizeof query);
    std::string name;
    std::string alias;
    if (const int error = socket.query(get, [&](const nlmsghdr* h) {
            if (h->nlmsg_type != RTM_NEWLINK)
                return;
            const auto attributes = rtnl::messageAttributes(h, sizeof(ifinfomsg), IFLA_MAX);
            name = attributes.string(IFLA_IFNAME);
            alias = attributes.string(IFLA_IFALIAS);
        }))
        return error;
    if (name.empty())
        return ENODEV;

    AdapterTag tag;
    if (createdBySetup) {
        // The index is added so that a new device does not take over the id of an earlier one with
        // the same name: "tap0" with index 7 gets the key "tap0/7". This case comes first and
        // replaces whatever alias is there.
        tag = {name + "/" + std::to_string(index), true};
    } else if (const std::optional<AdapterTag> current = parseTag(alias)) {
        // An existing key is left alone, since changing it would change the adapter's id. This
        // makes repeated calls harmless.
        if (!current->key.empty())
            return 0;
        // The bare name is used as key because the id was derived from it until now: the id stays
        // the same through tagging, and from here on also through a rename. The mark of the setup
        // is carried over.
        tag = {name, current->createdBySetup};
    } else if (!alias.empty()) {
        // The alias is someone else's text and is not overwritten.
        return EEXIST;
    } else {
        tag = {name, false};
    }
    // Reuses the query header, whose index selects the link to change.
    rtnl::Request set(RTM_NEWLINK, 0, &query, sizeof query);
    set.addString(IFLA_IFALIAS, tagText(tag));
    return socket.transact(set);
}

// Finds the link by deriving the id of each one, as an id cannot be turned back into a name.
// Should two links share a key, the one with the lowest index is returned. An empty result means
// either no match or that the links could not be listed.
std::string adapterInterfaceName(const std::string& instanceId)
{
    std::vector<Link> links;
    int error = 0;
    if (!listLinks(links, error))
        return {};
    for (const Link& link : links) {
        const std::string id = linkInstanceId(link.name, link.alias);
        // Ids may come in with lower-case digits, so case is ignored; the length check first keeps
        // a mere prefix from matching.
        if (id.size() == instanceId.size() && ::strncasecmp(id.c_str(), instanceId.c_str(), id.size()) == 0)
            return link.name;
    }
    return {};
}

// Includes links that are down, unlike listIpv4Adapters. `entries` is left untouched when the
// links cannot be read.
bool listAdapterClass(std::vector<AdapterClassEntry>& entries, int& error)
{
    std::vector<Link> links;
    if (!listLinks(links, error))
        return false;
    entries.clear();
    for (const Link& link : links)
        entries.push_back({link.name, componentIdOf(link), linkInstanceId(link.name, link.alias)});
    return true;
}

// Returns 0, an errno value or kAdapterListNoData, and changes `adapters` only on success. The
// dumps run one after the other, so a link that changes in between can appear with addresses or
// routes missing.
int listIpv4Adapters(std::vector<Ipv4Adapter>& adapters)
{
    int error = 0;
    std::vector<Link> links;
    std::vector<Address> addresses;
    std::vector<Route> routes;
    if (!listLinks(links, error) || !listAddresses(addresses, error) || !listMainRoutes(routes, error))
        return error ? error : EIO;

    const auto groups = multicastGroups();
    // Needed for the link speed alone; if it cannot be opened the speeds are 0 and the list is
    // still produced.
    UniqueFd ioctlSocket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    std::vector<Ipv4Adapter> result;
    for (const Link& link : links) {
        // A link that is down is what Windows calls a disabled adapter: not in the list.
        if (!(link.flags & IFF_UP))
            continue;
        Ipv4Adapter adapter;
        adapter.ifIndex = link.index;
        adapter.adapterName = linkInstanceId(link.name, link.alias);
        adapter.luid = adapterLuid(link.index);
        std::set<std::string> prefixes;
        for (const Address& address : addresses) {
            if (address.index != link.index)
                continue;
            adapter.unicastAddresses.push_back(ipv4Text(&address.address));
            const std::uint32_t mask = address.prefixLength == 0 ? 0 : htonl(~0u << (32 - address.prefixLength));
            const std::uint32_t network = address.address.s_addr & mask;
            const std::string prefix = ipv4Text(&network) + "/" + std::to_string(address.prefixLength);
            // Two addresses in one subnet give the prefix once; the set detects repeats while the
            // vector keeps the order of the addresses.
            if (prefixes.insert(prefix).second)
                adapter.prefixes.push_back(prefix);
        }
        if (const auto it = groups.find(link.name); it != groups.end())
            adapter.multicastAddresses = it->second;
        adapter.description = link.name;
        adapter.friendlyName = link.name;
        // Links of type NONE have no hardware address and loopback has just zeros, so the field
        // stays empty for both.
        if (link.arpType != ARPHRD_NONE && link.arpType != ARPHRD_LOOPBACK)
            adapter.physicalAddress = link.hardwareAddress;
        adapter.flags = link.flags;
        adapter.mtu = link.mtu;
        adapter.ifType = ifTypeOf(link);
        adapter.operStatus = operStatusOf(link);
        // Index 0 tells the caller that IPv6 is off on this adapter.
        adapter.ipv6IfIndex = ipv6Enabled(link.name) ? link.index : 0;
        // Scope levels interface to admin are the link itself; wider scopes are the default zone.
        for (std::size_t level = 1; level < adapter.zoneIndices.size() - 1; ++level)
            adapter.zoneIndices[level] = level <= 4 ? link.index : 1;
        adapter.transmitLinkSpeed = adapter.receiveLinkSpeed = linkSpeed(ioctlSocket.get(), link.name);
        adapter.gateways = linkGateways(routes, link.index);
        result.push_back(std::move(adapter));
    }
    // Reached when no link is up. This is reported by a code of its own, so callers can tell it
    // from a failed query.
    if (result.empty())
        return kAdapterListNoData;
    adapters = std::move(result);
    return 0;
}

std::string adapterErrorMessage(int error)
{
    // This code is no errno value, so strerror_r has no text for it.
    if (error == kAdapterListNoData)
        return {};
    char buffer[256] = {};
    // The GNU variant of strerror_r may return a constant string and leave the buffer unused, so
    // the returned pointer is what counts.
    const char* text = ::strerror_r(error, buffer, sizeof buffer);
    return text && *text ? std::string(text) + "\n" : std::string();
}

} // namespace platform
