/*
 * Answers firewall policy and security product queries from the facts read out of nftables. Policy
 * and RegisteredProducts keep no facts: their queries that need them read them anew through
 * readFacts, which also insists on COM being initialized on the calling thread.
 * SecurityProductList works the other way: initialize takes a snapshot, and count and item serve
 * that copy, failing until an initialize has succeeded. Output arguments are written only on
 * success.
 */
#include "platform/firewall_policy.h"

#include "platform/com.h"

#include "platform/linux/firewall_facts.h"

#include <cerrno>

namespace platform::firewall {

namespace {

Result readFacts(facts::FirewallFacts& found)
{
    if (!com::initializedOnThisThread())
        return com::kNotInitialized;
    const int error = facts::readFirewallFacts(found);
    if (error == 0)
        return kOk;
    // Either permission errno becomes access denied, so a caller without the rights and without
    // published facts can tell this from a read that failed otherwise.
    return error == EPERM || error == EACCES ? kAccessDenied : kFailed;
}

bool isProfile(long profile)
{
    return profile == kProfileDomain || profile == kProfilePrivate || profile == kProfilePublic;
}

template <typename Object>
Result make(std::unique_ptr<Object>& object)
{
    if (!com::initializedOnThisThread())
        return com::kNotInitialized;
    object = std::make_unique<Object>();
    return kOk;
}

} // namespace

int publishFacts()
{
    return facts::publishFirewallFacts();
}

int rulesetGeneration(std::uint32_t& generation)
{
    return facts::rulesetGeneration(generation);
}

Result Policy::create(std::unique_ptr<Policy>& policy)
{
    return make(policy);
}

Result Policy::currentProfileTypes(long& types) const
{
    if (!com::initializedOnThisThread())
        return com::kNotInitialized;
    types = kProfileDomain | kProfilePrivate | kProfilePublic;
    return kOk;
}

Result Policy::firewallEnabled(long profile, bool& enabled) const
{
    // Checked before readFacts, so a bad profile is reported even on a thread without COM. A good
    // one does not change the answer: one packet filter serves all three profiles.
    if (!isProfile(profile))
        return kInvalidArgument;
    facts::FirewallFacts found;
    const Result result = readFacts(found);
    if (result == kOk)
        enabled = found.filtering;
    return result;
}

Result RegisteredProducts::create(std::unique_ptr<RegisteredProducts>& products)
{
    return make(products);
}

Result RegisteredProducts::count(long& count) const
{
    facts::FirewallFacts found;
    const Result result = readFacts(found);
    if (result == kOk)
        count = static_cast<long>(found.managers.size());
    return result;
}

Result RegisteredProducts::displayName(long index, std::string& name) const
{
    facts::FirewallFacts found;
    if (const Result result = readFacts(found); result != kOk)
        return result;
    // The index is held against the managers of this moment, not those an earlier count saw, since
    // each call reads again.
    if (index < 0 || static_cast<std::size_t>(index) >= found.managers.size())
        return kInvalidArgument;
    name = found.managers[static_cast<std::size_t>(index)].name;
    return kOk;
}

Result SecurityProductList::create(std::unique_ptr<SecurityProductList>& list)
{
    return make(list);
}

// The packet filter itself is not listed: it is the system's own firewall, which the policy
// reports; the list holds the products beside it, as the management service does.
Result SecurityProductList::initialize(unsigned provider)
{
    // Dropped first, so that a failed read below leaves the list uninitialized instead of showing
    // the products of an earlier call.
    m_initialized = false;
    m_products.clear();
    // Other providers succeed with an empty list. This path never reaches readFacts, so it makes
    // the COM check itself.
    if (provider != kSecurityProviderFirewall) {
        if (!com::initializedOnThisThread())
            return com::kNotInitialized;
        m_initialized = true;
        return kOk;
    }
    facts::FirewallFacts found;
    if (const Result result = readFacts(found); result != kOk)
        return result;
    for (const facts::FirewallManager& manager : found.managers)
        m_products.push_back({manager.name,
                              manager.active ? SecurityProductState::On : SecurityProductState::Off,
                              manager.program});
    m_initialized = true;
    return kOk;
}

Result SecurityProductList::count(long& count) const
{
    if (!m_initialized)
        return kFailed;
    count = static_cast<long>(m_products.size());
    return kOk;
}

Result SecurityProductList::item(long index, SecurityProduct& product) const
{
    if (!m_initialized)
        return kFailed;
    if (index < 0 || static_cast<std::size_t>(index) >= m_products.size())
        return kInvalidArgument;
    product = m_products[static_cast<std::size_t>(index)];
    return kOk;
}

} // namespace platform::firewall
