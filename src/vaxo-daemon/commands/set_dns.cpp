/*
 * Hands one DNS setting to dnskeeper.exe, with the command's own name as the first argument and
 * the setting as the second.
 */
#include "vaxo-daemon/commands/set_dns.h"

#include "vaxo-daemon/logging.h"
#include "vaxo-daemon/paths.h"

namespace Vaxon::Daemon {

SetDns::SetDns(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester)
    : Command(messageId, commandText, requester)
{
    setUp("setdns", "setdns", 2);
}

bool SetDns::run()
{
    if (!isValid())
        return false;
    const std::string t0 = token(0);
    const std::string t1 = token(1);
    // "setdns default" joins to "setdns-default" and ends here: the tool is not started and the
    // caller gets false.
    if (t0 + "-" + t1 == "setdns-default") {
        logError(channelName(), "Run exe with default settings, skipping now");
        return false;
    }
    const std::string tool = findProgramFile("dnskeeper.exe");
    logInfo(channelName(), "Run exe '" + escapeForLog(tool) + "' with arg 1: '" + shortForLog(t0) + "', arg 2: '"
                               + shortForLog(t1) + "'");
    return startProcess({ tool, t0, t1 });
}

} // namespace Vaxon::Daemon
