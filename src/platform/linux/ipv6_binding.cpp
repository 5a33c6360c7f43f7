#include "platform/ipv6_binding.h"

#include <fcntl.h>
#include <linux/if_addr.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/network_adapters.h"
#include "platform/state_file.h"
#include "platform/system_paths.h"
#include "platform/unique_fd.h"
#include "rtnetlink.h"

namespace platform {

namespace {

// The names under /proc/sys/net/ipv6/conf that are not links: switching them would change
// every link (or every future one) of the namespace at once.
bool isPlainLinkName(std::string_view name)
{
    return !name.empty() && name.size() < IF_NAMESIZE && name != "." && name != ".." && name != "all"
        && name != "default" && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

// Loopback is no network adapter (the listing leaves it out): unbinding it would take ::1 from
// every local service of the namespace.
bool isLoopbackLink(const std::string& interfaceName)
{
    UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    std::memcpy(request.ifr_name, interfaceName.data(), std::min(interfaceName.size(), sizeof request.ifr_name - 1));
    return probe && ::ioctl(probe.get(), SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_LOOPBACK) != 0;
}

std::string settingPath(const std::string& interfaceName, const char* setting = "disable_ipv6")
{
    return "/proc/sys/net/ipv6/conf/" + interfaceName + "/" + setting;
}

// Switching IPv6 off on a Linux link drops the link's addresses and the routes through it, and
// switching it on again brings back only what the kernel makes by itself (the link-local
// address, what router advertisements give). Everything else the link had (set by hand, by a
// DHCPv6 or SLAAC client, by a network manager) is kept here in between, as the kernel described
// it, and handed back when IPv6 is bound again, with what remains of its lifetime.
constexpr std::size_t kMaximumSavedSize = 1 << 20;
constexpr std::uint32_t kForever = 0xFFFFFFFFu;

std::string savedConfigurationPath(const std::string& interfaceName)
{
    return commonAppDataPath() + "/VAXO/ipv6-links/" + interfaceName;
}

int readSetting(const std::string& interfaceName, const char* name)
{
    UniqueFd setting(::open(settingPath(interfaceName, name).c_str(), O_RDONLY | O_CLOEXEC));
    char text[16] = {};
    if (!setting || ::read(setting.get(), text, sizeof text - 1) <= 0)
        return 0;
    return std::atoi(text);
}

// Whether the kernel itself acts on router advertisements on the link (and so makes routes
// tagged "ra"); otherwise such routes come from a program that reads the advertisements.
bool kernelTakesRouterAdvertisements(const std::string& interfaceName)
{
    const int accept = readSetting(interfaceName, "accept_ra");
    return accept == 2 || (accept == 1 && readSetting(interfaceName, "forwarding") == 0);
}

bool isLinkAddress(const nlmsghdr* message, int index)
{
    if (message->nlmsg_type != RTM_NEWADDR || message->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
        return false;
    const auto* address = static_cast<const ifaddrmsg*>(NLMSG_DATA(message));
    return address->ifa_family == AF_INET6 && static_cast<int>(address->ifa_index) == index;
}

bool isKernelAddress(const nlmsghdr* message)
{
    const auto* address = static_cast<const ifaddrmsg*>(NLMSG_DATA(message));
    const rtnl::Attributes attributes = rtnl::messageAttributes(message, sizeof(ifaddrmsg), IFA_MAX);
    const std::uint32_t flags = attributes.u32(IFA_FLAGS, address->ifa_flags);
    // Temporary (privacy) addresses are the kernel's by construction: nobody else may add one.
    return attributes.u8(IFA_PROTO, IFAPROT_UNSPEC) != IFAPROT_UNSPEC || (flags & IFA_F_TEMPORARY) != 0;
}

// A unicast route through the link: its own outgoing link, or one of its hops' (multipath).
bool isLinkRoute(const nlmsghdr* message, int index)
{
    if (message->nlmsg_type != RTM_NEWROUTE || message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return false;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
    const rtnl::Attributes attributes = rtnl::messageAttributes(message, sizeof(rtmsg), RTA_MAX);
    if (route->rtm_family != AF_INET6 || route->rtm_type != RTN_UNICAST
        || attributes.u32(RTA_TABLE, route->rtm_table) == RT_TABLE_LOCAL)
        return false;
    if (static_cast<int>(attributes.u32(RTA_OIF)) == index)
        return true;
    const rtattr* multipath = attributes.get(RTA_MULTIPATH);
    if (multipath == nullptr)
        return false;
    const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(multipath));
    for (std::size_t left = RTA_PAYLOAD(multipath); left >= sizeof(rtnexthop);) {
        if (hop->rtnh_len < sizeof(rtnexthop) || hop->rtnh_len > left)
            return false;
        if (hop->rtnh_ifindex == index)
            return true;
        const auto length = std::min<std::size_t>(RTNH_ALIGN(hop->rtnh_len), left);
        left -= length;
        hop = reinterpret_cast<const rtnexthop*>(reinterpret_cast<const unsigned char*>(hop) + length);
    }
    return false;
}

bool isKernelRoute(const nlmsghdr* message, bool kernelTakesAdvertisements)
{
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
    return route->rtm_protocol == RTPROT_KERNEL || (route->rtm_protocol == RTPROT_RA && kernelTakesAdvertisements);
}

std::int64_t secondsNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// "<interface index> <seconds since the epoch>\n", then the kernel's messages for the
// addresses, then for the routes.
void saveConfiguration(const std::string& interfaceName, int index)
{
    rtnl::Socket socket;
    if (socket.open() != 0)
        return;
    std::string content = std::to_string(index) + " " + std::to_string(secondsNow()) + "\n";
    const auto message = [](const nlmsghdr* m) {
        return std::string(reinterpret_cast<const char*>(m), NLMSG_ALIGN(m->nlmsg_len));
    };
    // The kernel lists the newest address first; they are kept oldest first, so that adding
    // them again in turn gives the same order (the order source addresses are picked in).
    std::vector<std::string> addressMessages;
    ifaddrmsg addressHeader{};
    addressHeader.ifa_family = AF_INET6;
    rtnl::Request addresses(RTM_GETADDR, 0, &addressHeader, sizeof addressHeader);
    const auto keepAddress = [&](const nlmsghdr* m) {
        if (isLinkAddress(m, index) && !isKernelAddress(m))
            addressMessages.push_back(message(m));
    };
    if (socket.dump(addresses, keepAddress) != 0)
        return;
    for (auto it = addressMessages.rbegin(); it != addressMessages.rend(); ++it)
        content += *it;
    const bool kernelTakesAdvertisements = kernelTakesRouterAdvertisements(interfaceName);
    const auto keepRoute = [&](const nlmsghdr* m) {
        if (isLinkRoute(m, index) && !isKernelRoute(m, kernelTakesAdvertisements))
            content += message(m);
    };
    rtmsg routeHeader{};
    routeHeader.rtm_family = AF_INET6;
    rtnl::Request routes(RTM_GETROUTE, 0, &routeHeader, sizeof routeHeader);
    if (socket.dump(routes, keepRoute) != 0)
        return;
    if (content.find('\n') + 1 < content.size())
        writeStateFile(savedConfigurationPath(interfaceName), content, 0600);
}

std::uint32_t lessElapsed(std::uint32_t lifetime, std::int64_t elapsed)
{
    if (lifetime == kForever)
        return kForever;
    return lifetime > elapsed ? static_cast<std::uint32_t>(lifetime - elapsed) : 0;
}

// The request that adds a saved address or route again. The kernel reports lifetimes as what
// remained when it was asked; they are taken down by the time since, and a message whose
// lifetime ran out meanwhile gives none.
std::optional<rtnl::Request> restoreRequest(const nlmsghdr* message, bool isAddress, std::int64_t elapsed)
{
    const std::size_t familySize = isAddress ? sizeof(ifaddrmsg) : sizeof(rtmsg);
    rtnl::Request request(message->nlmsg_type, NLM_F_CREATE | NLM_F_REPLACE, NLMSG_DATA(message), familySize);
    const std::size_t start = NLMSG_ALIGN(NLMSG_LENGTH(familySize));
    int remaining = static_cast<int>(message->nlmsg_len > start ? message->nlmsg_len - start : 0);
    for (auto* attribute = reinterpret_cast<const rtattr*>(reinterpret_cast<const unsigned char*>(message) + start);
         RTA_OK(attribute, remaining); attribute = RTA_NEXT(attribute, remaining)) {
        if (isAddress && attribute->rta_type == IFA_CACHEINFO && RTA_PAYLOAD(attribute) >= sizeof(ifa_cacheinfo)) {
            ifa_cacheinfo lifetimes{};
            std::memcpy(&lifetimes, RTA_DATA(attribute), sizeof lifetimes);
            lifetimes.ifa_valid = lessElapsed(lifetimes.ifa_valid, elapsed);
            lifetimes.ifa_prefered = std::min(lessElapsed(lifetimes.ifa_prefered, elapsed), lifetimes.ifa_valid);
            if (lifetimes.ifa_valid == 0)
                return std::nullopt;
            request.addAttribute(IFA_CACHEINFO, &lifetimes, sizeof lifetimes);
        } else if (!isAddress && attribute->rta_type == RTA_CACHEINFO) {
            // Listed in clock ticks; a route is given its expiry in seconds.
            rta_cacheinfo cache{};
            std::memcpy(&cache, RTA_DATA(attribute), std::min<std::size_t>(sizeof cache, RTA_PAYLOAD(attribute)));
            if (cache.rta_expires == 0)
                continue;
            const long ticks = std::max(1L, ::sysconf(_SC_CLK_TCK));
            const std::int64_t seconds = (std::int64_t(cache.rta_expires) + ticks - 1) / ticks;
            if (seconds <= elapsed)
                return std::nullopt;
            request.addU32(RTA_EXPIRES, static_cast<std::uint32_t>(std::min<std::int64_t>(seconds - elapsed, kForever - 1)));
        } else {
            request.addAttribute(attribute->rta_type, RTA_DATA(attribute), RTA_PAYLOAD(attribute));
        }
    }
    return request;
}

// Hands the saved addresses and routes back; only to the very link they were taken from, and
// only messages of the two kinds saved.
void restoreConfiguration(const std::string& interfaceName, int index)
{
    const std::string path = savedConfigurationPath(interfaceName);
    std::string content;
    if (readStateFile(path, kMaximumSavedSize, content) != 0)
        return;
    removeStateFile(path);
    const std::size_t lineEnd = content.find('\n');
    if (lineEnd == std::string::npos)
        return;
    std::istringstream header(content.substr(0, lineEnd));
    int savedIndex = 0;
    std::int64_t savedAt = 0;
    header >> savedIndex;
    if (!header || savedIndex != index)
        return;
    // A copy an older version made has no time: its lifetimes are taken as they stand.
    const std::int64_t elapsed = header >> savedAt ? std::max<std::int64_t>(0, secondsNow() - savedAt) : 0;
    rtnl::Socket socket;
    if (socket.open() != 0)
        return;
    std::size_t at = lineEnd + 1;
    while (content.size() - at >= sizeof(nlmsghdr)) {
        nlmsghdr messageHeader{};
        std::memcpy(&messageHeader, content.data() + at, sizeof messageHeader);
        if (messageHeader.nlmsg_len < sizeof messageHeader || messageHeader.nlmsg_len > content.size() - at)
            return;
        // A copy of its own: the saved bytes need not be aligned for the headers.
        std::vector<unsigned char> copy(content.begin() + static_cast<std::ptrdiff_t>(at),
                                        content.begin() + static_cast<std::ptrdiff_t>(at + messageHeader.nlmsg_len));
        at += std::min<std::size_t>(NLMSG_ALIGN(messageHeader.nlmsg_len), content.size() - at);
        const auto* message = reinterpret_cast<const nlmsghdr*>(copy.data());
        const bool isAddress = isLinkAddress(message, index) && !isKernelAddress(message);
        if (!isAddress && !(isLinkRoute(message, index) && !isKernelRoute(message, false)))
            continue;
        if (auto request = restoreRequest(message, isAddress, elapsed))
            socket.transact(*request);
    }
}

} // namespace

bool resolveAdapter(const std::string& adapter, std::string& interfaceName)
{
    if (isPlainLinkName(adapter) && ::if_nametoindex(adapter.c_str()) != 0 && !isLoopbackLink(adapter)) {
        interfaceName = adapter;
        return true;
    }
    if (adapter.size() < 2 || adapter.front() != '{')
        return false;
    const std::string name = adapterInterfaceName(adapter);
    if (!isPlainLinkName(name) || isLoopbackLink(name))
        return false;
    interfaceName = name;
    return true;
}

int setIpv6Binding(const std::string& interfaceName, bool enable)
{
    if (!isPlainLinkName(interfaceName) || isLoopbackLink(interfaceName))
        return EINVAL;
    UniqueFd setting(::open(settingPath(interfaceName).c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!setting)
        return errno;
    const int index = static_cast<int>(::if_nametoindex(interfaceName.c_str()));
    // Saved only while bound: a second unbinding must not replace what the first one kept.
    if (!enable && index != 0 && ipv6Bound(interfaceName))
        saveConfiguration(interfaceName, index);
    const char value = enable ? '0' : '1';
    if (::write(setting.get(), &value, 1) != 1)
        return errno;
    if (enable && index != 0)
        restoreConfiguration(interfaceName, index);
    return 0;
}

bool listIpv6Bindings(std::vector<Ipv6BindingEntry>& entries, int& error)
{
    entries.clear();
    std::vector<AdapterClassEntry> adapters;
    if (!listAdapterClass(adapters, error))
        return false;
    for (const AdapterClassEntry& adapter : adapters) {
        if (adapter.componentId == "linux\\loopback" || !isPlainLinkName(adapter.interfaceName))
            continue;
        entries.push_back({ adapter.instanceId, adapter.interfaceName, adapter.componentId,
                            ipv6Bound(adapter.interfaceName) });
    }
    return true;
}

bool ipv6Bound(const std::string& interfaceName)
{
    if (!isPlainLinkName(interfaceName))
        return false;
    UniqueFd setting(::open(settingPath(interfaceName).c_str(), O_RDONLY | O_CLOEXEC));
    char value = 0;
    return setting && ::read(setting.get(), &value, 1) == 1 && value == '0';
}

} // namespace platform
