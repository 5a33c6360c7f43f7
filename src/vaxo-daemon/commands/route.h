#pragma once

#include "vaxo-daemon/command.h"

namespace Vaxon::Daemon {

// "route <add|delete> <gateway> <interface index>": runs the network setup tool's route command.
class Route : public Command {
public:
    Route(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester = {});
    bool run() override;
};

} // namespace Vaxon::Daemon
