/*
 * Starts dnskeeper.exe with tokens 1 and 2 of the command as two separate arguments, and refuses
 * when the command did not parse as valid.
 */
#include "vaxo-daemon/commands/dns_keeper.h"

#include "vaxo-daemon/paths.h"

namespace Vaxon::Daemon {

DnsKeeper::DnsKeeper(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester)
    : Command(messageId, commandText, requester)
{
    setUp("dnskeeper", "dnskeeper", 1);
}

bool DnsKeeper::run()
{
    if (!isValid())
        return false;
    return startProcess({ findProgramFile("dnskeeper.exe"), token(1), token(2) });
}

} // namespace Vaxon::Daemon
