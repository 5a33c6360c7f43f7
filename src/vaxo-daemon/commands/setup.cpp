#include "vaxo-daemon/commands/setup.h"

#include "vaxo-daemon/paths.h"

namespace Vaxon::Daemon {

Setup::Setup(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester)
    : Command(messageId, commandText, requester)
{
    setUp("setup", "setup", 2);
}

bool Setup::run()
{
    if (!isValid())
        return false;
    std::vector<std::string> arguments { findProgramFile("vaxo-controller.exe"), token(1) };
    // Only these two commands take a list; any other extra token is dropped.
    if (tokenCount() == 3 && (token(1) == "msedge" || token(1) == "ms_tcpip6"))
        arguments.push_back(token(2));
    return startProcess(arguments);
}

} // namespace Vaxon::Daemon
