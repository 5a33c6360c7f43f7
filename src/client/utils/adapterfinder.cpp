/*
 * Finds tunnel adapters by joining two system lists. The first pass collects the instance GUIDs of
 * device entries whose component id is in a fixed table; the second lists the IPv4 adapters and
 * keeps those whose name is one of these GUIDs. The kept records and the options live in one
 * process-wide state, and callers get a reference to the cache itself, so a later scan changes
 * what they see. Options are read during a scan and should be set before the first one.
 */
#include "utils/adapterfinder.h"

#include "platform/network_adapters.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace Vaxon {

namespace {

// The line is used as a printf format with the GUID as its only argument, so it must hold exactly
// one %s.
struct TunnelComponent {
    const char* componentId;
    const char* line;
};

// Component ids of the tunnel adapters and the trace line of each; compared lower-cased.
const TunnelComponent kTunnelComponents[] = {
    {"tap0901", "TAP GUID: %s\n"},
    {"root\\tap0901", "TAP GUID: %s\n"},
    {"wintun", "TUN GUID: %s\n"},
    {"WireGuard", "WireGuard GUID: %s\n"},
};

std::string lowerCase(std::string text)
{
    // Passing a negative char to tolower is undefined, so each byte goes through unsigned char
    // first.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The process-wide state of discovery: the records of the last scan and the host's options.
struct DiscoveryState {
    // Empty means either "not scanned yet" or "nothing found"; in both cases
    // findAdapterLuids(false) scans again.
    std::vector<AdapterFinder::Adapter> cache;
    AdapterFinder::Options options;
};

DiscoveryState& state()
{
    // Built on first use, so setOptions() works even when called during the start-up of other
    // static objects.
    static DiscoveryState s;
    return s;
}

// The first text is a format that needs exactly one %d; the second is printed literally.
void printCount(std::size_t count, const char* someFormat, const char* noneLine)
{
    if (count)
        std::printf(someFormat, static_cast<int>(count));
    else
        std::printf("%s", noneLine);
}

void printAdapter(const platform::Ipv4Adapter& a, bool isTunnel, const std::string& foundLabel)
{
    std::printf("\tLength of the IP_ADAPTER_ADDRESS struct: %ld\n", static_cast<long>(a.length));
    std::printf("\tIfIndex (IPv4 interface): %lu\n", static_cast<unsigned long>(a.ifIndex));
    std::printf("\tAdapter name: %s\n", a.adapterName.c_str());
    std::printf("\tLuid value: %llu\n", static_cast<unsigned long long>(a.luid));
    printCount(a.unicastAddresses.size(), "\tNumber of Unicast Addresses: %d\n", "\tNo Unicast Addresses\n");
    printCount(a.anycastAddresses.size(), "\tNumber of Anycast Addresses: %d\n", "\tNo Anycast Addresses\n");
    printCount(a.multicastAddresses.size(), "\tNumber of Multicast Addresses: %d\n", "\tNo Multicast Addresses\n");
    printCount(a.dnsServerAddresses.size(), "\tNumber of DNS Server Addresses: %d\n",
               "\tNo DNS Server Addresses\n");
    std::printf("\tDNS Suffix: %s\n", a.dnsSuffix.c_str());
    std::printf("\tDescription: %s\n", a.description.c_str());
    if (isTunnel)
        std::printf("\t *Found %s adapter: %s\n", foundLabel.c_str(), a.description.c_str());
    std::printf("\tFriendly name: %s\n", a.friendlyName.c_str());
    if (!a.physicalAddress.empty()) {
        std::printf("\tPhysical address: ");
        // Bytes are joined by dashes and the last one ends the line: 0x00, 0x1A, 0x2B prints
        // "00-1A-2B".
        for (std::size_t i = 0; i < a.physicalAddress.size(); ++i)
            std::printf(i + 1 == a.physicalAddress.size() ? "%.2X\n" : "%.2X-", a.physicalAddress[i]);
    }
    std::printf("\tFlags: %ld\n", static_cast<long>(a.flags));
    std::printf("\tMtu: %lu\n", static_cast<unsigned long>(a.mtu));
    std::printf("\tIfType: %ld\n", static_cast<long>(a.ifType));
    std::printf("\tOperStatus: %ld\n", static_cast<long>(a.operStatus));
    std::printf("\tIpv6IfIndex (IPv6 interface): %u\n", a.ipv6IfIndex);
    std::printf("\tZoneIndices (hex): ");
    for (const std::uint32_t zone : a.zoneIndices)
        std::printf("%lx ", static_cast<unsigned long>(zone));
    std::printf("\n");
    std::printf("\tTransmit link speed: %llu\n", static_cast<unsigned long long>(a.transmitLinkSpeed));
    std::printf("\tReceive link speed: %llu\n", static_cast<unsigned long long>(a.receiveLinkSpeed));
    std::printf("\tNumber of IP Adapter Prefix entries: %d\n", static_cast<int>(a.prefixes.size()));
    std::printf("\n");
}

} // namespace

void printAdapterQueryFailure(int error)
{
    std::printf("Call to GetAdaptersAddresses failed with error: %d\n", error);
    // This code has its own fixed wording and skips the system's message.
    if (error == platform::kAdapterListNoData) {
        std::printf("\tNo addresses were found for the requested parameters\n");
        return;
    }
    const std::string message = platform::adapterErrorMessage(error);
    if (!message.empty())
        std::printf("\tError: %s", message.c_str());
}

void AdapterFinder::setOptions(Options options)
{
    state().options = std::move(options);
}

AdapterFinder::Options AdapterFinder::killSwitchToolOptions()
{
    Options options;
    options.foundAdapterLabel = "TUN/TAP/WG";
    options.exitOnQueryFailure = true;
    return options;
}

std::set<std::string> AdapterFinder::findAdapterGuids()
{
    std::set<std::string> guids;
    std::vector<platform::AdapterClassEntry> entries;
    int error = 0;
    if (!platform::listAdapterClass(entries, error)) {
        std::printf("Cannot get adapters\n");
        return guids;
    }
    for (const auto& entry : entries) {
        const std::string componentId = lowerCase(entry.componentId);
        for (const auto& component : kTunnelComponents) {
            // Both sides are lower-cased because the table itself has mixed case: "WireGuard" and
            // "wireguard" are the same component here.
            if (componentId != lowerCase(component.componentId))
                continue;
            // The set drops a repeated GUID, though its trace line is printed for each matching
            // entry.
            guids.insert(entry.instanceId);
            std::printf(component.line, entry.instanceId.c_str());
            break;
        }
    }
    return guids;
}

const std::vector<AdapterFinder::Adapter>& AdapterFinder::findAdapterLuids(bool refresh)
{
    DiscoveryState& s = state();
    // An empty cache never satisfies this test, so a machine without a tunnel adapter is scanned
    // on every call.
    if (!refresh && !s.cache.empty())
        return s.cache;

    const std::set<std::string> guids = findAdapterGuids();
    // The kill-switch tool starts from nothing, as a failed query must not leave stale records;
    // the GUI empties the cache only once a new list is in hand.
    if (s.options.exitOnQueryFailure)
        s.cache.clear();

    std::vector<platform::Ipv4Adapter> adapters;
    const int error = platform::listIpv4Adapters(adapters);
    // The returned records do not tell that the query failed; only the printed trace does. With
    // the GUI's options and an error other than "no data", the caller gets the records of the last
    // good scan.
    if (error != 0) {
        printAdapterQueryFailure(error);
        if (error == platform::kAdapterListNoData)
            s.cache.clear(); // a machine without adapters really has no tunnel adapters
        else if (s.options.exitOnQueryFailure
            && !platform::adapterErrorMessage(error).empty()) {
            std::fflush(stdout);
            std::exit(1);
        }
        return s.cache;
    }

    // The same vector is refilled, so references from earlier calls stay valid and show the new
    // records, while pointers or iterators to single records do not survive.
    s.cache.clear();
    for (const auto& adapter : adapters) {
        // The comparison is exact, so the adapter name and the instance id must spell the GUID
        // alike, including braces and letter case.
        const bool isTunnel = guids.count(adapter.adapterName) != 0;
        // Every listed adapter is traced, but only tunnel adapters are cached.
        printAdapter(adapter, isTunnel, s.options.foundAdapterLabel);
        if (isTunnel)
            s.cache.push_back({adapter.ifIndex, adapter.adapterName, adapter.friendlyName, adapter.luid});
    }
    return s.cache;
}

} // namespace Vaxon
