#pragma once

#include "vaxo-daemon/command.h"

namespace Vaxon::Daemon {

// "dnskeeper <a> <b>": runs the DNS tool with two arguments of the caller's choice.
class DnsKeeper : public Command {
public:
    DnsKeeper(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester = {});
    bool run() override;
};

} // namespace Vaxon::Daemon
