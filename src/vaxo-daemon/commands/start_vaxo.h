#pragma once

#include "vaxo-daemon/command.h"

#include "platform/unique_fd.h"

namespace Vaxon::Daemon {

// "startvaxo openvpn <config> <password file> <log>" starts OpenVPN; "startvaxo <other>
// <config> ..." starts the WireGuard controller. The tunnel programs run as root on files a
// user wrote, so the service checks those files against the requesting user and hands the
// programs root-only copies of exactly the checked bytes, kept in the program's process record
// for as long as the program runs.
class StartVaxo : public Command {
public:
    StartVaxo(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester = {});
    bool run() override;

private:
    bool runOpenVpn();
    bool runWireGuard();
    // Reads a file of the tunnel config folder owned by the requester; logs why when refused.
    bool readUserFile(const std::string& path, std::size_t maxBytes, std::string& bytes);
    bool refuse(const std::string& why);

    platform::UniqueFd m_log;
};

} // namespace Vaxon::Daemon
