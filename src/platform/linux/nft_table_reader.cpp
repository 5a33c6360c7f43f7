/*
 * Reads one inet-family nftables table, with its chains and rules, straight over netlink. Since
 * that takes three separate requests, the ruleset generation is fetched before and after, and the
 * whole read is repeated if the two differ or a dump was disturbed. Chains are read before rules,
 * because each rule is filed under a chain already in the state. Comments are unpacked from user
 * data, and a rule's comment supplies its filter key and weight.
 */
#include "platform/linux/nft_table_reader.h"

#include "platform/linux/rtnetlink.h"

#include <arpa/inet.h>
#include <linux/netfilter.h>
#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/nfnetlink.h>

#include <cerrno>
#include <cstring>
#include <endian.h>

namespace platform::nft {

namespace {

// nftables keeps a comment in an object's user data as a type-length-value record of type 0 (for
// tables, chains and rules alike), its text ending in a NUL.
constexpr std::uint8_t kUserDataComment = 0;

// A ruleset that keeps changing while it is read is read again, a bounded number of times.
constexpr int kReadAttempts = 5;

// The subsystem goes in the high byte and the command in the low one: subsystem 10 with command 1
// gives 0x0A01.
std::uint16_t messageType(std::uint8_t command)
{
    return static_cast<std::uint16_t>((NFNL_SUBSYS_NFTABLES << 8) | command);
}

nfgenmsg familyHeader(std::uint8_t family)
{
    nfgenmsg header{};
    header.nfgen_family = family;
    header.version = NFNETLINK_V0;
    return header;
}

std::string comment(const rtnl::Attributes& attributes, std::uint16_t userData)
{
    const rtattr* attribute = attributes.get(userData);
    if (attribute == nullptr)
        return {};
    const auto* data = static_cast<const unsigned char*>(RTA_DATA(attribute));
    const std::size_t size = RTA_PAYLOAD(attribute);
    // Each record is a type byte, a length byte and that many bytes of data. The bytes 0, 3, 'a',
    // 'b', 0 are a comment of length 3 and give "ab".
    for (std::size_t at = 0; at + 2 <= size;) {
        const std::uint8_t type = data[at];
        const std::size_t length = data[at + 1];
        // A record claiming more bytes than remain ends the scan, so nothing is read beyond the
        // attribute.
        if (at + 2 + length > size)
            break;
        if (type == kUserDataComment) {
            const char* text = reinterpret_cast<const char*>(data + at + 2);
            return std::string(text, strnlen(text, length));
        }
        at += 2 + length;
    }
    return {};
}

// Fetches the counter that changes with each ruleset commit. A reply without a usable id becomes
// EIO, so the caller never compares an unset value.
int generation(rtnl::Socket& socket, std::uint32_t& value)
{
    const nfgenmsg header = familyHeader(AF_UNSPEC);
    rtnl::Request request(messageType(NFT_MSG_GETGEN), 0, &header, sizeof header);
    bool found = false;
    const int error = socket.query(request, [&](const nlmsghdr* message) {
        const rtnl::Attributes attributes = rtnl::messageAttributes(message, sizeof(nfgenmsg), NFTA_GEN_MAX);
        if (const rtattr* id = attributes.get(NFTA_GEN_ID); id && RTA_PAYLOAD(id) == sizeof(std::uint32_t)) {
            std::uint32_t id32 = 0;
            std::memcpy(&id32, RTA_DATA(id), sizeof id32);
            value = ntohl(id32);
            found = true;
        }
    });
    if (error)
        return error;
    return found ? 0 : EIO;
}

// One read of the table; `interrupted` tells that the kernel saw the ruleset change during a dump.
int readOnce(rtnl::Socket& socket, const std::string& table, TableState& state, bool& interrupted)
{
    // Each attempt starts empty; otherwise a retry would add the same chains a second time.
    state = {};
    const nfgenmsg header = familyHeader(NFPROTO_INET);
    const auto notice = [&](const nlmsghdr* message) {
        if (message->nlmsg_flags & NLM_F_DUMP_INTR)
            interrupted = true;
    };

    rtnl::Request tableRequest(messageType(NFT_MSG_GETTABLE), 0, &header, sizeof header);
    tableRequest.addString(NFTA_TABLE_NAME, table);
    int error = socket.query(tableRequest, [&](const nlmsghdr* message) {
        const auto attributes = rtnl::messageAttributes(message, sizeof(nfgenmsg), NFTA_TABLE_MAX);
        if (attributes.string(NFTA_TABLE_NAME) != table)
            return;
        state.exists = true;
        state.comment = comment(attributes, NFTA_TABLE_USERDATA);
    });
    // An absent table is a valid answer: the read succeeds with exists false, and the chain and
    // rule dumps are skipped.
    if (error == ENOENT)
        return 0;
    if (error)
        return error;

    // The kernel dumps every chain of the family; the rules it can give for one table.
    rtnl::Request chainRequest(messageType(NFT_MSG_GETCHAIN), 0, &header, sizeof header);
    error = socket.dump(chainRequest, [&](const nlmsghdr* message) {
        notice(message);
        const auto attributes = rtnl::messageAttributes(message, sizeof(nfgenmsg), NFTA_CHAIN_MAX);
        // Chains of other tables in the family arrive in the same dump and are dropped here.
        if (attributes.string(NFTA_CHAIN_TABLE) != table)
            return;
        ChainEntry chain;
        chain.name = attributes.string(NFTA_CHAIN_NAME);
        chain.comment = comment(attributes, NFTA_CHAIN_USERDATA);
        state.chains.push_back(std::move(chain));
    });
    if (error)
        return error;

    rtnl::Request ruleRequest(messageType(NFT_MSG_GETRULE), 0, &header, sizeof header);
    ruleRequest.addString(NFTA_RULE_TABLE, table);
    return socket.dump(ruleRequest, [&](const nlmsghdr* message) {
        notice(message);
        const auto attributes = rtnl::messageAttributes(message, sizeof(nfgenmsg), NFTA_RULE_MAX);
        const rtattr* handle = attributes.get(NFTA_RULE_HANDLE);
        if (attributes.string(NFTA_RULE_TABLE) != table || handle == nullptr
            || RTA_PAYLOAD(handle) != sizeof(std::uint64_t))
            return;
        RuleEntry rule;
        std::uint64_t bigEndian = 0;
        // The handle is a big-endian 64-bit number, while netlink attributes are aligned to four
        // bytes only, so it is copied out before conversion.
        std::memcpy(&bigEndian, RTA_DATA(handle), sizeof bigEndian);
        rule.handle = be64toh(bigEndian);
        // A rule whose comment does not parse as a filter is still listed, with the default key
        // and weight of RuleEntry.
        if (const auto filter = parseFilterComment(comment(attributes, NFTA_RULE_USERDATA))) {
            rule.key = filter->key;
            rule.weight = filter->weight;
        }
        const std::string chainName = attributes.string(NFTA_RULE_CHAIN);
        // The pointer stays valid because no chains are added during the rule dump.
        ChainEntry* chain = nullptr;
        for (ChainEntry& entry : state.chains)
            if (entry.name == chainName)
                chain = &entry;
        if (chain == nullptr) {
            // A chain made after the chains were read; the generation check reads again.
            interrupted = true;
            return;
        }
        chain->rules.push_back(rule);
    });
}

} // namespace

// Costs a single query, so a caller can compare the value with an earlier one to learn whether a
// full read is needed.
int readRulesetGeneration(std::uint32_t& value)
{
    rtnl::Socket socket;
    if (const int error = socket.open(NETLINK_NETFILTER))
        return error;
    return generation(socket, value);
}

// The state is meaningful only when this returns 0, since a request that fails midway can leave it
// partly filled.
int readTableState(const std::string& table, TableState& state)
{
    rtnl::Socket socket;
    if (const int error = socket.open(NETLINK_NETFILTER))
        return error;
    // The table, its chains and its rules are three requests: the ruleset's generation before and
    // after tells whether they describe one state.
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        std::uint32_t before = 0;
        std::uint32_t after = 0;
        bool interrupted = false;
        if (const int error = generation(socket, before))
            return error;
        if (const int error = readOnce(socket, table, state, interrupted))
            return error;
        if (const int error = generation(socket, after))
            return error;
        // Both tests must pass. With generation 41 before and 42 after, the chains and rules may
        // belong to different rulesets, so the loop reads again.
        if (!interrupted && before == after)
            return 0;
    }
    // All attempts were disturbed; the last mixed result is cleared and EAGAIN tells the caller
    // that a later try may succeed.
    state = {};
    return EAGAIN;
}

} // namespace platform::nft
