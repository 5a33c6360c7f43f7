#pragma once

#include "vaxo-daemon/command.h"

namespace Vaxon::Daemon {

// "setup <command> [<list>]": runs the network setup tool.
class Setup : public Command {
public:
    Setup(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester = {});
    bool run() override;
};

} // namespace Vaxon::Daemon
