#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The machine's firewall as Windows' firewall and security interfaces describe it: the firewall
// policy (is the firewall on, in which network profiles), the firewall products registered with
// it, and the security centre's list of firewall products with their states. The management
// service (wmi.h, namespace "root\SecurityCenter2") reports the same products.
//
// Linux has one packet filter, nftables, and no network profiles: every profile is current, and
// the firewall is on in all of them when some table filters what arrives (an input chain that
// drops by policy or holds rules; the kill switch's table never counts). The products are the
// firewall managers known by their tables: firewalld and ufw; a product is on when it is the one
// filtering the input. Only an administrator may read the packet filter (CAP_NET_ADMIN in the
// network namespace). The service, which may, publishes what it found (publishFacts) for the
// program run by the user, which then reads the published facts; without them every question
// gets kAccessDenied. Every call reads anew, and needs COM initialised on the calling thread
// (com.h), as on Windows.
namespace platform::firewall {

// For the service: reads the packet filter of its namespace and publishes the facts the
// questions below answer from (never the rules themselves). 0 or an errno.
int publishFacts();
// For the service: the generation of its namespace's ruleset, which every change of the packet
// filter raises, so that the facts are listed again only when they may have changed. 0 or an errno.
int rulesetGeneration(std::uint32_t& generation);

using Result = std::uint32_t; // HRESULT bits

constexpr Result kOk = 0;
constexpr Result kFailed = 0x80004005;          // E_FAIL
constexpr Result kAccessDenied = 0x80070005;    // E_ACCESSDENIED
constexpr Result kInvalidArgument = 0x80070057; // E_INVALIDARG

// Network profile types (NET_FW_PROFILE_TYPE2).
constexpr long kProfileDomain = 1;
constexpr long kProfilePrivate = 2;
constexpr long kProfilePublic = 4;

// The firewall policy (NetFwPolicy2).
class Policy {
public:
    static Result create(std::unique_ptr<Policy>& policy);
    // The profiles in force: every one of them here.
    Result currentProfileTypes(long& types) const;
    // Whether the firewall is on in `profile` (one of the three types).
    Result firewallEnabled(long profile, bool& enabled) const;
};

// The firewall products registered with the firewall (NetFwProducts).
class RegisteredProducts {
public:
    static Result create(std::unique_ptr<RegisteredProducts>& products);
    Result count(long& count) const;
    // kInvalidArgument for an index outside the list.
    Result displayName(long index, std::string& name) const;
};

// The security centre's product list (WSCProductList).
constexpr unsigned kSecurityProviderFirewall = 1; // WSC_SECURITY_PROVIDER_FIREWALL

enum class SecurityProductState { On = 0, Off = 1, Snoozed = 2, Expired = 3 };

struct SecurityProduct {
    std::string name;
    SecurityProductState state = SecurityProductState::Off;
    std::string remediationPath; // the product's own program
};

class SecurityProductList {
public:
    static Result create(std::unique_ptr<SecurityProductList>& list);
    // Reads the products of `provider`; only the firewall provider has any here.
    Result initialize(unsigned provider);
    Result count(long& count) const;
    // kInvalidArgument for an index outside the list.
    Result item(long index, SecurityProduct& product) const;

private:
    bool m_initialized = false;
    std::vector<SecurityProduct> m_products;
};

} // namespace platform::firewall
