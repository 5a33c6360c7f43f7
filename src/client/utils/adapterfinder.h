#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace Vaxon {

// Finds the tunnel adapters (OpenVPN's TAP adapter, the TUN adapter and WireGuard's) and their
// interface identities. The GUI and the kill-switch tool compile this same source, so it uses no
// toolkit; both steps print a detailed trace to standard output, which is the tool's console.
// The adapter record and the cache are process-wide and not locked: callers use discovery from
// one thread at a time.
class AdapterFinder {
public:
    struct Adapter {
        std::uint32_t ifIndex = 0;
        std::string name;         // the adapter name: its instance GUID in braces
        std::string friendlyName; // the name the user sees (UTF-8)
        std::uint64_t luid = 0;
    };

    // How the hosting program wants discovery to behave; the defaults are the GUI's.
    struct Options {
        // The word in "\t *Found <label> adapter: <description>".
        std::string foundAdapterLabel = "TUN/TAP/WireGuard";
        // The kill-switch tool ends when the adapter list cannot be read, since it must not build
        // filters on a guess. The GUI keeps the records of the last good scan instead.
        bool exitOnQueryFailure = false;
    };
    static void setOptions(Options options);
    // The kill-switch tool's wording and failure handling.
    static Options killSwitchToolOptions();

    // The instance GUIDs of the installed tunnel adapters, byte-wise ordered.
    static std::set<std::string> findAdapterGuids();

    // The records of the tunnel adapters that are enabled for IPv4, in the system's adapter
    // order. With `refresh` false and records already found, returns them without a scan.
    static const std::vector<Adapter>& findAdapterLuids(bool refresh);

    AdapterFinder() = delete;
};

// Prints the failure lines of an adapter list query (shared with the network controller).
void printAdapterQueryFailure(int error);

} // namespace Vaxon
