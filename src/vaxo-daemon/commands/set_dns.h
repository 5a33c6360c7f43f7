#pragma once

#include "vaxo-daemon/command.h"

namespace Vaxon::Daemon {

// "setdns <servers>": hands the DNS servers to the DNS tool.
class SetDns : public Command {
public:
    SetDns(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester = {});
    bool run() override;
};

} // namespace Vaxon::Daemon
