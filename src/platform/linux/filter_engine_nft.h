#pragma once

#include "platform/filter_engine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// How the filter engine's objects become nftables text. Everything here is a pure function of its
// arguments, so the batch a transaction sends can be checked without touching the kernel.
//
// provider  -> the table (its comment: "<provider key> <description>")
// sublayer  -> base chains `output`, `input` and `forward` with policy accept, plus one regular
//              chain per layer and packet direction, for this machine's own flows and for the
//              flows it routes; each chain's comment: "<sublayer key> <description>"
// filter    -> one rule per packet direction, and as many again in the routed chains for a routed
//              filter; comment "<key> w<weight> <display name>"; rules of a chain stand in weight
//              order, highest first
namespace platform::nft {

// The regular chains, one per layer and direction. A connect layer judges our own new flows
// (packets we send, and the replies we get); an accept layer judges flows others open to us.
inline constexpr const char* kConnectOut = "connect_out";
inline constexpr const char* kConnectIn = "connect_in";
inline constexpr const char* kAcceptIn = "accept_in";
inline constexpr const char* kAcceptOut = "accept_out";
// A flow routed between two other hosts counts as accepted from the host that opened it and opened
// by this machine towards the far end. Each of its packets is judged where it arrives (the
// opener's packets on the accept layer, replies on the connect layer), whose permits only hand it
// on, and then where it leaves (the opener's packets on the connect layer, replies on the accept
// layer), whose permits let it through.
inline constexpr const char* kForwardAcceptIn = "forward_accept_in";
inline constexpr const char* kForwardConnectOut = "forward_connect_out";
inline constexpr const char* kForwardConnectIn = "forward_connect_in";
inline constexpr const char* kForwardAcceptOut = "forward_accept_out";
inline constexpr const char* kOutputChain = "output";
inline constexpr const char* kInputChain = "input";
inline constexpr const char* kForwardChain = "forward";

// One rule of the table as the kernel lists it.
struct RuleEntry {
    std::uint64_t handle = 0;
    std::string key; // empty for the sublayer's own rules
    std::uint8_t weight = 0;
};

struct ChainEntry {
    std::string name;
    std::string comment;
    std::vector<RuleEntry> rules;
};

struct TableState {
    bool exists = false;
    std::string comment;
    std::vector<ChainEntry> chains;

    const ChainEntry* chain(const std::string& name) const;
    // The key in front of the table comment (the provider), or "".
    std::string providerKey() const;
    // The key in front of the sublayer chains' comment, or "" when there are none.
    std::string sublayerKey() const;
    bool hasFilter(const std::string& key) const;
    bool hasFilterRules() const;
};

// A GUID in braces, upper or lower case hex: the only key text that reaches a batch.
bool isValidKey(const std::string& key);

// "<key> w<weight> <display name>", cut to the kernel's comment size on a character boundary.
std::string filterComment(const FilterInfo& filter);
// Reads a filter rule's comment back; nullopt for comments that are not a filter's.
std::optional<RuleEntry> parseFilterComment(const std::string& comment);

// One rule of a filter: the chain it goes to and the statement after "add rule <table> <chain>".
struct FilterRule {
    std::string chain;
    std::string statement;
};

// The rules of one filter, or kFilterInvalid when a condition has no nftables form.
std::variant<std::vector<FilterRule>, FilterResult> filterRules(const FilterInfo& filter);

// Commands (one per line, without the trailing line feed).
std::vector<std::string> providerCommands(const std::string& table, const FilterProviderInfo& provider);
std::vector<std::string> sublayerCommands(const std::string& table, const FilterSublayerInfo& sublayer);
// Deletes the sublayer's chains that `before` holds.
std::vector<std::string> sublayerDeleteCommands(const std::string& table, const TableState& before);
std::string providerDeleteCommand(const std::string& table);

// A change queued in a transaction; the engine has checked it against the table already.
struct AddProvider {
    FilterProviderInfo provider;
};
struct AddSublayer {
    FilterSublayerInfo sublayer;
};
struct AddFilter {
    FilterInfo filter;
};
struct DeleteFilter {
    std::string key;
};
struct DeleteSublayer {
    std::string key;
};
struct DeleteProvider {
    std::string key;
};
using Operation = std::variant<AddProvider, AddSublayer, AddFilter, DeleteFilter, DeleteSublayer, DeleteProvider>;

// The whole batch of a transaction: the changes in their order, then the new filter rules, each
// chain's new rules placed among the rules that stay so that weights fall from first to last.
// Fails with kFilterInvalid when a filter has no nftables form.
std::variant<std::string, FilterResult> buildBatch(const std::string& table, const TableState& before,
                                                   const std::vector<Operation>& operations);

// The errno that an nftables error text reports (EIO when it names none).
FilterResult errorFromMessage(const std::string& message);

} // namespace platform::nft
