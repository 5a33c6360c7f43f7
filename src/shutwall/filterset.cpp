/*
 * Holds the fixed table of kill-switch filters and turns its rows into engine filters, group by
 * group. A builder such as lanFilters pairs row numbers with conditions, addAll hands each pair to
 * add, and filterFor joins it with the table entry, the provider and the sublayer. Removal needs
 * no conditions: it walks the same row numbers and deletes by key. The session installs provider,
 * sublayer and filters in that order and removes them in reverse.
 */
#include "shutwall/filterset.h"

#include <ios>

namespace Vaxon::ShutWall {

using platform::FilterAction;
using platform::FilterEngine;
using platform::FilterLayer;

namespace {

// The blocks carry no conditions and match everything at their layers, so a permit has an effect
// only because its weight is above theirs. The two values must keep that order.
constexpr std::uint8_t kBlockWeight = 0;
constexpr std::uint8_t kPermitWeight = 15;

constexpr FilterLayer kConnectV4 = FilterLayer::AuthConnectV4;
constexpr FilterLayer kAcceptV4 = FilterLayer::AuthRecvAcceptV4;
constexpr FilterLayer kConnectV6 = FilterLayer::AuthConnectV6;
constexpr FilterLayer kAcceptV6 = FilterLayer::AuthRecvAcceptV6;
constexpr FilterAction kBlock = FilterAction::Block;
constexpr FilterAction kPermit = FilterAction::Permit;

struct Range {
    std::uint32_t address;
    std::uint32_t mask;
};

const Range kPrivateRanges[] = {
    {0x0A000000, 0xFF000000}, // 10.0.0.0/8
    {0xAC100000, 0xFFF00000}, // 172.16.0.0/12
    {0xC0A80000, 0xFFFF0000}, // 192.168.0.0/16
    {0xA9FE0000, 0xFFFF0000}, // 169.254.0.0/16
};

const Range kMulticastRanges[] = {
    {0xE0000000, 0xFFFFFF00}, // 224.0.0.0/24
    {0xEFFFFFFA, 0xFFFFFFFF}, // 239.255.255.250
    {0xEFFFFFFB, 0xFFFFFFFF}, // 239.255.255.251
};

// N is deduced from the array, so a range added to a table gets its condition with no count to
// update. Each range takes the slot of its index.
template <std::size_t N>
ConditionList rangeConditions(const Range (&ranges)[N])
{
    ConditionList list;
    for (std::size_t i = 0; i < N; ++i)
        list.setRemoteSubnet(i, ranges[i].address, ranges[i].mask);
    return list;
}

// Prints the outcome of a provider or sublayer change; `harmless` (already there, already gone)
// counts as success.
bool reported(platform::FilterResult result, platform::FilterResult harmless, std::ostream& err, const char* success,
              const char* failure)
{
    const bool ok = result == platform::kFilterOk || result == harmless;
    err << (ok ? success : failure) << "\n";
    return ok;
}

// Traffic the machine routes for others (containers, virtual machines) meets the blocks, the
// tunnel, the relay and the LAN; loopback and this machine's own DHCP are no concern of theirs.
bool judgesRoutedTraffic(FilterGroup group)
{
    return group != FilterGroup::Loopback && group != FilterGroup::Dhcp;
}

ConditionList loopbackConditions()
{
    ConditionList list;
    list.setLoopback(0);
    return list;
}

} // namespace

// Later runs find the provider and the sublayer by these keys alone. With a changed key, a removal
// would miss what an earlier run installed and still report success, since not found counts as
// deleted.
const char* const FilterProvider::kKey = "{C9B77ADE-0A7A-40AC-AABA-C52182B50F0F}";
const char* const FilterSublayer::kKey = "{A803B0F6-0493-47B7-8187-48CC80C12838}";

platform::FilterProviderInfo FilterProvider::info() const
{
    return {kKey, "VAXO", "VAXO shutwall filter", true};
}

bool FilterProvider::install(FilterEngine& engine, std::ostream& err) const
{
    return reported(engine.addProvider(info()), platform::kFilterAlreadyExists, err, "Provider: Installed success",
                    "Provider: Cannot install provider");
}

bool FilterProvider::remove(FilterEngine& engine, std::ostream& err) const
{
    return reported(engine.deleteProviderByKey(kKey), platform::kFilterNotFound, err, "Provider: Deleted success",
                    "Provider: Cannot find and delete provider");
}

platform::FilterSublayerInfo FilterSublayer::info() const
{
    return {kKey, "VAXO shutwall sublayer", "VAXO shutwall primary sublayer", FilterProvider::kKey, 0, true};
}

bool FilterSublayer::install(FilterEngine& engine, std::ostream& err) const
{
    return reported(engine.addSublayer(info()), platform::kFilterAlreadyExists, err, "SubLayer: Installed success",
                    "SubLayer: Cannot install sublayer");
}

bool FilterSublayer::remove(FilterEngine& engine, std::ostream& err) const
{
    return reported(engine.deleteSublayerByKey(kKey), platform::kFilterNotFound, err, "SubLayer: Deleted success",
                    "SubLayer: Cannot find and delete sublayer");
}

// Row n is element n - 1. The builders and the ranges in remove use these numbers as literals, so
// a row inserted in the middle would shift the later ones onto the wrong conditions. Removal finds
// installed filters by key, so changing a key leaves the earlier filter behind. The table is built
// on the first call and the reference stays valid until the program ends.
const std::vector<FilterRow>& filterRows()
{
    static const std::vector<FilterRow> rows = {
        {"{168F1ECB-0591-43C5-8EBB-F75E03CAF7D6}", "VAXO: disable networks (IPv4)", kConnectV4, kBlock, FilterGroup::Deny},
        {"{8365F9B4-A88C-4483-9A41-8F319F3C8797}", "VAXO: disable networks (IPv4)", kAcceptV4, kBlock, FilterGroup::Deny},
        {"{257AA3B9-C774-4566-B31F-1283E6FCE8D9}", "VAXO: disable networks (IPv6)", kConnectV6, kBlock, FilterGroup::Deny},
        {"{EB49E123-6523-48EC-9A33-351807C17348}", "VAXO: disable networks (IPv6)", kAcceptV6, kBlock, FilterGroup::Deny},
        {"{A3B176D8-B723-4CD8-9451-25317B3ABDA7}", "VAXO: allow loopback (IPv4)", kConnectV4, kPermit, FilterGroup::Loopback},
        {"{1E4BDDF7-BEB7-47BA-A8ED-F851CBE21C62}", "VAXO: allow loopback (IPv4)", kAcceptV4, kPermit, FilterGroup::Loopback},
        {"{7AD469B5-1E26-4FF2-9329-B129974E8D0E}", "VAXO: allow loopback (IPv6)", kConnectV6, kPermit, FilterGroup::Loopback},
        {"{540E097E-965C-4D0A-ADA3-1211C94C9364}", "VAXO: allow loopback (IPv6)", kAcceptV6, kPermit, FilterGroup::Loopback},
        {"{EBE13BD1-96F0-41D2-91C3-2F894FBD363E}", "VAXO: allow VPN tunnel (IPv4)", kConnectV4, kPermit, FilterGroup::Tunnel},
        {"{9C1E4940-9939-464B-963F-B50506CC2EC3}", "VAXO: allow VPN tunnel (IPv4)", kAcceptV4, kPermit, FilterGroup::Tunnel},
        {"{420D5436-2F23-4000-9F1E-4CDFC8BC1866}", "VAXO: allow VPN tunnel (IPv6)", kConnectV6, kPermit, FilterGroup::Tunnel},
        {"{995CD1DA-DECE-4D34-BD33-460A4054B08F}", "VAXO: allow VPN tunnel (IPv6)", kAcceptV6, kPermit, FilterGroup::Tunnel},
        {"{0B4D6D93-C192-4FBA-8270-FB164567CA63}", "VAXO: allow VPN relay (IPv4)", kConnectV4, kPermit, FilterGroup::Tunnel},
        {"{32E6B09B-0B5D-4AA2-BC97-E26794084B4A}", "VAXO: allow LAN traffic (IPv4)", kConnectV4, kPermit, FilterGroup::Lan},
        {"{42AA526B-92CB-4B53-B7C6-2F567174AF99}", "VAXO: allow LAN multicast (IPv4)", kConnectV4, kPermit, FilterGroup::Lan},
        {"{7C499A83-D05B-4D20-AD75-69A3010555FE}", "VAXO: allow hosting services in a LAN (IPv4)", kAcceptV4, kPermit,
         FilterGroup::Lan},
        {"{2E9ED966-6EA9-4B0C-ABC4-F2E269D3A9D0}", "VAXO: allow LAN traffic (IPv6)", kConnectV6, kPermit, FilterGroup::LanIpv6},
        {"{B6B2364F-79B5-4835-AFC2-6893EDD7467F}", "VAXO: allow LAN multicast (IPv6)", kConnectV6, kPermit, FilterGroup::LanIpv6},
        {"{8C3295B4-CE79-47A3-A183-083D99E1C957}", "VAXO: allow hosting services in a LAN (IPv6)", kAcceptV6, kPermit,
         FilterGroup::LanIpv6},
        {"{107AD9BF-52D3-4F9B-A0F5-C8BC050270E6}", "VAXO filter: allow inbound DHCP request (IPv4)", kAcceptV4, kPermit,
         FilterGroup::Dhcp},
        {"{8DC9DE8B-DCFF-4B96-B4DE-BDAB20119DCC}", "VAXO filter: allow outbound DHCP request (IPv4)", kConnectV4, kPermit,
         FilterGroup::Dhcp},
        {"{C50D948A-6F80-42DD-A81C-8C410F2A6B70}", "VAXO filter: allow inbound DHCP response (IPv4)", kAcceptV4, kPermit,
         FilterGroup::Dhcp},
        {"{56310815-5EFE-4B9A-95D0-AF8CA11FF67C}", "VAXO filter: allow outbound DHCP response (IPv4)", kConnectV4, kPermit,
         FilterGroup::Dhcp},
    };
    return rows;
}

FilterSet::FilterSet(AdapterLuidSource adapters, std::ostream& out) : m_adapters(std::move(adapters)), m_out(out) {}

platform::FilterInfo FilterSet::filterFor(int row, const ConditionList& conditions)
{
    // at() checks the bound: row 0 becomes the largest std::size_t and row 24 becomes index 23 of
    // 23 rows, so both throw std::out_of_range.
    const FilterRow& entry = filterRows().at(static_cast<std::size_t>(row - 1));
    platform::FilterInfo filter;
    filter.key = entry.key;
    filter.displayName = entry.displayName;
    filter.providerKey = FilterProvider::kKey;
    filter.sublayerKey = FilterSublayer::kKey;
    filter.layer = entry.layer;
    filter.action = entry.action;
    filter.weight = entry.action == kPermit ? kPermitWeight : kBlockWeight;
    filter.conditions = conditions.conditions();
    filter.routed = judgesRoutedTraffic(entry.group);
    return filter;
}

bool FilterSet::add(FilterEngine& engine, int row, const ConditionList& conditions)
{
    const platform::FilterInfo filter = filterFor(row, conditions);
    const auto result = engine.addFilter(filter);
    if (result != platform::kFilterOk && result != platform::kFilterAlreadyExists) {
        // std::hex stays set on the stream, so std::dec has to follow; otherwise adapter LUIDs
        // printed later would come out in hexadecimal.
        m_out << "Error installing filter " << filter.displayName << " (FwpmFilterAdd) : " << std::hex << result
              << std::dec << "\n";
        return false;
    }
    m_out << (filter.action == kPermit ? "Filter: Traffic PERMITTED through '" : "Filter: Traffic DENIED through '")
          << filter.displayName << "'\n";
    return true;
}

std::vector<RowFilter> FilterSet::denyFilters()
{
    // The empty lists make these rows match all traffic at their layers, outgoing and incoming, so
    // whatever no permit names is blocked.
    return {{1, {}}, {2, {}}, {3, {}}, {4, {}}};
}

std::vector<RowFilter> FilterSet::loopbackFilters()
{
    const ConditionList loopback = loopbackConditions();
    return {{5, loopback}, {6, loopback}, {7, loopback}, {8, loopback}};
}

std::vector<RowFilter> FilterSet::tunnelFilters(const std::vector<std::uint64_t>& luids, const std::string& serverAddress)
{
    ConditionList interfaces;
    for (std::size_t i = 0; i < luids.size(); ++i)
        interfaces.setLocalInterface(i, luids[i]);

    std::vector<RowFilter> filters;
    // Asks for conditions actually set, because only they narrow the rows. With two adapters, rows
    // 9 to 12 each carry both interfaces; with none, only row 13 is returned.
    if (interfaces.count() > 0) {
        for (int row = 9; row <= 12; ++row)
            filters.push_back({row, interfaces});
    }
    // The relay row does not depend on an adapter: the connection to the server has to pass the
    // blocks before a tunnel can exist.
    ConditionList relay;
    relay.setRemoteAddress(0, serverAddress);
    filters.push_back({13, relay});
    return filters;
}

// Rows 14 and 15 cover connections this machine opens, row 16 those it accepts. Multicast needs
// its own row because its addresses lie outside the private ranges.
std::vector<RowFilter> FilterSet::lanFilters()
{
    return {{14, rangeConditions(kPrivateRanges)}, {15, rangeConditions(kMulticastRanges)},
            {16, rangeConditions(kPrivateRanges)}};
}

// DHCP clients use UDP port 68 and servers port 67, and both roles are allowed. As a client this
// machine broadcasts from 68 to 67 (row 21) and is answered from 67 to 68 (row 22); as a server it
// receives the broadcast (row 20) and answers (row 23). Only the requests are tied to broadcast,
// as a response may go to a single address.
std::vector<RowFilter> FilterSet::dhcpFilters()
{
    ConditionList inboundRequest;
    inboundRequest.setProtocolUdp(0);
    inboundRequest.setRemotePort(1, 68);
    inboundRequest.setLocalPort(2, 67);
    inboundRequest.setLocalBroadcast(3);

    ConditionList outboundRequest;
    outboundRequest.setProtocolUdp(0);
    outboundRequest.setRemotePort(1, 67);
    outboundRequest.setRemoteBroadcast(2);
    outboundRequest.setLocalPort(3, 68);

    ConditionList inboundResponse;
    inboundResponse.setProtocolUdp(0);
    inboundResponse.setRemotePort(1, 67);
    inboundResponse.setLocalPort(2, 68);

    ConditionList outboundResponse;
    outboundResponse.setProtocolUdp(0);
    outboundResponse.setRemotePort(1, 68);
    outboundResponse.setLocalPort(2, 67);

    return {{20, inboundRequest}, {22, inboundResponse}, {21, outboundRequest}, {23, outboundResponse}};
}

bool FilterSet::addAll(FilterEngine& engine, const std::vector<RowFilter>& filters)
{
    // Every filter of a group is tried, so its lines show all that failed.
    bool ok = true;
    // add stands left of && so that it runs even after a failure; with the operands swapped, the
    // first failed row would keep the rest from being tried.
    for (const RowFilter& filter : filters)
        ok = add(engine, filter.row, filter.conditions) && ok;
    return ok;
}

// A false result from this or another install group makes the session close without committing, so
// a partly added group is dropped with the transaction.
bool FilterSet::InstallDenyFilter(FilterEngine& engine)
{
    return addAll(engine, denyFilters());
}

bool FilterSet::installAllowLoopback(FilterEngine& engine)
{
    return addAll(engine, loopbackFilters());
}

bool FilterSet::installAllowVpnTunnel(FilterEngine& engine, const std::string& serverAddress)
{
    std::vector<std::uint64_t> luids = m_adapters();
    for (std::size_t i = 0; i < luids.size(); ++i) {
        if (i < ConditionList::kCapacity)
            m_out << "Allow FWPM_CONDITION_IP_LOCAL_INTERFACE: " << luids[i] << "\n";
        else
            // Fail closed: an adapter without a condition stays blocked.
            m_out << "Too many VPN adapters, traffic stays blocked on: " << luids[i] << "\n";
    }
    // Not an error: the result then rests on the relay row alone.
    if (luids.empty())
        m_out << "No VPN adapter found: VPN tunnel filters not installed\n";
    return addAll(engine, tunnelFilters(luids, serverAddress));
}

bool FilterSet::InstallAllowLan(FilterEngine& engine)
{
    return addAll(engine, lanFilters());
}

bool FilterSet::InstallPermitDHCP(FilterEngine& engine)
{
    return addAll(engine, dhcpFilters());
}

// Both bounds are 1-based and included. A failed deletion is remembered while the loop goes on to
// the rest of the range.
bool FilterSet::removeRows(FilterEngine& engine, int first, int last)
{
    bool ok = true;
    for (int row = first; row <= last; ++row) {
        const FilterRow& entry = filterRows().at(static_cast<std::size_t>(row - 1));
        m_out << "Filter: Deleting '" << entry.displayName << "'\n";
        const auto result = engine.deleteFilterByKey(entry.key);
        // Not found is normal: the range 14 to 19 includes rows that are never installed, and a
        // first run finds none at all.
        if (result != platform::kFilterOk && result != platform::kFilterNotFound) {
            m_out << "Error deleting Filter " << entry.displayName << " (FwpmFilterDeleteByKey) : " << std::hex << result
                  << std::dec << "\n";
            ok = false;
        }
    }
    return ok;
}

// The five ranges must cover the table without a gap (4 + 4 + 5 + 6 + 4 = 23), or a row would
// outlive the removal. The blocks go first, so if one cannot be deleted, the permits stay and what
// they let through still passes.
bool FilterSet::remove(FilterEngine& engine)
{
    return removeRows(engine, 1, 4) && removeRows(engine, 5, 8) && removeRows(engine, 9, 13)
           && removeRows(engine, 14, 19) && removeRows(engine, 20, 23);
}

} // namespace Vaxon::ShutWall
