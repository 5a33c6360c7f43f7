#pragma once

// Internal to the platform layer: what the models of the registry and of WMI know about the
// network links of the caller's namespace, gathered in one go from rtnetlink and sysfs.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::facts {

struct NetworkLink {
    std::uint32_t index = 0;
    std::string name;
    unsigned flags = 0;         // IFF_*
    std::uint8_t operState = 0; // IF_OPER_*
    unsigned short arpType = 0; // ARPHRD_*
    std::string kind;           // rtnetlink link kind, empty for a plain device
    std::vector<std::uint8_t> hardwareAddress;
    std::string componentId;    // adapter discovery's component id (network_adapters.h)
    std::string instanceId;     // adapter discovery's instance id (network_adapters.h)
    std::vector<std::string> ipv4Addresses;
    std::vector<std::string> ipv6Addresses;
    bool ipv6Enabled = false;
    // Plug-and-play device id as Windows would give it: "PCI\...", "USB\...", "VMBUS\..." for a
    // device on that bus, "ROOT\VMS_MP\<n>" for a veth link (a virtual machine's switch port),
    // "ROOT\NET\<n>" for any other virtual link.
    std::string pnpDeviceId;
    // The driver's service name: "tap0901", "wintun" or "WireGuard" for tunnel links (their
    // component ids), else the kernel driver or the link kind.
    std::string serviceName;
    bool physical = false; // on a hardware bus
};

// Every link but loopback, in interface index order; 0 or the errno of a failed kernel query.
int listNetworkLinks(std::vector<NetworkLink>& links);

// The machine's name for object paths: the host name in upper case, "." when it has none.
std::string computerName();

} // namespace platform::facts
