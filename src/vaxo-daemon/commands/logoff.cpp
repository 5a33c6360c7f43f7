/*
 * Runs logoff.bat without arguments, and returns false without starting it when the command is
 * invalid or a process is still running.
 */
#include "vaxo-daemon/commands/logoff.h"

#include "vaxo-daemon/paths.h"

namespace Vaxon::Daemon {

Logoff::Logoff(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester)
    : Command(messageId, commandText, requester)
{
    setUp("logoff", "logoff", 0);
}

bool Logoff::run()
{
    if (!isValid() || isProcessRunning())
        return false;
    return startProcess({ findProgramFile("logoff.bat") });
}

} // namespace Vaxon::Daemon
