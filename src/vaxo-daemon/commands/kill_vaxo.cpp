/*
 * Ends a tunnel in one of two ways chosen by token 1: OpenVPN is ended by program name through
 * taskkill.exe, and any other word makes the WireGuard controller run its own "terminate" command.
 */
#include "vaxo-daemon/commands/kill_vaxo.h"

#include "vaxo-daemon/logging.h"
#include "vaxo-daemon/paths.h"

namespace Vaxon::Daemon {

KillVaxo::KillVaxo(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester)
    : Command(messageId, commandText, requester)
{
    setUp("killvaxo", "killvaxo", 2);
}

bool KillVaxo::run()
{
    if (!isValid())
        return false;
    if (token(1) == "openvpn") {
        // Only this branch declines while a process is running; the WireGuard request goes out
        // regardless.
        if (isProcessRunning())
            return false;
        return startProcess(killProcessByName("openvpn.exe", true));
    }
    logInfo(channelName(), "Kill WireGuard");
    return startProcess({ wgPilotExePath(), "--log", logDirectory() + "/wg-vaxo-controller-stop.log", "terminate" });
}

std::vector<std::string> killProcessByName(const std::string& programName, bool force)
{
    std::vector<std::string> arguments { findProgramFile("taskkill.exe") };
    if (force)
        arguments.push_back("/f");
    // The /t switch takes child processes along.
    arguments.insert(arguments.end(), { "/im", programName, "/t", "/fi", "status eq running" });
    return arguments;
}

} // namespace Vaxon::Daemon
