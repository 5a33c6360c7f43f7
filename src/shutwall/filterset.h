#pragma once

#include "shutwall/conditionlist.h"

#include "platform/filter_engine.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace Vaxon::ShutWall {

// The tool's own provider; everything it installs belongs to it.
class FilterProvider {
public:
    static const char* const kKey;
    platform::FilterProviderInfo info() const;
    // Prints "Provider: ..." on `err`; an existing provider counts as installed.
    bool install(platform::FilterEngine& engine, std::ostream& err) const;
    // A provider that is not there counts as deleted.
    bool remove(platform::FilterEngine& engine, std::ostream& err) const;
};

// The tool's sublayer, which holds its filters.
class FilterSublayer {
public:
    static const char* const kKey;
    platform::FilterSublayerInfo info() const;
    bool install(platform::FilterEngine& engine, std::ostream& err) const;
    bool remove(platform::FilterEngine& engine, std::ostream& err) const;
};

// Which group of the installation a row belongs to.
enum class FilterGroup { Deny, Loopback, Tunnel, Lan, LanIpv6, Dhcp };

// One row of the fixed filter table. Rows of the IPv6 LAN group are never installed; the
// removal still deletes them by key.
struct FilterRow {
    const char* key;
    const char* displayName;
    platform::FilterLayer layer;
    platform::FilterAction action;
    FilterGroup group;
};

// The 23 rows in table order.
const std::vector<FilterRow>& filterRows();

// The LUIDs of the VPN adapters, in the order they were found.
using AdapterLuidSource = std::function<std::vector<std::uint64_t>()>;

// A row of the table (1-based) with the conditions it is installed with.
struct RowFilter {
    int row;
    ConditionList conditions;
};

// The filter table and the groups in which it is installed and removed.
class FilterSet {
public:
    FilterSet(AdapterLuidSource adapters, std::ostream& out);

    // The filter of a row (1-based) with its conditions, as it is handed to the engine.
    static platform::FilterInfo filterFor(int row, const ConditionList& conditions);

    // What each install group adds, in its order.
    static std::vector<RowFilter> denyFilters();
    static std::vector<RowFilter> loopbackFilters();
    // Rows 9-12 only when there is at least one adapter (a row without an interface condition
    // would permit every interface); adapters past the condition list's capacity get none.
    static std::vector<RowFilter> tunnelFilters(const std::vector<std::uint64_t>& luids, const std::string& serverAddress);
    static std::vector<RowFilter> lanFilters();
    static std::vector<RowFilter> dhcpFilters();

    // Adds one row; an existing filter counts as added. Prints its line on success, its error
    // otherwise.
    bool add(platform::FilterEngine& engine, int row, const ConditionList& conditions);

    bool InstallDenyFilter(platform::FilterEngine& engine);
    bool installAllowLoopback(platform::FilterEngine& engine);
    bool installAllowVpnTunnel(platform::FilterEngine& engine, const std::string& serverAddress);
    bool InstallAllowLan(platform::FilterEngine& engine);
    bool InstallPermitDHCP(platform::FilterEngine& engine);

    // Deletes rows 1-4, 5-8, 9-13, 14-19, 20-23 group by group; the first group with a failure
    // ends the removal.
    bool remove(platform::FilterEngine& engine);

private:
    bool addAll(platform::FilterEngine& engine, const std::vector<RowFilter>& filters);
    bool removeRows(platform::FilterEngine& engine, int first, int last);

    AdapterLuidSource m_adapters;
    std::ostream& m_out;
};

} // namespace Vaxon::ShutWall
