#include "platform/ipv6_binding.h"

#include <fcntl.h>
#include <net/if.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/network_adapters.h"
#include "platform/unique_fd.h"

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
    const char value = enable ? '0' : '1';
    if (::write(setting.get(), &value, 1) != 1)
        return errno;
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
