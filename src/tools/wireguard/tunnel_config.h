#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace Vaxon::Tools {

// An address with its prefix length ("10.64.0.5/32"), checked and written in canonical form.
struct IpNetwork {
    std::string address;
    unsigned prefix = 0;
    bool v6 = false;

    std::string text() const { return address + "/" + std::to_string(prefix); }
};

struct TunnelPeer {
    std::string publicKey;
    std::string presharedKey;
    std::vector<IpNetwork> allowedIps;
    std::string endpointHost;   // as written: a numeric address or a host name
    std::uint16_t endpointPort = 0;
    std::optional<unsigned> persistentKeepalive;
};

// The keys of a WireGuard configuration file that a tunnel needs. Everything else, hook lines
// (PreUp, PostUp, PreDown, PostDown) above all, is never acted on.
struct TunnelConfig {
    std::string privateKey;
    std::optional<std::uint16_t> listenPort;
    std::optional<std::uint32_t> fwMark;
    std::vector<IpNetwork> addresses;
    std::optional<unsigned> mtu;
    std::vector<TunnelPeer> peers;
    // Lines that were read but not acted on, for the log ("PostUp is ignored").
    std::vector<std::string> notes;
};

// Parses and checks a configuration; throws std::invalid_argument naming the line at fault.
TunnelConfig parseTunnelConfig(std::istream& input);

// The configuration in the form `wg setconf` reads, with only the keys it knows. Endpoints are
// written with `resolvedEndpoints[i]` ("addr:port" / "[addr]:port") in place of peer i's host.
std::string setconfText(const TunnelConfig& config, const std::vector<std::string>& resolvedEndpoints);

// A numeric IPv4 or IPv6 address with an optional "/prefix"; nullopt when it does not check out.
std::optional<IpNetwork> parseIpNetwork(const std::string& text);

} // namespace Vaxon::Tools
