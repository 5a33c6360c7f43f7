#pragma once

#include "vaxo-daemon/command.h"

namespace Vaxon::Daemon {

// "logoff": runs the logoff script, one at a time.
class Logoff : public Command {
public:
    Logoff(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester = {});
    bool run() override;
};

} // namespace Vaxon::Daemon
