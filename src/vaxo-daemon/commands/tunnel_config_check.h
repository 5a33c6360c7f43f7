#pragma once

#include <string>
#include <vector>

// What the service accepts in the tunnel configuration files a user hands it. OpenVPN and the
// WireGuard controller run as root, so a configuration may only describe a tunnel.
namespace Vaxon::Daemon {

// The first OpenVPN directive that runs a program, loads code, writes a file or sends a file's
// lines away (a credentials file), or "" when the configuration holds none. Inline blocks
// (<ca> ... </ca>) are data, except <connection>.
std::string forbiddenOpenVpnDirective(const std::string& config);

// The WireGuard configuration reduced to the keys a tunnel needs; `dropped` receives the names
// of the keys left out (hook lines such as PostUp among them).
std::string tunnelOnlyWireGuardConfig(const std::string& config, std::vector<std::string>& dropped);

} // namespace Vaxon::Daemon
