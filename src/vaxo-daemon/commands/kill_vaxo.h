#pragma once

#include "vaxo-daemon/command.h"

namespace Vaxon::Daemon {

// "killvaxo openvpn" ends the OpenVPN processes this service started; "killvaxo <other>" asks
// the WireGuard controller to end its tunnel.
class KillVaxo : public Command {
public:
    KillVaxo(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester = {});
    bool run() override;
};

// The argument list that ends every running process of `programName` ("openvpn.exe") started
// by this service. On Windows this was the command interpreter running taskkill; here the
// taskkill stand-in of the program folder takes the same words as an argument vector, and it
// only ever ends processes the service recorded as its own.
std::vector<std::string> killProcessByName(const std::string& programName, bool force);

} // namespace Vaxon::Daemon
