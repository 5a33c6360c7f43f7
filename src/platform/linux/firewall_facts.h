#pragma once

// Internal to the platform layer: what the models of the firewall policy, the security centre
// and their management classes know about the packet filter of the caller's namespace, read in
// one go from nftables. One source, so that every model tells the same story.
//
// The rules:
// - "The firewall" is the packet filter. It is on when some table holds a base chain of type
//   filter on the input hook whose policy is drop or which holds rules; the kill switch's own
//   table (inet vaxo_shutwall) never counts, it only ever lets through.
// - Firewall managers are known by the tables they keep: firewalld by a table named "firewalld"
//   (inet, or ip and ip6 in older releases); ufw by its chains "ufw-..." and "ufw6-..." in the
//   iptables-nft tables ip filter and ip6 filter. A manager whose table or chains exist is
//   registered; it is active when it filters the input itself: firewalld's table has such an
//   input chain, ufw's input chain sends packets into a ufw chain.
// Rules that iptables-legacy keeps are outside nftables and not seen.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::facts {

struct FirewallManager {
    std::string name;    // "firewalld", "ufw"
    std::string program; // the manager's program
    bool active = false;
};

struct FirewallFacts {
    bool filtering = false;
    std::vector<FirewallManager> managers; // in name order
};

// The kill switch's table, which never counts as a firewall.
inline constexpr const char* kKillSwitchFamily = "inet";
inline constexpr const char* kKillSwitchTable = "vaxo_shutwall";

// The facts of a ruleset listing in nftables' JSON form ("list ruleset" with JSON output);
// false when the text is no such listing.
bool parseFirewallFacts(std::string_view json, FirewallFacts& facts);

// The facts of the caller's network namespace; 0 or an errno. An administrator (CAP_NET_ADMIN
// there) lists the ruleset itself; anyone else, whom nftables shows no rules, gets the facts the
// service last published for that namespace (publishFirewallFacts), or EPERM when there are none.
int readFirewallFacts(FirewallFacts& facts);

// For the service: lists the ruleset and publishes its facts, and only those (never the rules),
// for the unprivileged program of the same network namespace: "<root>/run/vaxo-firewall-facts",
// root-owned, readable by all. 0 or an errno.
int publishFirewallFacts();
// The generation of the namespace's nftables ruleset, which every change of it raises; 0 or an
// errno (EPERM without CAP_NET_ADMIN there).
int rulesetGeneration(std::uint32_t& generation);
std::string publishedFactsPath();

// The published form: the namespace it describes, then the facts, one a line.
std::string formatPublishedFacts(const FirewallFacts& facts, const std::string& namespaceId);
bool parsePublishedFacts(std::string_view text, const std::string& namespaceId, FirewallFacts& facts);
// The caller's network namespace as "<device>:<inode>" of /proc/self/ns/net; "" when unknown.
std::string networkNamespaceId();

} // namespace platform::facts
