#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Program-wide constant tables shared by the tunnel, the probe, adapter discovery and the
// statistics reader.
namespace Vaxon {
namespace Utils {

// Names of VpnManagerBase's tunnel states, indexed by the state.
extern const std::array<const char*, 5> tunnelStateNames;
// Names of VaxoProcess's connection states, indexed by the state.
extern const std::array<const char*, 10> connectionStateNames;

// Random host labels are drawn from this alphabet. It holds "a" twice and no "p"; the probe
// server's records were made for exactly this alphabet, so it must not be "corrected".
extern const char leakTestAlphabet[];
constexpr std::size_t kLeakTestAlphabetLength = 62;

// The network adapter device class under HKEY_LOCAL_MACHINE.
extern const wchar_t networkClassKeyPath[];

// One line of OpenVPN's statistics output: the prefix before the number and the position of
// the traffic record's counter that the number goes to.
struct StatisticsLine {
    const char* prefix;
    std::size_t counter;
};
constexpr std::size_t kStatisticsCounters = 9;
extern const std::array<StatisticsLine, kStatisticsCounters> statisticsLineTable;

// Reads one statistics line into `counters` when it starts with a prefix of the table and the
// rest is an unsigned decimal number; returns whether it did.
bool readStatisticsLine(std::string_view line, std::array<std::uint64_t, kStatisticsCounters>& counters);

// Separators of the adapter settings text.
constexpr char kAdapterFieldSeparator = ';';
constexpr char kAdapterSeparator = '#';
constexpr char kAddressSeparator = ',';

} // namespace Utils
} // namespace Vaxon
