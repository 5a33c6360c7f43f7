#include "vaxo-daemon/command.h"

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

// Keywords in the order they are compared. A keyword whose command is not built in yet builds
// nothing.
const Keyword kKeywords[] = {
    { "dnskeeper", nullptr },
    { "firewall", nullptr },
    { "killvaxo", nullptr },
    { "logoff", nullptr },
    { "setdns", nullptr },
    { "setup", nullptr },
    { "route", nullptr },
    { "startvaxo", nullptr },
};

// The number before the comma, read the way strtoull reads it: leading white space, an
// optional sign (minus negates modulo 2^64), digits up to the first non-digit.
bool parseMessageId(const std::string& text, std::uint64_t& id)
{
    const char* begin = text.c_str();
    char* end = nullptr;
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
    if (line.empty() || comma == std::string::npos || comma + 1 == line.size()
        || !parseMessageId(line.substr(0, comma), id)) {
        logError("Commands", "Cannot parse request");
        return nullptr;
    }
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
    return nullptr;
}

} // namespace Vaxon::Daemon
