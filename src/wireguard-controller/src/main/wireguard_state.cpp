/*
 * Picks the DNS servers and tunnel addresses out of a WireGuard configuration and can write them
 * back as one log line. Reading goes line by line: the text after a marker is cut into pieces,
 * which fill the DNS list or one of the two address fields. Section headers are not looked at, so
 * a matching line counts wherever it stands.
 */
#include "main/wireguard_state.h"

#include <cstdio>

namespace Vaxon::WgPilot {

namespace {

// Gives at least one piece: a text without the separator comes back whole, and an empty text gives
// one empty piece. The separator must not be empty, since `start` would then never move on.
std::vector<std::string> split(const std::string& text, const std::string& separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t found = text.find(separator, start);
        if (found == std::string::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

// The text after the last `marker` of the line, or false when the line has none.
bool valueAfterLast(const std::string& line, const std::string& marker, std::string& value)
{
    const std::size_t found = line.rfind(marker);
    if (found == std::string::npos)
        return false;
    value = line.substr(found + marker.size());
    return true;
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                char escaped[16];
                std::snprintf(escaped, sizeof(escaped), "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

} // namespace

WireguardState read_wireguard_state(std::istream& config, const std::string& netif)
{
    WireguardState state;
    state.netif = netif;

    std::string line;
    while (std::getline(config, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        std::string value;
        if (valueAfterLast(line, "DNS = ", value)) {
            for (std::string& server : split(value, ", "))
                state.dns.push_back(std::move(server));
        }
        if (valueAfterLast(line, "Address = ", value)) {
            for (const std::string& piece : split(value, ", ")) {
                const std::string address = piece.substr(0, piece.find('/'));
                if (address.find('.') != std::string::npos)
                    state.ipv4 = address;
                else if (address.find(':') != std::string::npos)
                    state.ipv6 = address;
            }
        }
    }
    // The normal end of the input also stops the loop, but sets only the end and fail bits; the
    // bad bit means that reading itself broke.
    if (config.bad())
        throw std::ios_base::failure("cannot read the configuration copy");
    return state;
}

std::string dump(const WireguardState& state)
{
    std::string dns;
    for (std::size_t i = 0; i < state.dns.size(); ++i) {
        if (i > 0)
            dns += ", ";
        dns += quoted(state.dns[i]);
    }
    return "WireguardState { netif: " + quoted(state.netif) + ", dns: [" + dns + "], ipv4: " + quoted(state.ipv4)
        + ", ipv6: " + quoted(state.ipv6) + " }";
}

} // namespace Vaxon::WgPilot
