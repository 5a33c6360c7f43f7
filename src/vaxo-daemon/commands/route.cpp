/*
 * Passes a route request to vaxo-controller.exe as its "route" subcommand, with tokens 1 to 3
 * following in the order they were received.
 */
#include "vaxo-daemon/commands/route.h"

#include "vaxo-daemon/paths.h"

namespace Vaxon::Daemon {

Route::Route(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester)
    : Command(messageId, commandText, requester)
{
    setUp("route", "route", 3);
}

bool Route::run()
{
    if (!isValid())
        return false;
    return startProcess({ findProgramFile("vaxo-controller.exe"), "route", token(1), token(2), token(3) });
}

} // namespace Vaxon::Daemon
