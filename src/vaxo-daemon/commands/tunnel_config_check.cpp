#include "vaxo-daemon/commands/tunnel_config_check.h"

#include <boost/asio/ip/address_v6.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace Vaxon::Daemon {

namespace {

using namespace std::string_view_literals;

// ---- plain shapes shared by both checks ----

constexpr std::string_view kBlanks = " \t";

std::string_view trimBlanks(std::string_view text)
{
    const auto begin = text.find_first_not_of(kBlanks);
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isLowerAlnum(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'z');
}

bool isAlnum(char c)
{
    return isLowerAlnum(c) || (c >= 'A' && c <= 'Z');
}

// A decimal number as people write it: no sign, no leading zero, no other base.
std::optional<unsigned long> decimal(std::string_view text)
{
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    unsigned long value = 0;
    for (const char c : text) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return value;
}

bool isNumberIn(std::string_view text, unsigned long low, unsigned long high)
{
    const auto value = decimal(text);
    return value && *value >= low && *value <= high;
}

// Four decimal parts 0-255: the form inet_aton would read otherwise (octal, hex, fewer parts)
// is refused.
bool isIpv4(std::string_view text)
{
    for (int part = 0; part < 4; ++part) {
        const std::size_t dot = part < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos || !isNumberIn(text.substr(0, dot), 0, 255))
            return false;
        text.remove_prefix(part < 3 ? dot + 1 : dot);
    }
    return true;
}

// Hex digits, colons and an embedded IPv4 tail only: no scope ("%eth0"), no brackets.
bool isIpv6(std::string_view text)
{
    if (text.size() < 2 || text.size() > 45 || text.find(':') == std::string_view::npos)
        return false;
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    });
    if (!plain)
        return false;
    boost::system::error_code error;
    boost::asio::ip::make_address_v6(std::string(text), error);
    return !error;
}

bool isPlainName(std::string_view text)
{
    return !text.empty() && text.size() <= 40
        && std::all_of(text.begin(), text.end(), [](char c) { return isAlnum(c) || c == '-'; });
}

// The text of the file only when it is a plain name: reasons go to the log.
std::string quotedName(std::string_view text)
{
    return isPlainName(text) ? "'" + std::string(text) + "'" : std::string("(unreadable name)");
}

// Calls `onLine` with every line of `text` (without its line feed) and its number, in one pass;
// stops at the first call that returns false.
template <typename OnLine>
void forEachLine(std::string_view text, OnLine onLine)
{
    std::size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (!onLine(text.substr(start, end - start), number))
            return;
        start = end + 1;
    }
}

// ---- OpenVPN ----

// OpenVPN reads a configuration in chunks of 256 bytes, line feed and terminating NUL included.
// It refuses a longer line outside a block, but inside a block, or with a NUL hiding the line's
// length, it reads the rest of the line as a line of its own.
constexpr std::size_t kMaxOpenVpnLine = 255;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::array<std::string_view, 3> kCiphers { "AES-128-GCM", "AES-256-GCM", "CHACHA20-POLY1305" };

struct Argument {
    enum class Kind { Word, Number, Port, Ipv4Address, CipherList, OptionName };
    Kind kind;
    std::string_view words = {}; // Word: the allowed words, separated by '|'
    unsigned long low = 0;       // Number: the range
    unsigned long high = 0;
};

Argument word(std::string_view words)
{
    return { Argument::Kind::Word, words };
}

Argument number(unsigned long low, unsigned long high)
{
    return { Argument::Kind::Number, {}, low, high };
}

Argument shape(Argument::Kind kind)
{
    return { kind };
}

struct Directive {
    std::string_view name;
    std::vector<Argument> arguments;
};

// The directives of the client's two templates with what the provider fills in (remote lines,
// the data cipher, the maintenance-mode pull filters, the driver choice). None names a file,
// runs a program or loads code; the three Windows-only ones are ignored by the OpenVPN launcher.
const std::vector<Directive>& allowedDirectives()
{
    using Kind = Argument::Kind;
    static const std::vector<Directive> directives {
        { "client", {} },
        { "dev", { word("tun") } },
        { "management", { word("::1"), word("7505") } },
        { "proto", { word("udp|tcp") } },
        { "remote", { shape(Kind::Ipv4Address), shape(Kind::Port) } },
        { "remote-random", {} },
        { "remote-cert-tls", { word("server") } },
        { "data-ciphers", { shape(Kind::CipherList) } },
        { "pull", {} },
        { "nobind", {} },
        { "mute-replay-warnings", {} },
        { "replay-window", { number(1, 65535) } },
        { "auth-user-pass", {} },
        { "key-direction", { word("0|1") } },
        { "reneg-sec", { number(0, 2147483647) } },
        { "resolv-retry", { word("infinite") } },
        { "compress", {} },
        { "verb", { number(0, 11) } },
        { "persist-key", {} },
        { "persist-tun", {} },
        { "dhcp-renew", {} },
        { "block-outside-dns", {} },
        { "sndbuf", { number(0, 16777216) } },
        { "rcvbuf", { number(0, 16777216) } },
        { "pull-filter", { word("ignore"), shape(Kind::OptionName) } },
        { "windows-driver", { word("wintun") } },
    };
    return directives;
}

bool isOneOf(std::string_view text, std::string_view words)
{
    for (;;) {
        const std::size_t bar = words.find('|');
        if (text == words.substr(0, bar))
            return true;
        if (bar == std::string_view::npos)
            return false;
        words.remove_prefix(bar + 1);
    }
}

bool isCipherList(std::string_view text)
{
    for (int count = 0; count < int(kCiphers.size()); ++count) {
        const std::size_t colon = text.find(':');
        if (std::find(kCiphers.begin(), kCiphers.end(), text.substr(0, colon)) == kCiphers.end())
            return false;
        if (colon == std::string_view::npos)
            return true;
        text.remove_prefix(colon + 1);
    }
    return false;
}

// A pushed option's name, bare or as the whole word in double quotes: OpenVPN ends a quoted
// word at its closing quote, so nothing may follow it.
bool isOptionName(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return !text.empty() && text.size() <= 64
        && std::all_of(text.begin(), text.end(), [](char c) { return isLowerAlnum(c) || c == '-'; });
}

bool fits(std::string_view text, const Argument& argument)
{
    switch (argument.kind) {
    case Argument::Kind::Word:
        return isOneOf(text, argument.words);
    case Argument::Kind::Number:
        return isNumberIn(text, argument.low, argument.high);
    case Argument::Kind::Port:
        return isNumberIn(text, 1, 65535);
    case Argument::Kind::Ipv4Address:
        return isIpv4(text);
    case Argument::Kind::CipherList:
        return isCipherList(text);
    case Argument::Kind::OptionName:
        return isOptionName(text);
    }
    return false;
}

bool isBase64Line(std::string_view text)
{
    return !text.empty() && text.size() <= 80 && std::all_of(text.begin(), text.end(), [](char c) {
        return isAlnum(c) || c == '+' || c == '/' || c == '=';
    });
}

bool isStaticKeyLine(std::string_view text)
{
    return text.size() == 32
        && std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); });
}

// The inline blocks of the templates and the form of what they hold.
enum class BlockKind { None, Certificates, StaticKey };

BlockKind blockKind(std::string_view tag)
{
    if (tag == "ca")
        return BlockKind::Certificates;
    if (tag == "tls-auth" || tag == "tls-crypt")
        return BlockKind::StaticKey;
    return BlockKind::None;
}

// Reads a configuration line by line, the way OpenVPN splits it, and accepts only lines whose
// every word has an allowed form. The allowed words hold no quote (but for the pull filter's
// whole-word quotes), backslash, comment sign or blank, so OpenVPN's word splitting and this one
// agree on them.
class OpenVpnConfigCheck {
public:
    std::string refusal(std::string_view config)
    {
        forEachLine(config, [this](std::string_view line, int number) {
            m_number = number;
            m_why = checkLine(line);
            return m_why.empty();
        });
        if (m_why.empty() && m_block != BlockKind::None)
            return "the block <" + std::string(m_tag) + "> has no closing tag";
        if (m_why.empty())
            return missingLines();
        return m_why;
    }

private:
    // Every configuration the client writes is a TLS client that checks the server against the
    // deployment's authority, signs in with the account and wraps the handshake in the static
    // key. A file without these lines is no tunnel to the service: OpenVPN would serve as an
    // unauthenticated peer on a port of its own, as root.
    std::string missingLines() const
    {
        std::string missing;
        const auto need = [&missing](bool present, std::string_view what) {
            if (!present)
                missing.append(missing.empty() ? "" : ", ").append(what);
        };
        need(m_client, "'client'");
        need(m_authUserPass, "'auth-user-pass'");
        need(m_certificates, "the block <ca>");
        need(m_staticKey, "the block <tls-auth> or <tls-crypt>");
        return missing.empty() ? std::string() : "lacks " + missing;
    }

    std::string atLine(const std::string& what) const
    {
        return "line " + std::to_string(m_number) + " " + what;
    }

    std::string checkLine(std::string_view line)
    {
        if (line.size() + 1 > kMaxOpenVpnLine)
            return atLine("is longer than " + std::to_string(kMaxOpenVpnLine) + " bytes");
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // OpenVPN skips a byte-order mark before the first line.
        const bool byteOrderMark = m_number == 1 && line.substr(0, kByteOrderMark.size()) == kByteOrderMark;
        if (byteOrderMark)
            line.remove_prefix(kByteOrderMark.size());
        bool ascii = true;
        for (const char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte == 0)
                return atLine("holds a NUL byte");
            if (byte == '\r')
                return atLine("holds a carriage return inside the line");
            if ((byte < 0x20 && byte != '\t') || byte == 0x7f)
                return atLine("holds a control character");
            ascii = ascii && byte < 0x80;
        }
        if (m_block != BlockKind::None)
            return blockLine(line);

        const bool comment = !line.empty() && (line.front() == '#' || line.front() == ';');
        const std::string_view text = trimBlanks(line);
        if (byteOrderMark && (comment || text.empty() || text.front() == '<'))
            return atLine("holds a byte-order mark not followed by a directive");
        if (comment || text.empty())
            return {};
        if (!ascii)
            return atLine("holds a byte outside plain ASCII");
        if (text.front() == '<')
            return openBlock(text);
        return directive(text);
    }

    std::string directive(std::string_view text)
    {
        std::vector<std::string_view> words;
        while (!text.empty()) {
            const std::size_t end = std::min(text.find_first_of(kBlanks), text.size());
            words.push_back(text.substr(0, end));
            text = trimBlanks(text.substr(end));
        }
        const auto& directives = allowedDirectives();
        const auto found = std::find_if(directives.begin(), directives.end(),
                                        [&](const Directive& item) { return item.name == words.front(); });
        if (found == directives.end())
            return atLine("holds the directive " + quotedName(words.front()) + ", which is not allowed");
        bool allowed = words.size() == found->arguments.size() + 1;
        for (std::size_t i = 1; allowed && i < words.size(); ++i)
            allowed = fits(words[i], found->arguments[i - 1]);
        if (!allowed)
            return atLine("holds arguments of '" + std::string(found->name) + "' that are not allowed");
        m_client = m_client || found->name == "client";
        m_authUserPass = m_authUserPass || found->name == "auth-user-pass";
        return {};
    }

    std::string openBlock(std::string_view text)
    {
        const std::string_view tag = text.size() > 2 && text.back() == '>' ? text.substr(1, text.size() - 2) : ""sv;
        m_block = blockKind(tag);
        if (m_block == BlockKind::None)
            return atLine("holds the block " + quotedName(tag) + ", which is not allowed");
        m_tag = tag == "ca" ? "ca"sv : tag == "tls-auth" ? "tls-auth"sv : "tls-crypt"sv;
        m_items = 0;
        m_itemLines = 0;
        m_inItem = false;
        return {};
    }

    // OpenVPN ends a block at the first line that starts with the closing tag after its blanks;
    // every other line must be block content of the exact form, and content never starts so.
    std::string blockLine(std::string_view line)
    {
        const std::string_view text = trimBlanks(line);
        if (text.size() == m_tag.size() + 3 && text.substr(0, 2) == "</" && text.back() == '>'
            && text.substr(2, m_tag.size()) == m_tag) {
            const bool complete = m_block == BlockKind::Certificates ? m_items > 0 && !m_inItem : m_itemLines == 18;
            if (!complete)
                return atLine("closes the block <" + std::string(m_tag) + "> before its content is complete");
            (m_block == BlockKind::Certificates ? m_certificates : m_staticKey) = true;
            m_block = BlockKind::None;
            return {};
        }
        if (m_block == BlockKind::Certificates ? certificateLine(line) : staticKeyLine(line))
            return {};
        return atLine("in the block <" + std::string(m_tag) + "> is not "
                      + (m_block == BlockKind::Certificates ? "part of a PEM certificate" : "part of a static key"));
    }

    bool certificateLine(std::string_view line)
    {
        if (!m_inItem) {
            m_inItem = line == "-----BEGIN CERTIFICATE-----";
            m_itemLines = 0;
            return m_inItem;
        }
        if (line == "-----END CERTIFICATE-----" && m_itemLines > 0) {
            m_inItem = false;
            ++m_items;
            return true;
        }
        ++m_itemLines;
        return isBase64Line(line);
    }

    // The version 1 form: a begin line, 16 lines of 32 hex digits, an end line.
    bool staticKeyLine(std::string_view line)
    {
        const int position = m_itemLines++;
        if (position == 0)
            return line == "-----BEGIN OpenVPN Static key V1-----";
        if (position <= 16)
            return isStaticKeyLine(line);
        return position == 17 && line == "-----END OpenVPN Static key V1-----";
    }

    int m_number = 0;
    std::string m_why;
    BlockKind m_block = BlockKind::None;
    std::string_view m_tag;
    int m_items = 0;
    int m_itemLines = 0;
    bool m_inItem = false;
    // The lines every configuration of the client holds, as they were found.
    bool m_client = false;
    bool m_authUserPass = false;
    bool m_certificates = false;
    bool m_staticKey = false;
};

// ---- WireGuard ----

// wg-pilot puts the DNS servers into one status datagram.
constexpr std::size_t kMaxDnsServers = 8;
// Each allowed network becomes a route the tunnel service adds as root, one program run each.
constexpr std::size_t kMaxAllowedIps = 256;
// Each address of the link, and each peer's endpoint, is a change the tunnel service makes as
// root and writes a line about; the client's template has one peer and an address or two.
constexpr std::size_t kMaxAddresses = 16;
constexpr std::size_t kMaxPeers = 16;

enum class ValueKind { Key, Networks, Addresses, ListenPort, Mtu, Endpoint, Keepalive };

struct WireGuardKey {
    std::string_view section; // lower case
    std::string_view name;    // the usual spelling; matched without regard to case
    ValueKind value;
};

// The keys the tunnel service and wg-pilot read, as the client's WireGuard template writes them.
constexpr std::array<WireGuardKey, 10> kWireGuardKeys { {
    { "interface", "PrivateKey", ValueKind::Key },
    { "interface", "Address", ValueKind::Networks },
    { "interface", "DNS", ValueKind::Addresses },
    { "interface", "MTU", ValueKind::Mtu },
    { "interface", "ListenPort", ValueKind::ListenPort },
    { "peer", "PublicKey", ValueKind::Key },
    { "peer", "PresharedKey", ValueKind::Key },
    { "peer", "AllowedIPs", ValueKind::Networks },
    { "peer", "Endpoint", ValueKind::Endpoint },
    { "peer", "PersistentKeepalive", ValueKind::Keepalive },
} };

std::string lower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return result;
}

// 32 bytes in base64: 43 characters and one "=", the last character carrying 4 bits only.
bool isWireGuardKey(std::string_view text)
{
    return text.size() == 44 && text[43] == '=' && "AEIMQUYcgkosw048"sv.find(text[42]) != std::string_view::npos
        && std::all_of(text.begin(), text.begin() + 43, [](char c) { return isAlnum(c) || c == '+' || c == '/'; });
}

bool isAddress(std::string_view text)
{
    return isIpv4(text) || isIpv6(text);
}

bool isNetwork(std::string_view text)
{
    const std::size_t slash = text.find('/');
    const std::string_view address = text.substr(0, slash);
    if (slash == std::string_view::npos)
        return isAddress(address);
    const std::string_view prefix = text.substr(slash + 1);
    return isIpv4(address) ? isNumberIn(prefix, 0, 32) : isIpv6(address) && isNumberIn(prefix, 0, 128);
}

// The comma list with blanks around its items removed, joined by ", "; nullopt when an item is
// empty, not of the form `fits`, or one too many.
template <typename Fits>
std::optional<std::string> commaList(std::string_view value, std::size_t maxItems, Fits fits)
{
    std::string joined;
    for (std::size_t count = 0; count < maxItems; ++count) {
        const std::size_t comma = value.find(',');
        const std::string_view item = trimBlanks(value.substr(0, comma));
        if (item.empty() || !fits(item))
            return std::nullopt;
        joined.append(count == 0 ? "" : ", ").append(item);
        if (comma == std::string_view::npos)
            return joined;
        value.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

// The value in the form the readers of the copy expect ("a, b" for lists), or nullopt.
std::optional<std::string> wireGuardValue(ValueKind kind, std::string_view value)
{
    switch (kind) {
    case ValueKind::Key:
        return isWireGuardKey(value) ? std::optional<std::string>(value) : std::nullopt;
    case ValueKind::Networks:
        return commaList(value, std::size_t(-1), isNetwork);
    case ValueKind::Addresses:
        return commaList(value, kMaxDnsServers, isAddress);
    case ValueKind::ListenPort:
        // 0 lets the system choose; a port below 1024 is a system service's, which a root
        // tunnel must never take.
        return value == "0" || isNumberIn(value, 1024, 65535) ? std::optional<std::string>(value) : std::nullopt;
    case ValueKind::Mtu:
        return isNumberIn(value, 576, 65535) ? std::optional<std::string>(value) : std::nullopt;
    case ValueKind::Keepalive:
        return value == "off" || isNumberIn(value, 0, 65535) ? std::optional<std::string>(value) : std::nullopt;
    case ValueKind::Endpoint: {
        const std::size_t colon = value.rfind(':');
        if (colon == std::string_view::npos || !isNumberIn(value.substr(colon + 1), 1, 65535))
            return std::nullopt;
        const std::string_view host = value.substr(0, colon);
        const bool bracketed = host.size() > 2 && host.front() == '[' && host.back() == ']';
        const bool numeric = bracketed ? isIpv6(host.substr(1, host.size() - 2)) : isIpv4(host);
        return numeric ? std::optional<std::string>(value) : std::nullopt;
    }
    }
    return std::nullopt;
}

void drop(WireGuardConfigCheck& result, std::string name)
{
    if (result.dropped.size() < kMaxNamedDroppedKeys)
        result.dropped.push_back(std::move(name));
    ++result.droppedCount;
}

} // namespace

std::string openVpnConfigRefusal(std::string_view config)
{
    return OpenVpnConfigCheck().refusal(config);
}

WireGuardConfigCheck tunnelOnlyWireGuardConfig(std::string_view config)
{
    WireGuardConfigCheck result;
    std::string section;
    std::size_t allowedIps = 0;
    std::size_t addresses = 0;
    std::size_t peers = 0;
    forEachLine(config, [&](std::string_view line, int number) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view text = trimBlanks(line.substr(0, line.find('#')));
        if (text.empty())
            return true;
        if (text.front() == '[' && text.back() == ']') {
            section = lower(trimBlanks(text.substr(1, text.size() - 2)));
            if (section == "peer" && ++peers > kMaxPeers) {
                result.refusal = "line " + std::to_string(number) + " opens more than " + std::to_string(kMaxPeers)
                    + " [Peer] sections";
                return false;
            }
            if (section == "interface" || section == "peer")
                result.config += section == "interface" ? "[Interface]\n" : "[Peer]\n";
            else
                drop(result, isPlainName(section) ? std::string(text) : "(unreadable section)");
            return true;
        }
        const std::size_t equals = text.find('=');
        const std::string name = lower(trimBlanks(text.substr(0, equals)));
        const auto key = std::find_if(kWireGuardKeys.begin(), kWireGuardKeys.end(), [&](const WireGuardKey& item) {
            return item.section == section && lower(item.name) == name;
        });
        if (equals == std::string_view::npos || key == kWireGuardKeys.end()) {
            // A line that is no "Name = value" may hold nothing but a key: only names are logged.
            const std::string_view written = trimBlanks(text.substr(0, equals));
            drop(result, equals != std::string_view::npos && isPlainName(written) ? std::string(written)
                                                                                  : "(unreadable line)");
            return true;
        }
        const auto value = wireGuardValue(key->value, trimBlanks(text.substr(equals + 1)));
        if (!value) {
            result.refusal = "line " + std::to_string(number) + " holds a value of " + std::string(key->name)
                + " that is not allowed";
            return false;
        }
        if (key->value == ValueKind::Networks && key->section == "interface") {
            addresses += static_cast<std::size_t>(std::count(value->begin(), value->end(), ',')) + 1;
            if (addresses > kMaxAddresses) {
                result.refusal = "line " + std::to_string(number) + " brings the Address over "
                    + std::to_string(kMaxAddresses) + " networks";
                return false;
            }
        }
        if (key->value == ValueKind::Networks && key->section == "peer") {
            allowedIps += static_cast<std::size_t>(std::count(value->begin(), value->end(), ',')) + 1;
            if (allowedIps > kMaxAllowedIps) {
                result.refusal = "line " + std::to_string(number) + " brings the AllowedIPs over "
                    + std::to_string(kMaxAllowedIps) + " networks";
                return false;
            }
        }
        result.config += std::string(key->name) + " = " + *value + "\n";
        return true;
    });
    if (!result.refusal.empty())
        result.config.clear();
    return result;
}

} // namespace Vaxon::Daemon
