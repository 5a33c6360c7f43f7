/*
 * Turns one request line into the command object that its first token names. The line is cut at
 * the first comma: the left part must give a number that differs from the last one used, and the
 * right part is tokenized to look up the keyword in a table of constructors. The chosen class gets
 * the uncut text and tokenizes it again for itself.
 */
#include "vaxo-daemon/command.h"

#include "vaxo-daemon/commands/dns_keeper.h"
#include "vaxo-daemon/commands/fire_wall.h"
#include "vaxo-daemon/commands/kill_vaxo.h"
#include "vaxo-daemon/commands/logoff.h"
#include "vaxo-daemon/commands/route.h"
#include "vaxo-daemon/commands/set_dns.h"
#include "vaxo-daemon/commands/setup.h"
#include "vaxo-daemon/commands/start_vaxo.h"
#include "vaxo-daemon/logging.h"

#include <cerrno>
#include <cstdlib>

namespace Vaxon::Daemon {

namespace {

using Maker = std::shared_ptr<Command> (*)(std::uint64_t, std::string_view, const platform::PeerIdentity&);

struct Keyword {
    const char* name;
    Maker make;
};

// Gives every command class the same function signature, so that one table can hold them all; T
// must be constructible from these three arguments.
template <typename T>
std::shared_ptr<Command> make(std::uint64_t id, std::string_view text, const platform::PeerIdentity& requester)
{
    return std::make_shared<T>(id, text, requester);
}

// Keywords in the order they are compared.
const Keyword kKeywords[] = {
    { "dnskeeper", make<DnsKeeper> },
    { "firewall", make<FireWall> },
    { "killvaxo", make<KillVaxo> },
    { "logoff", make<Logoff> },
    { "setdns", make<SetDns> },
    { "setup", make<Setup> },
    { "route", make<Route> },
    { "startvaxo", make<StartVaxo> },
};

// The number before the comma, read the way strtoull reads it: leading white space, an
// optional sign (minus negates modulo 2^64), digits up to the first non-digit.
bool parseMessageId(const std::string& text, std::uint64_t& id)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    const unsigned long long value = std::strtoull(begin, &end, 10);
    if (end == begin || errno == ERANGE)
        return false;
    id = value;
    return true;
}

} // namespace

std::shared_ptr<Command> createCommand(const std::string& line, const platform::PeerIdentity& requester)
{
    const auto comma = line.find(',');
    std::uint64_t id = 0;
    // A line that starts with a comma passes the first three tests and fails in parseMessageId(),
    // which finds no digits.
    if (line.empty() || comma == std::string::npos || comma + 1 == line.size()
        || !parseMessageId(line.substr(0, comma), id)) {
        logError("Commands", "Cannot parse request");
        return nullptr;
    }
    // With the last number at 0, a request numbered 0 is refused too.
    if (id == Command::lastMessageId) {
        logError("Commands", "Last messageId is equal current messageId");
        return nullptr;
    }

    const std::string_view text = std::string_view(line).substr(comma + 1);
    const Tokens tokens = tokenizeRequest(text);
    if (tokens.empty())
        return nullptr;

    for (const auto& keyword : kKeywords) {
        if (tokens[0] == keyword.name)
            return keyword.make ? keyword.make(id, text, requester) : nullptr;
    }
    // No command was built, so lastMessageId is unchanged and the same number can be sent again.
    return nullptr;
}

} // namespace Vaxon::Daemon
