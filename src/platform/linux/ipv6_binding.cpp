#include "platform/ipv6_binding.h"

#include <fcntl.h>
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include <string_view>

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

std::string settingPath(const std::string& interfaceName)
{
    return "/proc/sys/net/ipv6/conf/" + interfaceName + "/disable_ipv6";
}

// Switching IPv6 off on a Linux link drops the link's addresses and the routes through it, and
// switching it on again brings back only what the kernel makes by itself (the link-local
// address, router advertisements). What the user or the system configured by hand is kept here
// in between, as the kernel described it, and handed back when IPv6 is bound again.
constexpr std::size_t kMaximumSavedSize = 1 << 20;

std::string savedConfigurationPath(const std::string& interfaceName)
{
    return commonAppDataPath() + "/VAXO/ipv6-links/" + interfaceName;
}

bool isOwnAddress(const nlmsghdr* message, int index)
{
    if (message->nlmsg_type != RTM_NEWADDR || message->nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg)))
        return false;
    const auto* address = static_cast<const ifaddrmsg*>(NLMSG_DATA(message));
    const rtnl::Attributes attributes = rtnl::messageAttributes(message, sizeof(ifaddrmsg), IFA_MAX);
    const std::uint32_t flags = attributes.u32(IFA_FLAGS, address->ifa_flags);
    return address->ifa_family == AF_INET6 && static_cast<int>(address->ifa_index) == index
        && address->ifa_scope != RT_SCOPE_LINK && (flags & IFA_F_PERMANENT) != 0;
}

bool isOwnRoute(const nlmsghdr* message, int index)
{
    if (message->nlmsg_type != RTM_NEWROUTE || message->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg)))
        return false;
    const auto* route = static_cast<const rtmsg*>(NLMSG_DATA(message));
    const rtnl::Attributes attributes = rtnl::messageAttributes(message, sizeof(rtmsg), RTA_MAX);
    // The kernel's own routes (prefix, local, multicast) and those learnt from router
    // advertisements come back by themselves.
    return route->rtm_family == AF_INET6 && route->rtm_type == RTN_UNICAST
        && route->rtm_protocol != RTPROT_KERNEL && route->rtm_protocol != RTPROT_RA
        && attributes.u32(RTA_TABLE, route->rtm_table) != RT_TABLE_LOCAL
        && static_cast<int>(attributes.u32(RTA_OIF)) == index;
}

// "<interface index>\n", then the kernel's messages for the addresses, then for the routes.
void saveConfiguration(const std::string& interfaceName, int index)
{
    rtnl::Socket socket;
    if (socket.open() != 0)
        return;
    std::string content = std::to_string(index) + "\n";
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
        if (isOwnAddress(m, index))
            addressMessages.push_back(message(m));
    };
    if (socket.dump(addresses, keepAddress) != 0)
        return;
    for (auto it = addressMessages.rbegin(); it != addressMessages.rend(); ++it)
        content += *it;
    const auto keepRoute = [&](const nlmsghdr* m) {
        if (isOwnRoute(m, index))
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

// Hands the saved addresses and routes back, each as the kernel described it; only to the very
// link they were taken from, and only messages of the two kinds saved.
void restoreConfiguration(const std::string& interfaceName, int index)
{
    const std::string path = savedConfigurationPath(interfaceName);
    std::string content;
    if (readStateFile(path, kMaximumSavedSize, content) != 0)
        return;
    removeStateFile(path);
    const std::size_t lineEnd = content.find('\n');
    if (lineEnd == std::string::npos || content.substr(0, lineEnd) != std::to_string(index))
        return;
    rtnl::Socket socket;
    if (socket.open() != 0)
        return;
    std::size_t at = lineEnd + 1;
    while (content.size() - at >= sizeof(nlmsghdr)) {
        nlmsghdr header{};
        std::memcpy(&header, content.data() + at, sizeof header);
        if (header.nlmsg_len < sizeof header || header.nlmsg_len > content.size() - at)
            return;
        // A copy of its own: the saved bytes need not be aligned for the headers.
        std::vector<unsigned char> copy(content.begin() + static_cast<std::ptrdiff_t>(at),
                                        content.begin() + static_cast<std::ptrdiff_t>(at + header.nlmsg_len));
        at += std::min<std::size_t>(NLMSG_ALIGN(header.nlmsg_len), content.size() - at);
        const auto* message = reinterpret_cast<const nlmsghdr*>(copy.data());
        const bool isAddress = isOwnAddress(message, index);
        if (!isAddress && !isOwnRoute(message, index))
            continue;
        const std::size_t familySize = isAddress ? sizeof(ifaddrmsg) : sizeof(rtmsg);
        rtnl::Request request(message->nlmsg_type, NLM_F_CREATE | NLM_F_REPLACE, NLMSG_DATA(message), familySize);
        const std::size_t start = NLMSG_ALIGN(NLMSG_LENGTH(familySize));
        int remaining = static_cast<int>(message->nlmsg_len > start ? message->nlmsg_len - start : 0);
        for (auto* attribute = reinterpret_cast<const rtattr*>(copy.data() + start); RTA_OK(attribute, remaining);
             attribute = RTA_NEXT(attribute, remaining))
            request.addAttribute(attribute->rta_type, RTA_DATA(attribute), RTA_PAYLOAD(attribute));
        socket.transact(request);
    }
}

} // namespace

bool resolveAdapter(const std::string& adapter, std::string& interfaceName)
{
    if (isPlainLinkName(adapter) && ::if_nametoindex(adapter.c_str()) != 0) {
        interfaceName = adapter;
        return true;
    }
    if (adapter.size() < 2 || adapter.front() != '{')
        return false;
    const std::string name = adapterInterfaceName(adapter);
    if (!isPlainLinkName(name))
        return false;
    interfaceName = name;
    return true;
}

int setIpv6Binding(const std::string& interfaceName, bool enable)
{
    if (!isPlainLinkName(interfaceName))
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
