/*
 * Reads a WireGuard tunnel configuration into a TunnelConfig and writes it out in two forms: the
 * text wg reads and the set request of the userspace configuration protocol. Parser checks the
 * values it keeps as it meets them and throws std::invalid_argument at the first bad one, so a
 * caller never gets a half-read configuration. Keys it does not use become notes instead of
 * errors. Both writers take the resolved endpoints as a list parallel to the peers and copy most
 * values unchecked, relying on the parser's checks.
 */
#include "tools/wireguard/tunnel_config.h"

#include <boost/archive/iterators/binary_from_base64.hpp>
#include <boost/archive/iterators/transform_width.hpp>
#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace Vaxon::Tools {

namespace {

// The carriage return counts as blank, so files with Windows line ends read the same. Text of
// blanks alone gives an empty string.
std::string trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string lower(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 0x7f may have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Empty items are dropped: "a, ,b," gives "a" and "b", and an empty value gives an empty list.
std::vector<std::string> splitList(const std::string& value)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        const std::string item = trim(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!item.empty())
            items.push_back(item);
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

// Takes decimal digits, or hexadecimal ones after 0x, up to and including maximum. A sign, a blank
// or any other character gives nullopt. The maximum must be at least 15, the largest digit, or the
// subtraction in the range check would wrap.
std::optional<std::uint64_t> parseNumber(const std::string& text, std::uint64_t maximum)
{
    // The largest 64-bit number, 18446744073709551615, has 20 digits. Leading zeros count towards
    // the length.
    if (text.empty() || text.size() > 20)
        return std::nullopt;
    int base = 10;
    std::string digits = text;
    // A bare "0x" is too short for this branch, stays decimal and is refused at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text.substr(2);
    }
    std::uint64_t value = 0;
    for (const char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        else
            return std::nullopt;
        // Tested before multiplying, so the value cannot overflow. With a maximum of 65535 and
        // 6553 read so far, a 5 passes, as (65535 - 5) / 10 is 6553, while a 6 is refused, as
        // 65529 / 10 is 6552.
        if (value > (maximum - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base))
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// 32 bytes in base64: 43 characters of the alphabet and one "=". The last character carries only
// 4 bits of the key, so its 2 low bits must be 0. wg refuses any other text and prints it whole
// on its error output, so a key it would refuse must never reach it.
bool isKey(const std::string& text)
{
    if (text.size() != 44 || text[43] != '=')
        return false;
    // These are the 16 base64 characters whose 6-bit value is a multiple of 4, from A (0) to 8
    // (60).
    if (std::string_view("AEIMQUYcgkosw048").find(text[42]) == std::string_view::npos)
        return false;
    return std::all_of(text.begin(), text.begin() + 43,
                       [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '/'; });
}

// An address parser reads a C string: it would take "192.0.2.53<NUL>junk" for the address alone.
std::optional<boost::asio::ip::address> parseAddress(const std::string& text)
{
    if (text.find('\0') != std::string::npos)
        return std::nullopt;
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(text, error);
    if (error)
        return std::nullopt;
    return address;
}

bool isHostName(const std::string& text)
{
    return !text.empty() && text.size() <= 253 && text.front() != '-' && text.front() != '.'
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
}

} // namespace

// Makes control bytes visible, so that text from a file cannot move the cursor or break the line
// of a message: an escape byte comes out as \x1b. Bytes from 0x80 up are copied as they are, which
// keeps UTF-8 intact.
std::string printable(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

class Parser {
public:
    // Goes through the input line by line; m_section remembers which section the entries belong
    // to. A Parser serves one input, because the configuration and the line number are never
    // reset.
    TunnelConfig parse(std::istream& input)
    {
        std::string raw;
        while (std::getline(input, raw)) {
            ++m_lineNumber;
            // A # ends the line wherever it stands, inside a value too. Comment and blank lines
            // are skipped but still counted, so the numbers in messages match the file.
            const std::string line = trim(raw.substr(0, raw.find('#')));
            if (line.empty())
                continue;
            if (line.front() == '[') {
                section(lower(line));
                continue;
            }
            // The first equals sign splits the line, so the "=" that ends a base64 key stays in
            // the value.
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos)
                fail("expected \"Key = Value\"");
            entry(lower(trim(line.substr(0, equals))), trim(line.substr(equals + 1)));
        }
        // getline stops in the same way at the end and on a read error; without this test a file
        // cut short by an error could pass as complete.
        if (input.bad())
            throw std::invalid_argument("cannot read the configuration");
        // Keys may stand anywhere in their section, so a missing one shows only at the end. Empty
        // means absent, since isKey lets no empty key be stored.
        if (m_config.privateKey.empty())
            throw std::invalid_argument("the [Interface] section has no PrivateKey");
        for (const TunnelPeer& peer : m_config.peers) {
            if (peer.publicKey.empty())
                throw std::invalid_argument("a [Peer] section has no PublicKey");
        }
        return m_config;
    }

private:
    enum class Section { None, Interface, Peer };

    // Messages may quote entries from the file, hence printable. The callers that refuse a key
    // leave its text out of the message, and that must stay so to keep secrets out of the output.
    [[noreturn]] void fail(const std::string& what) const
    {
        throw std::invalid_argument("line " + std::to_string(m_lineNumber) + ": " + printable(what));
    }

    // Each [Peer] header starts a new peer, while a repeated [Interface] carries on with the same
    // settings.
    void section(const std::string& name)
    {
        if (name == "[interface]") {
            m_section = Section::Interface;
        } else if (name == "[peer]") {
            m_section = Section::Peer;
            m_config.peers.emplace_back();
        } else {
            fail("unknown section");
        }
    }

    std::uint64_t number(const std::string& value, std::uint64_t maximum, const char* key) const
    {
        const auto parsed = parseNumber(value, maximum);
        if (!parsed)
            fail(std::string(key) + " is not a number up to " + std::to_string(maximum));
        return *parsed;
    }

    // The whole list is checked before the caller stores any of it; one bad entry ends the parse.
    std::vector<IpNetwork> networks(const std::string& value, const char* key) const
    {
        std::vector<IpNetwork> result;
        for (const std::string& item : splitList(value)) {
            const auto network = parseIpNetwork(item);
            if (!network)
                fail(std::string(key) + " holds an entry that is not an address: " + item);
            result.push_back(*network);
        }
        return result;
    }

    void entry(const std::string& key, const std::string& value)
    {
        if (m_section == Section::None)
            fail("key outside a section");
        // In a peer section back() is valid, because section() adds a peer whenever it enters that
        // state.
        if (m_section == Section::Interface)
            interfaceEntry(key, value);
        else
            peerEntry(m_config.peers.back(), key, value);
    }

    // A repeated single-value key replaces the earlier value, while Address and DNS lines add to
    // what is there.
    void interfaceEntry(const std::string& key, const std::string& value)
    {
        if (key == "privatekey") {
            if (!isKey(value))
                fail("PrivateKey is not a WireGuard key");
            m_config.privateKey = value;
        } else if (key == "listenport") {
            m_config.listenPort = static_cast<std::uint16_t>(number(value, 65535, "ListenPort"));
        } else if (key == "fwmark") {
            // "off" also undoes a mark set by an earlier line. A mark of 0 is kept as a set value,
            // and the writers put it out.
            if (lower(value) == "off")
                m_config.fwMark.reset();
            else
                m_config.fwMark = static_cast<std::uint32_t>(number(value, std::numeric_limits<std::uint32_t>::max(), "FwMark"));
        } else if (key == "address") {
            for (IpNetwork& network : networks(value, "Address"))
                m_config.addresses.push_back(std::move(network));
        } else if (key == "mtu") {
            const auto mtu = number(value, 65535, "MTU");
            if (mtu < 576)
                fail("MTU is below 576");
            m_config.mtu = static_cast<unsigned>(mtu);
        } else if (key == "dns") {
            dns(value);
        } else if (key == "preup" || key == "postup" || key == "predown" || key == "postdown") {
            m_config.notes.push_back("line " + std::to_string(m_lineNumber) + ": hook lines are never run");
        } else {
            // The note gives the line number alone, so a secret under a misspelled key does not
            // end up in the notes.
            m_config.notes.push_back("line " + std::to_string(m_lineNumber) + ": [Interface] key ignored");
        }
    }

    void dns(const std::string& value)
    {
        for (const std::string& item : splitList(value)) {
            if (!parseAddress(item) && !isHostName(item))
                fail("DNS holds an entry that is neither an address nor a domain: " + item);
            // The limit covers the DNS lines together, since m_config.dns keeps growing from one
            // line to the next.
            if (m_config.dns.size() >= static_cast<std::size_t>(kMaxDnsEntries))
                fail("DNS holds more than " + std::to_string(kMaxDnsEntries) + " entries");
            m_config.dns.push_back(item);
        }
        m_config.notes.push_back("DNS is left to the DNS-leak guard");
    }

    void peerEntry(TunnelPeer& peer, const std::string& key, const std::string& value)
    {
        if (key == "publickey") {
            if (!isKey(value))
                fail("PublicKey is not a WireGuard key");
            peer.publicKey = value;
        } else if (key == "presharedkey") {
            if (!isKey(value))
                fail("PresharedKey is not a WireGuard key");
            peer.presharedKey = value;
        } else if (key == "allowedips") {
            for (IpNetwork& network : networks(value, "AllowedIPs"))
                peer.allowedIps.push_back(std::move(network));
        } else if (key == "endpoint") {
            endpoint(peer, value);
        } else if (key == "persistentkeepalive") {
            if (lower(value) == "off")
                peer.persistentKeepalive.reset();
            else
                peer.persistentKeepalive = static_cast<unsigned>(number(value, 65535, "PersistentKeepalive"));
        } else {
            m_config.notes.push_back("line " + std::to_string(m_lineNumber) + ": [Peer] key ignored");
        }
    }

    // Fills in the peer's host and port only after both have passed. A host name is stored
    // unresolved; the writers take the resolved address from their second argument.
    void endpoint(TunnelPeer& peer, const std::string& value)
    {
        std::string host;
        std::string port;
        if (!value.empty() && value.front() == '[') {
            // For "[2001:db8::1]:51820" the closing bracket is found at 12, so the host is the 11
            // characters after the opening one and the port starts at 14.
            const std::size_t close = value.find("]:");
            if (close == std::string::npos)
                fail("Endpoint is not \"[address]:port\"");
            host = value.substr(1, close - 1);
            port = value.substr(close + 2);
            const auto address = parseAddress(host);
            if (!address || !address->is_v6())
                fail("Endpoint holds no IPv6 address");
        } else {
            // The last colon splits host and port. An IPv6 address without brackets leaves colons
            // in the host part, which isHostName refuses.
            const std::size_t colon = value.rfind(':');
            if (colon == std::string::npos)
                fail("Endpoint has no port");
            host = value.substr(0, colon);
            port = value.substr(colon + 1);
            if (!isHostName(host))
                fail("Endpoint holds no valid host");
        }
        const auto portNumber = parseNumber(port, 65535);
        // parseNumber would take 0x50 as 80, so the port must also consist of decimal digits
        // alone.
        if (!portNumber || *portNumber == 0 || port.find_first_not_of("0123456789") != std::string::npos)
            fail("Endpoint has no valid port");
        peer.endpointHost = host;
        peer.endpointPort = static_cast<std::uint16_t>(*portNumber);
    }

    TunnelConfig m_config;
    Section m_section = Section::None;
    int m_lineNumber = 0;
};

} // namespace

std::optional<IpNetwork> parseIpNetwork(const std::string& text)
{
    const std::size_t slash = text.find('/');
    const auto address = parseAddress(text.substr(0, slash));
    if (!address)
        return std::nullopt;
    IpNetwork network;
    network.v6 = address->is_v6();
    // Written back from the parsed form, so different spellings of one address give the same text.
    network.address = address->to_string();
    network.prefix = network.v6 ? 128 : 32;
    if (slash != std::string::npos) {
        const std::string prefix = text.substr(slash + 1);
        if (prefix.empty() || prefix.size() > 3 || prefix.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const unsigned value = static_cast<unsigned>(std::stoul(prefix));
        if (value > network.prefix)
            return std::nullopt;
        network.prefix = value;
    }
    return network;
}

TunnelConfig parseTunnelConfig(std::istream& input)
{
    return Parser().parse(input);
}

// Addresses, MTU and DNS are left out, because wg's own format has no keys for them. The result
// holds the private key in clear text and must not be logged.
std::string setconfText(const TunnelConfig& config, const std::vector<std::string>& resolvedEndpoints)
{
    std::string text = "[Interface]\nPrivateKey = " + config.privateKey + "\n";
    if (config.listenPort)
        text += "ListenPort = " + std::to_string(*config.listenPort) + "\n";
    if (config.fwMark)
        text += "FwMark = " + std::to_string(*config.fwMark) + "\n";
    for (std::size_t i = 0; i < config.peers.size(); ++i) {
        const TunnelPeer& peer = config.peers[i];
        text += "\n[Peer]\nPublicKey = " + peer.publicKey + "\n";
        if (!peer.presharedKey.empty())
            text += "PresharedKey = " + peer.presharedKey + "\n";
        if (!peer.allowedIps.empty()) {
            text += "AllowedIPs = ";
            for (std::size_t j = 0; j < peer.allowedIps.size(); ++j)
                text += (j > 0 ? ", " : "") + peer.allowedIps[j].text();
            text += "\n";
        }
        // A peer whose entry is missing or empty gets no Endpoint line; its host name is not
        // written in its place.
        if (i < resolvedEndpoints.size() && !resolvedEndpoints[i].empty())
            text += "Endpoint = " + resolvedEndpoints[i] + "\n";
        if (peer.persistentKeepalive)
            text += "PersistentKeepalive = " + std::to_string(*peer.persistentKeepalive) + "\n";
    }
    return text;
}

namespace {

// A checked key (isKey) as the 64 hex digits the configuration protocol takes.
std::string hexKey(const std::string& key)
{
    using namespace boost::archive::iterators;
    using Decode = transform_width<binary_from_base64<std::string::const_iterator>, 8, 6>;
    // The 43 characters before the padding hold the 32 bytes (and 2 bits that isKey checked are 0).
    if (!isKey(key))
        throw std::invalid_argument("not a WireGuard key");
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (auto byte = Decode(key.cbegin()), end = Decode(key.cbegin() + 43); byte != end; ++byte) {
        const auto value = static_cast<unsigned char>(*byte);
        // High half first: the byte 0xa7 becomes "a7".
        hex += digits[value >> 4];
        hex += digits[value & 0x0f];
    }
    return hex;
}

} // namespace

// The order of lines carries meaning in this protocol: interface settings come first, then each
// public_key line opens a peer and the lines after it apply to that peer. Like setconfText, the
// result contains the private key.
std::string uapiSetText(const TunnelConfig& config, const std::vector<std::string>& resolvedEndpoints)
{
    std::string text = "set=1\nprivate_key=" + hexKey(config.privateKey) + "\n";
    if (config.listenPort)
        text += "listen_port=" + std::to_string(*config.listenPort) + "\n";
    if (config.fwMark)
        text += "fwmark=" + std::to_string(*config.fwMark) + "\n";
    // Peers the interface already has are dropped, so those listed below are the whole set.
    text += "replace_peers=true\n";
    for (std::size_t i = 0; i < config.peers.size(); ++i) {
        const TunnelPeer& peer = config.peers[i];
        text += "public_key=" + hexKey(peer.publicKey) + "\n";
        if (!peer.presharedKey.empty())
            text += "preshared_key=" + hexKey(peer.presharedKey) + "\n";
        if (i < resolvedEndpoints.size() && !resolvedEndpoints[i].empty())
            text += "endpoint=" + resolvedEndpoints[i] + "\n";
        if (peer.persistentKeepalive)
            text += "persistent_keepalive_interval=" + std::to_string(*peer.persistentKeepalive) + "\n";
        // The networks that follow replace the peer's list; with none given, the list ends up
        // empty.
        text += "replace_allowed_ips=true\n";
        for (const IpNetwork& network : peer.allowedIps)
            text += "allowed_ip=" + network.text() + "\n";
    }
    // The blank line ends the request; without it the other side would go on waiting for more.
    return text + "\n";
}

} // namespace Vaxon::Tools
