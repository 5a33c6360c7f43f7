/*
 * Checks and takes apart the text forms of DNS settings. parseSetDns finds the marker that tells
 * the two commands apart and passes the adapter text on to parseAdapterRecords, which cuts it at
 * "#" and has parseAdapterRecord check the four fields of a record. The parsers return false at
 * the first problem and put the reason in why; their output may then be partly filled and must not
 * be used. recordServers goes the other way and flattens records into one server list.
 */
#include "dns_settings.h"

#include "platform/resolver_config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace dnskeeper {

namespace {

// Applies to one list at a time: the servers to set, and the IPv4 and the IPv6 list of a record. A
// record can thus hold 32 addresses, and an adapter text of 64 records 2048.
constexpr std::size_t kMaximumServers = 16;
constexpr std::size_t kMaximumRecords = 64;
constexpr std::size_t kMaximumPathLength = 512;

// Keeps empty parts: "a,,b" gives three, and an empty text gives one empty part, which is why
// callers test for empty text first where that is allowed. The parts are views into text and are
// valid as long as its characters are.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = text.find(separator, at);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(at));
            return parts;
        }
        parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
}

// Outside text quoted in a message: control characters escaped, so that it cannot forge a line
// of the log it ends up in; cut when long.
std::string printable(std::string_view text)
{
    std::string shown;
    for (const char c : text.substr(0, 80)) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return text.size() > 80 ? shown + "..." : shown;
}

// An empty text is a valid empty list, for an adapter without servers of that family. One wrong
// address rejects the whole list.
bool parseList(std::string_view text, bool ipv6, std::vector<std::string>& list, std::string& why)
{
    list.clear();
    if (text.empty())
        return true;
    for (const std::string_view part : split(text, ',')) {
        const bool good = ipv6 ? platform::isStrictIPv6(part) : platform::isStrictIPv4(part);
        if (!good) {
            why = std::string("not an ") + (ipv6 ? "IPv6" : "IPv4") + " address: '" + printable(part) + "'";
            return false;
        }
        list.emplace_back(part);
    }
    if (list.size() > kMaximumServers) {
        why = "too many addresses";
        return false;
    }
    return true;
}

// The name includes its "=". A field shorter than the name simply compares unequal, as substr
// stops at the end, and value is set only on a match.
bool takeField(std::string_view field, std::string_view name, std::string_view& value)
{
    if (field.substr(0, name.size()) != name)
        return false;
    value = field.substr(name.size());
    return true;
}

} // namespace

bool isAdapterId(std::string_view text)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    // Index 0 is the opening brace, so the first group of 8 digits fills 1 to 8 and its dash is at
    // 9; the three groups of 4 put the next dashes at 14, 19 and 24. The closing brace at 37 is
    // checked above.
    for (std::size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// An empty path passes. The separators ";" and "#" and line breaks are not in the set, so an
// accepted name cannot split a record or a line of the saved file.
bool isObjectPath(std::string_view text)
{
    if (text.size() > kMaximumPathLength)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '\\' || c == ':' || c == '.' || c == '='
            || c == '_' || c == '-' || c == '"';
    });
}

// The four fields must come in this order, with nothing before, between or after them.
// parseSavedDns rebuilds this same form to have saved values checked here too.
bool parseAdapterRecord(std::string_view text, AdapterRecord& record, std::string& why)
{
    const std::vector<std::string_view> fields = split(text, ';');
    std::string_view id, name, ipv4, ipv6;
    if (fields.size() != 4 || !takeField(fields[0], "ID=", id) || !takeField(fields[1], "NAME=", name)
        || !takeField(fields[2], "IPV4=", ipv4) || !takeField(fields[3], "IPV6=", ipv6)) {
        why = "an adapter record is not ID=...;NAME=...;IPV4=...;IPV6=...";
        return false;
    }
    if (!isAdapterId(id)) {
        why = "not an adapter GUID: '" + printable(id) + "'";
        return false;
    }
    if (!isObjectPath(name)) {
        why = "not an adapter object path";
        return false;
    }
    record.id = std::string(id);
    record.name = std::string(name);
    return parseList(ipv4, false, record.ipv4, why) && parseList(ipv6, true, record.ipv6, why);
}

bool parseAdapterRecords(std::string_view text, std::vector<AdapterRecord>& records, std::string& why)
{
    records.clear();
    if (text.empty())
        return true;
    const std::vector<std::string_view> parts = split(text, '#');
    // Counted before a record is parsed, so an oversized text is refused without that work.
    if (parts.size() > kMaximumRecords) {
        why = "too many adapter records";
        return false;
    }
    for (const std::string_view part : parts) {
        AdapterRecord record;
        if (!parseAdapterRecord(part, record, why))
            return false;
        records.push_back(std::move(record));
    }
    return true;
}

bool parseSetDns(std::string_view text, SetDnsRequest& request, std::string& why)
{
    constexpr std::string_view save = "$save:";
    constexpr std::string_view reset = "$reset:";
    request = SetDnsRequest();
    // Tested first, and only at the end of the text. A bare "$reset:" is a valid restore without
    // adapters, since parseAdapterRecords accepts an empty text.
    if (text.size() >= reset.size() && text.substr(text.size() - reset.size()) == reset) {
        request.kind = SetDnsRequest::Kind::Restore;
        return parseAdapterRecords(text.substr(0, text.size() - reset.size()), request.adapters, why);
    }
    const std::size_t marker = text.find(save);
    if (marker == std::string_view::npos) {
        why = "neither '<DNS list>$save:<settings>' nor '<settings>$reset:'";
        return false;
    }
    request.kind = SetDnsRequest::Kind::Apply;
    const std::string_view list = text.substr(0, marker);
    // Unlike the lists inside a record, this one may not be empty: apply would have no servers to
    // put in place.
    if (list.empty()) {
        why = "no DNS servers to apply";
        return false;
    }
    // Both families may be mixed here, and order and repeats are kept as given.
    for (const std::string_view part : split(list, ',')) {
        if (!platform::isStrictIPv4(part) && !platform::isStrictIPv6(part)) {
            why = "not an IP address: '" + printable(part) + "'";
            return false;
        }
        request.servers.emplace_back(part);
    }
    if (request.servers.size() > kMaximumServers) {
        why = "too many DNS servers";
        return false;
    }
    return parseAdapterRecords(text.substr(marker + save.size()), request.adapters, why);
}

std::vector<std::string> recordServers(const std::vector<AdapterRecord>& records)
{
    std::vector<std::string> servers;
    // Compares the text, so two spellings of one IPv6 address would both stay.
    auto add = [&](const std::string& server) {
        if (std::find(servers.begin(), servers.end(), server) == servers.end())
            servers.push_back(server);
    };
    // Two passes put the IPv4 servers of all records ahead of the first IPv6 one. Records with
    // IPv4 a,b and IPv6 x, then IPv4 b,c and IPv6 x, give a, b, c, x.
    for (const AdapterRecord& record : records)
        for (const std::string& server : record.ipv4)
            add(server);
    for (const AdapterRecord& record : records)
        for (const std::string& server : record.ipv6)
            add(server);
    return servers;
}

} // namespace dnskeeper
