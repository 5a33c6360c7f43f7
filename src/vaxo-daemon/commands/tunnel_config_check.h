#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What the service accepts in the tunnel configuration files a user hands it. OpenVPN and the
// WireGuard controller run as root, so a configuration may only describe a tunnel, in the form
// the client's own configuration providers write it.
namespace Vaxon::Daemon {

// Why OpenVPN may not read this configuration, or "" when it may. Only the directives the
// client's templates produce are accepted, each with the arguments it can have there, and only
// the templates' inline blocks; a line OpenVPN would read differently from a plain reading
// (over 255 bytes, a NUL, a carriage return inside it) refuses the file, and so does a file that
// lacks a line every template has ("client", "auth-user-pass", the <ca> block and the static
// key's block). The reason is short and holds no byte of the file that is not a plain name.
std::string openVpnConfigRefusal(std::string_view config);

// How many of the keys and sections left out are named for the log: a file of junk lines would
// otherwise make one request write a line for each.
constexpr std::size_t kMaxNamedDroppedKeys = 16;

struct WireGuardConfigCheck {
    // The kept lines, written as "Key = value" with the keys' usual spelling.
    std::string config;
    // The names of the first kMaxNamedDroppedKeys keys and sections left out, for the log.
    std::vector<std::string> dropped;
    // How many were left out in all.
    std::size_t droppedCount = 0;
    // Why the file is refused (a kept key holds a value of the wrong form); "" when it is not.
    std::string refusal;
};

// The WireGuard configuration reduced to the keys a tunnel needs. Keys the tunnel does not use
// (hook lines such as PostUp among them) are dropped; a key it uses must hold a value of its
// exact form, and the allowed networks, the link's addresses and the peers must stay within
// their bounds, or the whole file is refused.
WireGuardConfigCheck tunnelOnlyWireGuardConfig(std::string_view config);

} // namespace Vaxon::Daemon
