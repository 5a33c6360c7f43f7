#include "platform/linux/filter_engine_nft.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

namespace platform::nft {

namespace {

// The kernel keeps at most 128 bytes of comment, the terminating NUL included.
constexpr std::size_t kCommentMax = 127;

std::string firstWord(const std::string& text)
{
    return text.substr(0, text.find(' '));
}

// A comment travels inside double quotes; nftables has no escape for a quote, so text that could
// end the string or start a new line is not allowed in.
bool isSafeCommentText(const std::string& text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    });
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

std::string cutUtf8(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

// Where each condition field lands for one packet direction, and what a permit does there.
struct Direction {
    const char* chain;
    const char* remoteAddress;
    const char* localAddress;
    const char* remotePort;
    const char* localPort;
    const char* interface;
    // Where a routed packet arrives, a permit hands it on to the judgement of where it leaves.
    const char* permit = "accept";
};

// Packets that leave (ours on a connect layer, our replies on an accept layer) carry the remote
// side as destination; packets that arrive carry it as source. Routed packets do both.
constexpr Direction kConnectOutgoing = {kConnectOut, "daddr", "saddr", "dport", "sport", "oif"};
constexpr Direction kConnectIncoming = {kConnectIn, "saddr", "daddr", "sport", "dport", "iif"};
constexpr Direction kAcceptIncoming = {kAcceptIn, "saddr", "daddr", "sport", "dport", "iif"};
constexpr Direction kAcceptOutgoing = {kAcceptOut, "daddr", "saddr", "dport", "sport", "oif"};
constexpr Direction kRoutedConnectOutgoing = {kForwardConnectOut, "daddr", "saddr", "dport", "sport", "oif"};
constexpr Direction kRoutedConnectIncoming = {kForwardConnectIn, "saddr", "daddr", "sport", "dport", "iif", "return"};
constexpr Direction kRoutedAcceptIncoming = {kForwardAcceptIn, "saddr", "daddr", "sport", "dport", "iif", "return"};
constexpr Direction kRoutedAcceptOutgoing = {kForwardAcceptOut, "daddr", "saddr", "dport", "sport", "oif"};

// The sublayer's chains.
constexpr const char* kBaseChains[] = {kOutputChain, kInputChain, kForwardChain};
constexpr const char* kRegularChains[] = {kConnectOut,      kConnectIn,         kAcceptIn,         kAcceptOut,
                                          kForwardAcceptIn, kForwardConnectOut, kForwardConnectIn, kForwardAcceptOut};

// Every chain of the sublayer, base chains first: they hold the jumps.
template <typename Visit>
void forEachSublayerChain(Visit visit)
{
    for (const char* name : kBaseChains)
        visit(name);
    for (const char* name : kRegularChains)
        visit(name);
}

bool isConnectLayer(FilterLayer layer)
{
    return layer == FilterLayer::AuthConnectV4 || layer == FilterLayer::AuthConnectV6;
}

bool isV4Layer(FilterLayer layer)
{
    return layer == FilterLayer::AuthConnectV4 || layer == FilterLayer::AuthRecvAcceptV4;
}

std::string ipv4Text(std::uint32_t hostOrder)
{
    in_addr address{};
    address.s_addr = htonl(hostOrder);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// The prefix length of a contiguous mask, or -1.
int prefixLength(std::uint32_t mask)
{
    int length = 0;
    while (length < 32 && (mask & (0x80000000u >> length)) != 0)
        ++length;
    const std::uint32_t contiguous = length == 0 ? 0 : ~std::uint32_t(0) << (32 - length);
    return mask == contiguous ? length : -1;
}

// The nftables text of one condition value, or "" when the value does not fit the field.
std::string valueText(const FilterCondition& condition)
{
    const ConditionValue& value = condition.value;
    switch (condition.field) {
    case ConditionField::IpProtocol:
        if (auto v = std::get_if<std::uint8_t>(&value))
            return std::to_string(*v);
        return {};
    case ConditionField::IpLocalPort:
    case ConditionField::IpRemotePort:
        if (auto v = std::get_if<std::uint16_t>(&value))
            return std::to_string(*v);
        return {};
    case ConditionField::IpLocalAddress:
    case ConditionField::IpRemoteAddress:
        if (auto v = std::get_if<std::uint32_t>(&value))
            return ipv4Text(*v);
        if (auto v = std::get_if<Ipv4AddressAndMask>(&value)) {
            const int length = prefixLength(v->mask);
            if (length < 0)
                return {};
            return ipv4Text(v->address & v->mask) + "/" + std::to_string(length);
        }
        return {};
    case ConditionField::IpLocalInterface:
        // The LUID of an adapter is its interface index here, which the kernel keeps in 32 bits.
        if (auto v = std::get_if<std::uint64_t>(&value); v && *v > 0 && *v <= 0xFFFFFFFFu)
            return std::to_string(*v);
        return {};
    case ConditionField::Flags:
        return {};
    }
    return {};
}

std::string selectorText(ConditionField field, const Direction& direction)
{
    switch (field) {
    case ConditionField::IpProtocol:
        return "meta l4proto";
    case ConditionField::IpLocalPort:
        return std::string("th ") + direction.localPort;
    case ConditionField::IpRemotePort:
        return std::string("th ") + direction.remotePort;
    case ConditionField::IpLocalAddress:
        return std::string("ip ") + direction.localAddress;
    case ConditionField::IpRemoteAddress:
        return std::string("ip ") + direction.remoteAddress;
    case ConditionField::IpLocalInterface:
    case ConditionField::Flags: // loopback, the only flag with a form, is the loopback interface
        return direction.interface;
    }
    return {};
}

// The match expressions of a filter for one direction, fields in the order they first appear;
// several values of one field become one anonymous set. Empty optional: no nftables form.
std::optional<std::string> matchText(const FilterInfo& filter, const Direction& direction)
{
    const bool v4 = isV4Layer(filter.layer);
    std::vector<ConditionField> order;
    std::map<ConditionField, std::vector<std::string>> values;
    for (const FilterCondition& condition : filter.conditions) {
        std::string text;
        if (condition.field == ConditionField::Flags) {
            // Loopback is the only flag with a packet-filter meaning: the loopback interface.
            const auto flags = std::get_if<std::uint32_t>(&condition.value);
            if (condition.match != ConditionMatch::FlagsAllSet || flags == nullptr || *flags != kConditionFlagIsLoopback)
                return std::nullopt;
            text = "\"lo\"";
        } else {
            if (condition.match != ConditionMatch::Equal)
                return std::nullopt;
            const bool address = condition.field == ConditionField::IpLocalAddress
                                 || condition.field == ConditionField::IpRemoteAddress;
            if (address && !v4)
                return std::nullopt;
            text = valueText(condition);
            if (text.empty())
                return std::nullopt;
        }
        auto& list = values[condition.field];
        if (list.empty())
            order.push_back(condition.field);
        if (std::find(list.begin(), list.end(), text) == list.end())
            list.push_back(text);
    }

    std::string match = v4 ? "meta nfproto ipv4" : "meta nfproto ipv6";
    for (ConditionField field : order) {
        const auto& list = values[field];
        match += " " + selectorText(field, direction) + " ";
        if (list.size() == 1) {
            match += list.front();
        } else {
            match += "{ ";
            for (std::size_t i = 0; i < list.size(); ++i)
                match += (i ? ", " : "") + list[i];
            match += " }";
        }
    }
    return match;
}

std::string chainComment(const FilterSublayerInfo& sublayer)
{
    return sublayer.key + " " + sublayer.description;
}

} // namespace

const ChainEntry* TableState::chain(const std::string& name) const
{
    for (const ChainEntry& entry : chains)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

std::string TableState::providerKey() const
{
    return exists ? firstWord(comment) : std::string();
}

std::string TableState::sublayerKey() const
{
    std::string key;
    forEachSublayerChain([&](const char* name) {
        if (const ChainEntry* entry = chain(name); entry && key.empty())
            key = firstWord(entry->comment);
    });
    return key;
}

bool TableState::hasFilter(const std::string& key) const
{
    for (const ChainEntry& entry : chains)
        for (const RuleEntry& rule : entry.rules)
            if (rule.key == key)
                return true;
    return false;
}

bool TableState::hasFilterRules() const
{
    for (const ChainEntry& entry : chains)
        for (const RuleEntry& rule : entry.rules)
            if (!rule.key.empty())
                return true;
    return false;
}

bool isValidKey(const std::string& key)
{
    if (key.size() != 38 || key.front() != '{' || key.back() != '}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? key[i] != '-' : !std::isxdigit(static_cast<unsigned char>(key[i])))
            return false;
    }
    return true;
}

std::string filterComment(const FilterInfo& filter)
{
    return cutUtf8(filter.key + " w" + std::to_string(filter.weight) + " " + filter.displayName, kCommentMax);
}

std::optional<RuleEntry> parseFilterComment(const std::string& comment)
{
    // The key and the weight are the first two words. Every rule of the table passes here when
    // the engine reads it, so no stream is made for them.
    std::string_view rest(comment);
    const auto nextWord = [&rest] {
        const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
        while (!rest.empty() && isSpace(rest.front()))
            rest.remove_prefix(1);
        std::size_t length = 0;
        while (length < rest.size() && !isSpace(rest[length]))
            ++length;
        const std::string_view word = rest.substr(0, length);
        rest.remove_prefix(length);
        return word;
    };
    const std::string_view key = nextWord();
    const std::string_view weight = nextWord();
    if (key.size() != 38 || !isValidKey(std::string(key)) || weight.size() < 2 || weight.size() > 4
        || weight[0] != 'w')
        return std::nullopt;
    unsigned value = 0;
    for (const char digit : weight.substr(1)) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(digit - '0');
    }
    if (value > 255)
        return std::nullopt;
    RuleEntry entry;
    entry.key = std::string(key);
    entry.weight = static_cast<std::uint8_t>(value);
    return entry;
}

std::variant<std::vector<FilterRule>, FilterResult> filterRules(const FilterInfo& filter)
{
    if (!isValidKey(filter.key) || !isSafeCommentText(filter.displayName))
        return kFilterInvalid;
    const bool connect = isConnectLayer(filter.layer);
    const Direction directions[] = {connect ? kConnectOutgoing : kAcceptIncoming,
                                    connect ? kConnectIncoming : kAcceptOutgoing,
                                    connect ? kRoutedConnectOutgoing : kRoutedAcceptIncoming,
                                    connect ? kRoutedConnectIncoming : kRoutedAcceptOutgoing};
    const std::string comment = " comment " + quoted(filterComment(filter));
    std::vector<FilterRule> rules;
    // False when the filter's conditions cannot be written for that direction.
    const auto add = [&](const Direction& direction, const std::string& verdict) {
        const auto match = matchText(filter, direction);
        if (match)
            rules.push_back({direction.chain, *match + " " + verdict + comment});
        return match.has_value();
    };
    for (std::size_t i = 0; i < (filter.routed ? 4u : 2u); ++i) {
        const Direction& direction = directions[i];
        if (!add(direction, filter.action == FilterAction::Permit ? direction.permit : "drop"))
            return kFilterInvalid;
    }
    // Conntrack names a flow's opener by the first packet it tracks. A flow of ours that was under
    // way when tracking began (the tunnel's own, as the switch comes up while it carries traffic,
    // and a packet of the server's arrives while the switch's table is put in place) may be named
    // as the other side's, its packets then judged on the accept layer: an established flow that
    // a connect permit covers is permitted there too. A flow the other side opens stays blocked:
    // its first packet is not established.
    if (connect && filter.action == FilterAction::Permit) {
        for (const Direction& direction : {kAcceptIncoming, kAcceptOutgoing}) {
            if (!add(direction, "ct state established accept"))
                return kFilterInvalid;
        }
    }
    return rules;
}

std::vector<std::string> providerCommands(const std::string& table, const FilterProviderInfo& provider)
{
    return {"add table inet " + table + " { comment " + quoted(cutUtf8(provider.key + " " + provider.description, kCommentMax))
            + " ; }"};
}

std::vector<std::string> sublayerCommands(const std::string& table, const FilterSublayerInfo& sublayer)
{
    const std::string prefix = "add chain inet " + table + " ";
    const std::string comment = "comment " + quoted(cutUtf8(chainComment(sublayer), kCommentMax)) + " ;";
    const std::string rule = "add rule inet " + table + " ";
    std::vector<std::string> commands;
    for (const char* name : kRegularChains)
        commands.push_back(prefix + name + " { " + comment + " }");
    // Blocking is left to rules: a base chain whose policy dropped would keep blocking after a
    // removal that stopped half-way.
    for (const char* name : kBaseChains)
        commands.push_back(prefix + name + " { type filter hook " + name + " priority filter ; policy accept ; "
                           + comment + " }");
    // Conntrack tells who opened a flow: replies of flows we opened belong to the connect layer,
    // everything of a flow someone else opened to the accept layer.
    commands.push_back(rule + kOutputChain + " ct direction reply jump " + kAcceptOut);
    commands.push_back(rule + kOutputChain + " jump " + kConnectOut);
    // ICMP errors about a flow (unreachable, too big) are not part of it for conntrack's direction.
    commands.push_back(rule + kInputChain + " meta l4proto { icmp, ipv6-icmp } ct state related accept");
    commands.push_back(rule + kInputChain + " ct direction reply jump " + kConnectIn);
    commands.push_back(rule + kInputChain + " jump " + kAcceptIn);
    // A routed packet is judged where it arrives, then where it leaves; both must permit it.
    commands.push_back(rule + kForwardChain + " ct direction reply jump " + kForwardConnectIn);
    commands.push_back(rule + kForwardChain + " ct direction reply jump " + kForwardAcceptOut);
    commands.push_back(rule + kForwardChain + " jump " + kForwardAcceptIn);
    commands.push_back(rule + kForwardChain + " jump " + kForwardConnectOut);
    return commands;
}

std::vector<std::string> sublayerDeleteCommands(const std::string& table, const TableState& before)
{
    // The base chains hold the jumps, so they go before the chains they jump to. A table left by
    // an older version may lack some chains, and deleting a missing chain would fail the batch.
    std::vector<std::string> commands;
    forEachSublayerChain([&](const char* name) {
        if (before.chain(name))
            commands.push_back("delete chain inet " + table + " " + name);
    });
    return commands;
}

std::string providerDeleteCommand(const std::string& table)
{
    return "delete table inet " + table;
}

std::variant<std::string, FilterResult> buildBatch(const std::string& table, const TableState& before,
                                                   const std::vector<Operation>& operations)
{
    std::vector<std::string> commands;
    std::set<std::uint64_t> goneHandles;
    bool chainsGone = false;
    std::vector<const FilterInfo*> added;

    // Deleting the table takes its chains and rules along: deleting them one by one before it
    // would only make the batch longer.
    std::size_t tableDeleted = 0;
    for (std::size_t i = 0; i < operations.size(); ++i)
        if (std::holds_alternative<DeleteProvider>(operations[i]))
            tableDeleted = i + 1;

    for (std::size_t i = 0; i < operations.size(); ++i) {
        const Operation& operation = operations[i];
        const bool subsumed = i + 1 < tableDeleted;
        if ((std::holds_alternative<DeleteFilter>(operation) || std::holds_alternative<DeleteSublayer>(operation))
            && subsumed)
            continue;
        if (auto op = std::get_if<AddProvider>(&operation)) {
            if (!isSafeCommentText(op->provider.description) || !isValidKey(op->provider.key))
                return kFilterInvalid;
            for (auto& command : providerCommands(table, op->provider))
                commands.push_back(command);
        } else if (auto op = std::get_if<AddSublayer>(&operation)) {
            if (!isSafeCommentText(op->sublayer.description) || !isValidKey(op->sublayer.key))
                return kFilterInvalid;
            for (auto& command : sublayerCommands(table, op->sublayer))
                commands.push_back(command);
        } else if (auto op = std::get_if<AddFilter>(&operation)) {
            added.push_back(&op->filter);
        } else if (auto op = std::get_if<DeleteFilter>(&operation)) {
            for (const ChainEntry& chain : before.chains)
                for (const RuleEntry& rule : chain.rules)
                    if (rule.key == op->key && goneHandles.insert(rule.handle).second)
                        commands.push_back("delete rule inet " + table + " " + chain.name + " handle "
                                           + std::to_string(rule.handle));
        } else if (std::get_if<DeleteSublayer>(&operation)) {
            chainsGone = true;
            for (auto& command : sublayerDeleteCommands(table, before))
                commands.push_back(command);
        } else if (std::get_if<DeleteProvider>(&operation)) {
            chainsGone = true;
            commands.push_back(providerDeleteCommand(table));
        }
    }

    // Each chain's final order: the rules that stay, with the new ones merged in by weight (a new
    // rule goes after every rule of its weight or more). Rules are then sent in that order, each
    // inserted before the next staying rule, or appended when none follows.
    struct Slot {
        std::uint8_t weight;
        std::uint64_t handle; // 0 for a new rule
        std::string statement;
    };
    std::vector<std::string> chainOrder;
    std::map<std::string, std::vector<Slot>> chains;
    if (!chainsGone) {
        for (const ChainEntry& chain : before.chains) {
            auto& slots = chains[chain.name];
            chainOrder.push_back(chain.name);
            for (const RuleEntry& rule : chain.rules)
                if (!rule.key.empty() && goneHandles.count(rule.handle) == 0)
                    slots.push_back({rule.weight, rule.handle, {}});
        }
    }
    for (const FilterInfo* filter : added) {
        auto rules = filterRules(*filter);
        if (auto error = std::get_if<FilterResult>(&rules))
            return *error;
        for (FilterRule& rule : std::get<std::vector<FilterRule>>(rules)) {
            auto& slots = chains[rule.chain];
            if (std::find(chainOrder.begin(), chainOrder.end(), rule.chain) == chainOrder.end())
                chainOrder.push_back(rule.chain);
            auto at = std::find_if(slots.begin(), slots.end(), [&](const Slot& slot) { return slot.weight < filter->weight; });
            slots.insert(at, {filter->weight, 0, std::move(rule.statement)});
        }
    }
    for (const std::string& name : chainOrder) {
        const auto& slots = chains[name];
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (slots[i].handle != 0)
                continue;
            std::uint64_t anchor = 0;
            for (std::size_t j = i + 1; j < slots.size() && anchor == 0; ++j)
                anchor = slots[j].handle;
            if (anchor != 0)
                commands.push_back("insert rule inet " + table + " " + name + " position " + std::to_string(anchor) + " "
                                   + slots[i].statement);
            else
                commands.push_back("add rule inet " + table + " " + name + " " + slots[i].statement);
        }
    }

    std::string batch;
    for (const std::string& command : commands)
        batch += command + "\n";
    return batch;
}

FilterResult errorFromMessage(const std::string& message)
{
    // libnftables reports the kernel's answer as the text of strerror(); the longest text that
    // occurs wins, so "No such file or directory" is not taken for a shorter relative.
    FilterResult best = EIO;
    std::size_t bestLength = 0;
    for (int code = 1; code < 134; ++code) {
        const std::string text = std::strerror(code);
        if (text.rfind("Unknown error", 0) == 0)
            continue;
        if (text.size() > bestLength && message.find(text) != std::string::npos) {
            best = static_cast<FilterResult>(code);
            bestLength = text.size();
        }
    }
    return best;
}

} // namespace platform::nft
