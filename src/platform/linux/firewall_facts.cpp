/*
 * Works out whether inbound traffic is filtered on this host and which of two firewall managers is
 * present, from nftables' JSON listing. A thread that holds the needed capability lists the live
 * ruleset; another thread reads the facts file that publishFirewallFacts wrote earlier. Both
 * routes fill the same FirewallFacts, and formatPublishedFacts and parsePublishedFacts must agree
 * on the file's line format. The file carries the id of the network namespace it describes, so it
 * must be published from the namespace whose readers will use it.
 */
#include "platform/linux/firewall_facts.h"

#include "platform/linux/nft_context.h"
#include "platform/linux/nft_table_reader.h"
#include "platform/state_file.h"
#include "platform/system_paths.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <simdjson.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <tuple>

namespace platform::facts {

namespace {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::object;

constexpr const char* kFirewalld = "firewalld";
constexpr const char* kUfw = "ufw";

// family, table
using TableKey = std::pair<std::string, std::string>;
// family, table, chain
using ChainKey = std::tuple<std::string, std::string, std::string>;

// A missing key and a value that is not a string both give "", so callers can compare directly: a
// regular chain has no "hook" and simply never equals "input".
std::string text(const object& entry, const char* key)
{
    std::string_view value;
    if (entry[key].get(value))
        return {};
    return std::string(value);
}

bool isUfwChain(const std::string& name)
{
    // rfind with position 0 tests only the start, so "ufw-before-input" matches and "my-ufw-chain"
    // does not.
    return name.rfind("ufw-", 0) == 0 || name.rfind("ufw6-", 0) == 0;
}

bool isIptablesFilterTable(const TableKey& table)
{
    return (table.first == "ip" || table.first == "ip6") && table.second == "filter";
}

bool isKillSwitch(const TableKey& table)
{
    return table.first == kKillSwitchFamily && table.second == kKillSwitchTable;
}

// The chains a rule hands packets to with a jump or goto of its own (not through a map).
std::vector<std::string> ruleTargets(const object& rule)
{
    std::vector<std::string> targets;
    array expressions;
    if (rule["expr"].get(expressions))
        return targets;
    for (const element expression : expressions) {
        object statement;
        if (expression.get(statement))
            continue;
        for (const char* verdict : {"jump", "goto"}) {
            object target;
            // get returns an error code, so the negation means the verdict was found and is an
            // object.
            if (!statement[verdict].get(target)) {
                const std::string name = text(target, "target");
                if (!name.empty())
                    targets.push_back(name);
            }
        }
    }
    return targets;
}

// Whether this thread may read the packet filter. When it may not, libnftables prints its
// complaint to standard error on every attempt, whatever the context's buffers.
bool mayReadPacketFilter()
{
    __user_cap_header_struct header {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[2] {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return true; // the kernel will say
    // Capabilities come in 32-bit words, which is why version 3 fills two structs. CAP_NET_ADMIN
    // is 12, so this tests bit 12 of word 0.
    return (data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32))) != 0;
}

// What the rules of one input base chain add up to. An accept policy with no rules lets everything
// through and does not count as filtering.
struct InputChain {
    bool dropPolicy = false;
    bool hasRules = false;
    bool entersUfw = false;

    bool filters() const { return dropPolicy || hasRules; }
};

} // namespace

bool parseFirewallFacts(std::string_view json, FirewallFacts& facts)
{
    facts = {};
    // The parser owns the document that every object and string view below points into, so it must
    // outlive them; text() copies what is kept.
    simdjson::dom::parser parser;
    object root;
    if (parser.parse(json.data(), json.size()).get(root))
        return false;
    array entries;
    if (root["nftables"].get(entries))
        return false;

    // One pass collects these and the verdicts are drawn afterwards, because a ufw chain may be
    // listed later than the input chain that jumps to it.
    std::set<TableKey> firewalldTables;
    std::set<TableKey> ufwTables;
    std::map<ChainKey, InputChain> inputChains;
    for (const element entry : entries) {
        object item;
        if (entry.get(item))
            continue;
        object table;
        object chain;
        object rule;
        if (!item["table"].get(table)) {
            if (text(table, "name") == kFirewalld)
                firewalldTables.insert({text(table, "family"), kFirewalld});
        } else if (!item["chain"].get(chain)) {
            const TableKey owner {text(chain, "family"), text(chain, "table")};
            const std::string name = text(chain, "name");
            if (isIptablesFilterTable(owner) && isUfwChain(name))
                ufwTables.insert(owner);
            // Only input filter base chains get an entry, even with an accept policy, so that
            // their rules can find it later. The kill switch's own chain is left out and cannot
            // make the host look filtered.
            if (text(chain, "hook") == "input" && text(chain, "type") == "filter" && !isKillSwitch(owner))
                inputChains[{owner.first, owner.second, name}].dropPolicy = text(chain, "policy") == "drop";
        } else if (!item["rule"].get(rule)) {
            // A base chain is listed before its rules.
            const auto found = inputChains.find({text(rule, "family"), text(rule, "table"), text(rule, "chain")});
            // Rules of regular chains and of other hooks have no entry and are ignored.
            if (found == inputChains.end())
                continue;
            found->second.hasRules = true;
            const std::vector<std::string> targets = ruleTargets(rule);
            if (std::any_of(targets.begin(), targets.end(), isUfwChain))
                found->second.entersUfw = true;
        }
    }

    FirewallManager firewalld {kFirewalld, "/usr/sbin/firewalld", false};
    FirewallManager ufw {kUfw, "/usr/sbin/ufw", false};
    for (const auto& [key, input] : inputChains) {
        const TableKey table {std::get<0>(key), std::get<1>(key)};
        facts.filtering = facts.filtering || input.filters();
        if (firewalldTables.count(table) && input.filters())
            firewalld.active = true;
        // The ip and ip6 filter tables can hold rules from other tools, so filtering there is no
        // proof of ufw: an input rule must jump to one of its chains. With ufw chains but no such
        // jump, ufw is still reported, with active false.
        if (ufwTables.count(table) && input.entersUfw)
            ufw.active = true;
    }
    if (!firewalldTables.empty())
        facts.managers.push_back(firewalld);
    if (!ufwTables.empty())
        facts.managers.push_back(ufw);
    return true;
}

namespace {

constexpr std::size_t kMaxPublishedBytes = 4096;

int listFirewallFacts(FirewallFacts& facts)
{
    nft::Context context;
    if (const int error = context.open(nft::Context::Format::Json))
        return error;
    if (const int error = context.run("list ruleset"))
        return error;
    return parseFirewallFacts(context.takeOutput(), facts) ? 0 : EIO;
}

// The published facts, trusted only when root wrote them and nobody else could have.
int readPublishedFacts(FirewallFacts& facts)
{
    // The checks below use this open descriptor, not the path, so they describe the same file that
    // is read even if the path is replaced meanwhile. O_NOFOLLOW makes a symbolic link in the last
    // place fail.
    const UniqueFd fd(::open(publishedFactsPath().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd)
        return EPERM;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0
        || (info.st_mode & (S_IWGRP | S_IWOTH)) || info.st_size > static_cast<off_t>(kMaxPublishedBytes))
        return EPERM;
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t part = ::read(fd.get(), text.data() + got, text.size() - got);
        if (part < 0 && errno == EINTR)
            continue;
        // End of file here means the file shrank after fstat; parsing on would take the unfilled
        // NUL bytes for content.
        if (part <= 0)
            return EPERM;
        got += static_cast<std::size_t>(part);
    }
    // Facts of another namespace say nothing about this one.
    const std::string own = networkNamespaceId();
    if (own.empty() || !parsePublishedFacts(text, own, facts))
        return EPERM;
    return 0;
}

} // namespace

// Facts are empty after any failure to read them. A listing that fails despite the capability
// returns its error and does not fall back to the published file.
int readFirewallFacts(FirewallFacts& facts)
{
    facts = {};
    if (!mayReadPacketFilter())
        return readPublishedFacts(facts);
    return listFirewallFacts(facts);
}

std::string publishedFactsPath()
{
    return runtimeDirectory() + "/vaxo-firewall-facts";
}

// Device and inode number together identify a namespace, as in "4:4026531840". The path goes
// through thread-self because threads of one process can be in different network namespaces. Empty
// when stat fails.
std::string networkNamespaceId()
{
    struct stat info {};
    if (::stat("/proc/thread-self/ns/net", &info) != 0)
        return {};
    return std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":"
           + std::to_string(static_cast<unsigned long long>(info.st_ino));
}

// Writes, for example, "namespace 4:4026531840", "filtering true" and "manager ufw /usr/sbin/ufw
// active", one per line. Fields are split at spaces on reading, so none may contain one.
std::string formatPublishedFacts(const FirewallFacts& facts, const std::string& namespaceId)
{
    std::string text = "namespace " + namespaceId + "\n";
    text += std::string("filtering ") + (facts.filtering ? "true" : "false") + "\n";
    for (const FirewallManager& manager : facts.managers)
        text += "manager " + manager.name + " " + manager.program + " " + (manager.active ? "active" : "registered")
                + "\n";
    return text;
}

bool parsePublishedFacts(std::string_view text, const std::string& namespaceId, FirewallFacts& facts)
{
    facts = {};
    // Collected apart, so a file rejected half-way leaves the caller's facts empty.
    FirewallFacts found;
    bool namespaceSeen = false;
    bool filteringSeen = false;
    std::istringstream lines {std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key, first, second, third, extra;
        // Words a line lacks stay empty, so the tests on second and extra check the word count. A
        // blank line has an empty key and rejects the whole text.
        words >> key >> first >> second >> third >> extra;
        if (!extra.empty())
            return false;
        if (key == "namespace" && second.empty()) {
            if (first != namespaceId)
                return false;
            namespaceSeen = true;
        } else if (key == "filtering" && second.empty() && (first == "true" || first == "false")) {
            found.filtering = first == "true";
            filteringSeen = true;
        } else if (key == "manager" && (first == kFirewalld || first == kUfw) && !second.empty()
                   && (third == "active" || third == "registered")) {
            found.managers.push_back({first, second, third == "active"});
        } else {
            return false;
        }
    }
    if (!namespaceSeen || !filteringSeen)
        return false;
    facts = std::move(found);
    return true;
}

// Lists the ruleset directly, never through readFirewallFacts, so an old file cannot be published
// again as new. Mode 0644 lets every user read the file while meeting the reader's demand that
// group and others cannot write it.
int publishFirewallFacts()
{
    FirewallFacts facts;
    if (const int error = listFirewallFacts(facts))
        return error;
    const std::string id = networkNamespaceId();
    if (id.empty())
        return ENOENT;
    return writeStateFile(publishedFactsPath(), formatPublishedFacts(facts, id), 0644);
}

int rulesetGeneration(std::uint32_t& generation)
{
    return nft::readRulesetGeneration(generation);
}

} // namespace platform::facts
