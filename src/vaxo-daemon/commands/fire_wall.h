#pragma once

#include "vaxo-daemon/command.h"

namespace Vaxon::Daemon {

// "firewall <ipv4|ipv6|all|update> <enable|disable> <shutwall|all> ...": runs the kill-switch tool.
class FireWall : public Command {
public:
    FireWall(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester = {});
    bool run() override;
};

} // namespace Vaxon::Daemon
