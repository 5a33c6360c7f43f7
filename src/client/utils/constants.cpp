/*
 * Defines lookup tables as plain data and the parser that turns one line of statistics text into a
 * counter. The parser walks its prefix table, takes the first row that matches and stores the
 * number in the slot that row names. It keeps no state: the caller owns the counters and passes
 * one line per call.
 */
#include "utils/constants.h"

#include <charconv>
#include <cstring>

namespace Vaxon {
namespace Utils {

const std::array<const char*, 5> tunnelStateNames = {
    "TunnelDown", "TunnelUp", "TunnelReconnecting", "TunnelError", "ManagementInterfaceError",
};

const std::array<const char*, 10> connectionStateNames = {
    "started", "stopped", "connected", "reconnecting", "disconnecting",
    "error", "prepare", "networkerror", "networkrestored", "pingfail",
};

const char leakTestAlphabet[] = "abcdefghijklmnaoqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
// sizeof counts the closing null, hence the minus one. Host draws its indexes from this length, so
// a longer constant would read past the text.
static_assert(sizeof leakTestAlphabet - 1 == kLeakTestAlphabetLength);

const wchar_t networkClassKeyPath[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

const std::array<StatisticsLine, kStatisticsCounters> statisticsLineTable = { {
    { "TUN/TAP read bytes,", 0 },
    { "TUN/TAP write bytes,", 1 },
    { "TCP/UDP read bytes,", 2 },
    { "TCP/UDP write bytes,", 3 },
    { "Auth read bytes,", 4 },
    { "pre-compress bytes,", 5 },
    { "post-compress bytes,", 6 },
    { "pre-decompress bytes,", 7 },
    { "post-decompress bytes,", 8 },
} };

bool readStatisticsLine(std::string_view line, std::array<std::uint64_t, kStatisticsCounters>& counters)
{
    for (const StatisticsLine& row : statisticsLineTable) {
        const std::string_view prefix(row.prefix);
        if (line.substr(0, prefix.size()) != prefix)
            continue;
        std::string_view number = line.substr(prefix.size());
        while (!number.empty() && (number.back() == '\r' || number.back() == '\n'))
            number.remove_suffix(1);
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // from_chars stops at the first non-digit without an error, so "12x" is caught by the end
        // check alone, while overflow sets error. Nothing is stored on failure.
        if (number.empty() || error != std::errc() || end != number.data() + number.size())
            return false;
        counters[row.counter] = value;
        return true;
    }
    return false;
}

} // namespace Utils
} // namespace Vaxon
