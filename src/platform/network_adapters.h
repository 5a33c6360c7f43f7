#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The machine's network adapters, in the shape the Windows-born code asks for them: the network
// adapter device class (which adapters are installed and of which component) and the IPv4 adapter
// list (which adapters are enabled, with their addresses and gateways). Everything is read from
// the kernel through rtnetlink, so it always describes the caller's own network namespace.
namespace platform {

// ---- Adapter identity --------------------------------------------------------------------------
// Windows names an adapter by its instance GUID and shows a friendly name; Linux has only the
// interface name and index. Every user of adapter identity maps them the same way, here:
//   adapter name (instance GUID) = name-based UUID (v5), upper case, in braces, of the link's key
//   friendly name                = the interface name
//   LUID                         = the interface index
// A link's key survives a rename: it is the tag our tools keep in the link's alias when they
// create or rename the link, and the interface name for a link without one. The alias reads
// "VAXO adapter <key>", followed by " (created by tapinstall)" on a link the setup created.

// "{XXXXXXXX-XXXX-5XXX-XXXX-XXXXXXXXXXXX}" for a key; the same key always gives the same text, on
// every machine.
std::string adapterInstanceId(std::string_view key);
// The namespace the instance ids are derived in (RFC 4122 section 4.3), as canonical text.
extern const char* const kAdapterIdNamespace;

// The instance id of the link called `interfaceName` whose alias is `alias`.
std::string linkInstanceId(std::string_view interfaceName, std::string_view alias);
// Whether `alias` marks a link that the setup created (createAdapterTag with createdBySetup).
bool adapterCreatedBySetup(std::string_view alias);

// Writes the tag of the link with `index` into its alias, so that its instance id outlives a
// rename. For a link the setup has just created (`createdBySetup`), the key is "<name>/<index>",
// which no interface name can equal, and the tag says who created it. Before a rename, a link
// keeps the instance id it has: a tagged link is left as it is, an untagged one gets its current
// name as key; an alias someone else wrote is never replaced (EEXIST, and the rename will change
// the id). 0 or an errno.
int tagAdapter(int index, bool createdBySetup);

// The current interface name of the link whose instance id is `instanceId` (letter case
// ignored); empty when there is none.
std::string adapterInterfaceName(const std::string& instanceId);

inline std::uint64_t adapterLuid(std::uint32_t ifIndex) { return ifIndex; }

// ---- Device class ------------------------------------------------------------------------------
// Component ids as the Windows drivers register them, given to the link kinds that play their
// part here: a kernel tun device in TAP mode is OpenVPN's TAP adapter, one in TUN mode is the
// wintun adapter, and a WireGuard link (kernel, or wireguard-go's tun device) is WireGuard's.
inline constexpr const char* kTapComponentId = "tap0901";
inline constexpr const char* kTunComponentId = "wintun";
inline constexpr const char* kWireGuardComponentId = "WireGuard";

struct AdapterClassEntry {
    std::string interfaceName;
    // kTapComponentId, kTunComponentId, kWireGuardComponentId, or for any other link
    // "linux\<kind>" (the rtnetlink link kind, "loopback" or "ethernet" when it has none).
    std::string componentId;
    std::string instanceId; // linkInstanceId of the link
};

// Every link of the namespace, up or down, in interface index order. False with the errno in
// `error` when the kernel cannot be asked.
bool listAdapterClass(std::vector<AdapterClassEntry>& entries, int& error);

// ---- IPv4 adapter list -------------------------------------------------------------------------
// The code a listing gives when no adapter is enabled (Windows ERROR_NO_DATA).
inline constexpr int kAdapterListNoData = 232;

// Interface types (IANA ifType) and operational states (IF_OPER_STATUS) as Windows reports them.
enum AdapterIfType : std::uint32_t {
    kIfTypeOther = 1,
    kIfTypeEthernet = 6,
    kIfTypeLoopback = 24,
    kIfTypePropVirtual = 53,
    kIfTypeWireless = 71,
};
enum AdapterOperStatus : std::uint32_t {
    kOperUp = 1,
    kOperDown = 2,
    kOperTesting = 3,
    kOperUnknown = 4,
    kOperDormant = 5,
    kOperNotPresent = 6,
    kOperLowerLayerDown = 7,
};

struct Ipv4Adapter {
    std::uint32_t length = sizeof(Ipv4Adapter);
    std::uint32_t ifIndex = 0;
    std::string adapterName;       // linkInstanceId of the link
    std::uint64_t luid = 0;        // adapterLuid(ifIndex)
    std::vector<std::string> unicastAddresses;   // dotted IPv4, kernel order
    std::vector<std::string> anycastAddresses;   // Linux has none for IPv4
    std::vector<std::string> multicastAddresses; // joined IPv4 groups (/proc/net/igmp)
    std::vector<std::string> dnsServerAddresses; // Linux keeps no per-link servers: empty
    std::string dnsSuffix;                       // empty, for the same reason
    std::string description;                     // the interface name
    std::string friendlyName;                    // the interface name
    std::vector<std::uint8_t> physicalAddress;   // empty for tun and WireGuard links
    std::uint32_t flags = 0;                     // the kernel's IFF_* link flags
    std::uint32_t mtu = 0;
    std::uint32_t ifType = kIfTypeOther;
    std::uint32_t operStatus = kOperUnknown;
    std::uint32_t ipv6IfIndex = 0;               // 0 when IPv6 is off on the link
    std::array<std::uint32_t, 16> zoneIndices{};
    std::uint64_t transmitLinkSpeed = 0;         // bit/s; 0 when the driver does not say
    std::uint64_t receiveLinkSpeed = 0;
    std::vector<std::string> prefixes;           // "a.b.c.d/n" on-link prefixes of the addresses
    // Gateways of the link, the first one first. The rule for "first" lives in
    // linux/network_adapters.cpp (linkGateways).
    std::vector<std::string> gateways;
};

// The IPv4 adapter list: every enabled (administratively up) link, in interface index order.
// Returns 0, kAdapterListNoData when no link is up, or the errno of a failed kernel query.
// `adapters` holds the result only when 0 is returned.
int listIpv4Adapters(std::vector<Ipv4Adapter>& adapters);

// The system's text for an error code of listIpv4Adapters, ending in a line feed; empty when the
// system has none.
std::string adapterErrorMessage(int error);

} // namespace platform
