#pragma once

#include <istream>
#include <string>
#include <vector>

namespace Vaxon::WgPilot {

// What the GUI is told about the tunnel: read from the configuration copy, handed to the
// statistics thread.
struct WireguardState {
    std::string netif;
    std::vector<std::string> dns;
    std::string ipv4;
    std::string ipv6;
};

// Fills a state for adapter `netif` from the "DNS = " and "Address = " lines of a configuration.
// Throws std::ios_base::failure when the stream breaks while reading.
WireguardState read_wireguard_state(std::istream& config, const std::string& netif);

// `WireguardState { netif: "wg-vaxo", dns: ["a", "b"], ipv4: "..", ipv6: ".." }`, the texts
// quoted and escaped so that no value can break the log line.
std::string dump(const WireguardState& state);

} // namespace Vaxon::WgPilot
