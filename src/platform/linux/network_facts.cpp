/*
 * Describes the machine's network links by joining several sources. The links come first from one
 * rtnetlink dump, their addresses are then attached by interface index, and adapter identities are
 * matched by interface name. Tunnel links get their device id from the component id and index,
 * while others are looked up in sysfs, with a made-up ROOT id when no known bus is found. The
 * joining happens on a local list, so a failed query leaves the caller's vector as it was. The
 * host name helper at the end is independent of the rest.
 */
#include "network_facts.h"

#include "platform/network_adapters.h"

#include "rtnetlink.h"

#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace platform::facts {

namespace {

// Appends one entry for each RTM_NEWLINK message. A dump that fails midway can leave entries
// behind, so the list is usable only when this returns true.
bool dumpLinks(std::vector<NetworkLink>& links, int& error)
{
    rtnl::Socket socket;
    if ((error = socket.open()) != 0)
        return false;
    ifinfomsg header {};
    header.ifi_family = AF_UNSPEC;
    rtnl::Request request(RTM_GETLINK, 0, &header, sizeof header);
    error = socket.dump(request, [&](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWLINK)
            return;
        const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
        const auto attributes = rtnl::messageAttributes(message, sizeof *info, IFLA_MAX);
        NetworkLink link;
        link.index = static_cast<std::uint32_t>(info->ifi_index);
        link.flags = info->ifi_flags;
        link.arpType = info->ifi_type;
        link.name = attributes.string(IFLA_IFNAME);
        link.operState = attributes.u8(IFLA_OPERSTATE, IF_OPER_UNKNOWN);
        // The length comes from the attribute itself, because hardware addresses are not six bytes
        // on every link type. Without the attribute the vector stays empty.
        if (const rtattr* address = attributes.get(IFLA_ADDRESS)) {
            const auto* bytes = static_cast<const std::uint8_t*>(RTA_DATA(address));
            link.hardwareAddress.assign(bytes, bytes + RTA_PAYLOAD(address));
        }
        link.kind = attributes.nested(IFLA_LINKINFO, IFLA_INFO_MAX).string(IFLA_INFO_KIND);
        links.push_back(std::move(link));
    });
    return error == 0;
}

// Adds addresses to links already in the list, so dumpLinks must have run first.
bool dumpAddresses(std::vector<NetworkLink>& links, int& error)
{
    rtnl::Socket socket;
    if ((error = socket.open()) != 0)
        return false;
    ifaddrmsg header {};
    header.ifa_family = AF_UNSPEC;
    rtnl::Request request(RTM_GETADDR, 0, &header, sizeof header);
    error = socket.dump(request, [&](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWADDR)
            return;
        const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(message));
        const auto attributes = rtnl::messageAttributes(message, sizeof *info, IFA_MAX);
        // On a point-to-point link IFA_ADDRESS is the peer; the link's own address is IFA_LOCAL.
        const rtattr* address = attributes.get(IFA_LOCAL);
        // IPv6 addresses without a peer carry only IFA_ADDRESS, so this fallback is what picks
        // them up.
        if (address == nullptr)
            address = attributes.get(IFA_ADDRESS);
        if (address == nullptr)
            return;
        const auto link = std::find_if(links.begin(), links.end(),
                                       [&](const NetworkLink& l) { return l.index == info->ifa_index; });
        // The link may have appeared after the link dump; its address is dropped rather than
        // creating a half-filled entry.
        if (link == links.end())
            return;
        char text[INET6_ADDRSTRLEN] = {};
        // The payload check keeps inet_ntop from reading past a short attribute. The buffer is
        // sized for IPv6, which also fits IPv4.
        if (info->ifa_family == AF_INET && RTA_PAYLOAD(address) >= sizeof(in_addr)) {
            ::inet_ntop(AF_INET, RTA_DATA(address), text, sizeof text);
            link->ipv4Addresses.push_back(text);
        } else if (info->ifa_family == AF_INET6 && RTA_PAYLOAD(address) >= sizeof(in6_addr)) {
            ::inet_ntop(AF_INET6, RTA_DATA(address), text, sizeof text);
            link->ipv6Addresses.push_back(text);
        }
    });
    return error == 0;
}

// A file that is missing or unreadable gives an empty string, which callers handle as an absent
// value.
std::string readLine(const fs::path& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// "0x8086" -> "8086".
std::string hexId(const fs::path& path)
{
    std::string value = readLine(path);
    if (value.rfind("0x", 0) == 0)
        value.erase(0, 2);
    return upper(value);
}

// The bus device a network device sits on, walking up through function devices such as virtio.
void describeDevice(NetworkLink& link)
{
    std::error_code error;
    // Resolving the symlink gives the real device path, whose parents can then be walked. Purely
    // virtual links have no device entry, so they return here with pnpDeviceId empty.
    fs::path device = fs::canonical("/sys/class/net/" + link.name + "/device", error);
    if (error)
        return;
    // Read before the walk starts, so a virtio card reports its own network driver and not the
    // driver of the PCI device beneath it.
    if (const fs::path driver = fs::read_symlink(device / "driver", error); !error)
        link.serviceName = driver.filename().string();
    // Nearest bus wins. For .../0000:00:03.0/virtio0 the first pass sees bus "virtio" and
    // continues, and the second sees "pci" and fills in the id. The loop ends at the root
    // directory or after eight levels.
    for (int depth = 0; depth < 8 && device.has_relative_path(); ++depth, device = device.parent_path()) {
        const std::string bus = fs::read_symlink(device / "subsystem", error).filename().string();
        if (error)
            continue;
        const std::string instance = upper(device.filename().string());
        if (bus == "pci") {
            link.pnpDeviceId = "PCI\\VEN_" + hexId(device / "vendor") + "&DEV_" + hexId(device / "device")
                + "&SUBSYS_" + hexId(device / "subsystem_device") + hexId(device / "subsystem_vendor")
                + "&REV_" + hexId(device / "revision") + "\\" + instance;
        } else if (bus == "usb" && fs::exists(device / "idVendor")) {
            // A USB network device usually hangs off an interface directory such as 1-2:1.0, which
            // has no idVendor; the walk then climbs to 1-2, which does.
            link.pnpDeviceId = "USB\\VID_" + hexId(device / "idVendor") + "&PID_" + hexId(device / "idProduct")
                + "\\" + instance;
        } else if (bus == "vmbus") {
            const std::string id = readLine(device / "device_id");
            link.pnpDeviceId = "VMBUS\\" + upper(id.empty() ? instance : id);
        } else {
            continue;
        }
        link.physical = true;
        return;
    }
}

// Pads to at least four digits: index 7 with "NET" gives ROOT\NET\0007, and 12345 stays 12345.
// Sixteen bytes hold any 32-bit index.
std::string rootDeviceId(const char* service, std::uint32_t index)
{
    char number[16];
    std::snprintf(number, sizeof number, "%04u", index);
    return std::string("ROOT\\") + service + "\\" + number;
}

bool ipv6EnabledOn(const std::string& name)
{
    std::ifstream file("/proc/sys/net/ipv6/conf/" + name + "/disable_ipv6");
    int disabled = 1;
    // A missing or unreadable setting counts as IPv6 being off.
    return static_cast<bool>(file >> disabled) && disabled == 0;
}

} // namespace

int listNetworkLinks(std::vector<NetworkLink>& links)
{
    std::vector<NetworkLink> found;
    int error = 0;
    // The order matters, as addresses need the links in place. The EIO fallback keeps a failure
    // from being returned as 0.
    if (!dumpLinks(found, error) || !dumpAddresses(found, error))
        return error ? error : EIO;
    std::vector<AdapterClassEntry> identities;
    if (!listAdapterClass(identities, error))
        return error ? error : EIO;

    links.clear();
    for (NetworkLink& link : found) {
        if (link.arpType == ARPHRD_LOOPBACK)
            continue;
        const auto identity = std::find_if(identities.begin(), identities.end(),
                                           [&](const AdapterClassEntry& e) { return e.interfaceName == link.name; });
        // Renamed between the two dumps: the next scan sees it under its new name.
        if (identity == identities.end())
            continue;
        link.componentId = identity->componentId;
        link.instanceId = identity->instanceId;
        link.ipv6Enabled = ipv6EnabledOn(link.name);
        if (link.componentId == kTapComponentId || link.componentId == kTunComponentId
            || link.componentId == kWireGuardComponentId) {
            link.serviceName = link.componentId;
            link.pnpDeviceId = rootDeviceId("NET", link.index);
        } else {
            describeDevice(link);
            // Still empty when the device is on none of the recognised buses, even if a driver
            // name was found. A veth link with index 12 becomes ROOT\VMS_MP\0012.
            if (link.pnpDeviceId.empty())
                link.pnpDeviceId = rootDeviceId(link.kind == "veth" ? "VMS_MP" : "NET", link.index);
            if (link.serviceName.empty())
                link.serviceName = link.kind.empty() ? "ethernet" : link.kind;
        }
        links.push_back(std::move(link));
    }
    std::sort(links.begin(), links.end(), [](const NetworkLink& a, const NetworkLink& b) { return a.index < b.index; });
    return 0;
}

std::string computerName()
{
    // One byte is held back from gethostname so that a truncated name still ends in a NUL.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return ".";
    std::string text;
    // Only the part before the first dot is used, and characters other than letters and digits
    // become dashes: "my_host.lan" gives "MY-HOST".
    for (const char* p = name; *p && *p != '.'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        text += std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '-';
    }
    return text.empty() ? "." : text;
}

} // namespace platform::facts
