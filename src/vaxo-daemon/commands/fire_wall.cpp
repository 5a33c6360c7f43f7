/*
 * Turns a firewall command into one run of the shutwall program. The constructor settles validity
 * by comparing three words with fixed lists, and run() relies on that verdict alone before it
 * forwards the words.
 */
#include "vaxo-daemon/commands/fire_wall.h"

#include "vaxo-daemon/logging.h"
#include "vaxo-daemon/paths.h"

#include <algorithm>
#include <initializer_list>

namespace Vaxon::Daemon {

namespace {

bool oneOf(const std::string& value, std::initializer_list<const char*> allowed)
{
    return std::any_of(allowed.begin(), allowed.end(), [&](const char* item) { return value == item; });
}

} // namespace

FireWall::FireWall(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester)
    : Command(messageId, commandText, requester)
{
    if (!setUp("firewall", "firewall", 5))
        return;
    // Built before the word checks, so a refused command carries it too: "firewall ipv4 enable
    // all" gives "firewall-ipv4-enable-all".
    m_replyName = m_tokens[0] + "-" + m_tokens[1] + "-" + m_tokens[2] + "-" + m_tokens[3];
    // Validity is withdrawn until all three words pass, so each early return below leaves a
    // command that run() refuses.
    m_valid = false;
    if (!oneOf(m_tokens[1], { "ipv4", "ipv6", "all", "update" })) {
        logError(channelName(), "Argument 1 (m_tokens[1]) is incorrect. Expected {ipv4|ipv6|all|update}");
        return;
    }
    if (!oneOf(m_tokens[2], { "enable", "disable" })) {
        logError(channelName(), "Argument 2 (m_tokens[2]) is incorrect. Expected {enable|disable}");
        return;
    }
    if (!oneOf(m_tokens[3], { "shutwall", "all" })) {
        logError(channelName(), "Argument 3 (m_tokens[3]) is incorrect. Expected {shutwall");
        return;
    }
    m_valid = true;
}

bool FireWall::run()
{
    if (!isValid())
        return false;
    std::vector<std::string> arguments { shutwallExePath() };
    // Token 0 is the command's own name, so copying starts after it.
    arguments.insert(arguments.end(), m_tokens.begin() + 1, m_tokens.end());
    return startProcess(arguments);
}

} // namespace Vaxon::Daemon
