#pragma once

#include "tools/wireguard/tunnel_config.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace platform {
class TunnelLinks;
struct LinkFacts;
}

namespace Vaxon::Tools {

// The routes a tunnel sends through its link: a default route becomes its two halves, so that it
// wins over the existing default route without replacing it; host bits are cleared.
std::vector<IpNetwork> tunnelRoutes(const std::vector<IpNetwork>& allowedIps);

// A tunnel's name is its configuration file's base name, and a link name: 1 to 15 characters of
// letters, digits and "_=+.-", not "." or "..".
std::optional<std::string> tunnelNameOf(const std::string& configPath);
bool isTunnelName(const std::string& name);

// Brings WireGuard tunnels up and down: the link from kernel WireGuard when the kernel has it,
// else from wireguard-go; its keys and peers, addresses, routes and state straight through the
// kernel's and the device's own interfaces. Each change is printed as "[#] " and the ip or wg
// command that makes the same change; keys never are.
class TunnelService {
public:
    struct Programs {
        std::string wg;          // configures a kernel link
        std::string wireguardGo; // makes a userspace link
    };

    // The Debian locations of wg and wireguard-go.
    static Programs systemPrograms();

    TunnelService(Programs programs, std::ostream& out);

    // Exit codes: 0 when the tunnel is up; 1 when it could not be set up (nothing is left behind).
    int install(const std::string& configPath);
    // Exit code 0: the link, its routes and the endpoint routes are gone (also when there were none);
    // 1 when the link could not be removed (everything is then left as it was).
    int uninstall(const std::string& name);

private:
    void show(const std::vector<std::string>& command);
    bool check(int error, const std::string& what);
    bool run(const std::vector<std::string>& arguments, const std::optional<std::string>& input = {});
    bool makeLink(platform::TunnelLinks& links, const std::string& name, platform::LinkFacts& link);
    bool bringUp(platform::TunnelLinks& links, const std::string& name, const platform::LinkFacts& link,
                 const TunnelConfig& config, const std::vector<std::string>& endpoints);

    Programs m_programs;
    std::ostream& m_out;
};

} // namespace Vaxon::Tools
