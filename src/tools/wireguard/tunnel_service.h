#pragma once

#include "tools/wireguard/tunnel_config.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Vaxon::Tools {

// The way out to an endpoint before the tunnel exists ("via <gateway> dev <link>").
struct RoutePath {
    std::string gateway;  // empty when the endpoint is on a directly connected link
    std::string device;
};

// Reads `ip -o route get` output; nullopt for a local address or text without a device.
std::optional<RoutePath> parseRouteGet(const std::string& output);

// The routes a tunnel sends through its link: a default route becomes its two halves, so that it
// wins over the existing default route without replacing it; host bits are cleared.
std::vector<IpNetwork> tunnelRoutes(const std::vector<IpNetwork>& allowedIps);

// A tunnel's name is its configuration file's base name, and a link name: 1 to 15 characters of
// letters, digits and "_=+.-", not "." or "..".
std::optional<std::string> tunnelNameOf(const std::string& configPath);
bool isTunnelName(const std::string& name);

// Brings WireGuard tunnels up and down with ip, wg and wireguard-go (kernel WireGuard when the
// kernel has it). Each command it runs is printed as "[#] ..."; keys never are.
class TunnelService {
public:
    struct Programs {
        std::string ip;
        std::string wg;
        std::string wireguardGo;
    };

    // The Debian locations of ip, wg and wireguard-go.
    static Programs systemPrograms();

    TunnelService(Programs programs, std::ostream& out);

    // Exit codes: 0 when the tunnel is up; 1 when it could not be set up (nothing is left behind).
    int install(const std::string& configPath);
    // Exit code 0: the link, its routes and the endpoint routes are gone (also when there were none);
    // 1 when the link could not be removed (everything is then left as it was).
    int uninstall(const std::string& name);

private:
    bool run(const std::vector<std::string>& arguments, const std::string& input = {}, bool hasInput = false,
             bool quiet = false);
    bool linkExists(const std::string& name);
    bool isKernelLink(const std::string& name);
    std::optional<RoutePath> pathTo(const std::string& address);
    bool ipv6Disabled(const std::string& name);
    bool bringUp(const std::string& name, const TunnelConfig& config, const std::vector<std::string>& endpoints);
    void removeRoutes();

    Programs m_programs;
    std::ostream& m_out;
};

} // namespace Vaxon::Tools
