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

// The most DNS entries a configuration may hold. Nothing here sets them, but the controller
// reports every one to the GUI in a single status line, which must stay one datagram.
inline constexpr int kMaxDnsEntries = 64;

// The keys of a WireGuard configuration file that a tunnel needs. Everything else, hook lines
// (PreUp, PostUp, PreDown, PostDown) above all, is never acted on.
struct TunnelConfig {
    std::string privateKey;
    std::optional<std::uint16_t> listenPort;
    std::optional<std::uint32_t> fwMark;
    std::vector<IpNetwork> addresses;
    std::optional<unsigned> mtu;
    // Servers (numeric addresses) and search domains, checked and kept only to be refused when
    // they are not; the DNS-leak guard sets the resolver.
    std::vector<std::string> dns;
    std::vector<TunnelPeer> peers;
    // Lines that were read but not acted on, for the log ("PostUp is ignored").
    std::vector<std::string> notes;
};

// Parses and checks a configuration; throws std::invalid_argument naming the line at fault
// (values from the file appear in the message with their control characters escaped).
TunnelConfig parseTunnelConfig(std::istream& input);

// The configuration in the form `wg setconf` reads, with only the keys it knows. Endpoints are
// written with `resolvedEndpoints[i]` ("addr:port" / "[addr]:port") in place of peer i's host.
std::string setconfText(const TunnelConfig& config, const std::vector<std::string>& resolvedEndpoints);

// The same configuration as a set request of WireGuard's cross-platform configuration protocol
// (what a userspace device's control socket reads): keys in hex, ended by an empty line.
std::string uapiSetText(const TunnelConfig& config, const std::vector<std::string>& resolvedEndpoints);

// `text` with every control character written as "\xNN", for messages that go into logs.
std::string printable(const std::string& text);

// A numeric IPv4 or IPv6 address with an optional "/prefix"; nullopt when it does not check out.
std::optional<IpNetwork> parseIpNetwork(const std::string& text);

} // namespace Vaxon::Tools
