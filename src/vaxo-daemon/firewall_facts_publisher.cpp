/*
 * Publishes the packet filter's facts and remembers the ruleset generation they belong to. Both
 * public calls ask for the generation first and end in the private publish(), which passes its
 * outcome to report().
 */
#include "vaxo-daemon/firewall_facts_publisher.h"

#include "vaxo-daemon/logging.h"

#include "platform/firewall_policy.h"

#include <cstring>
#include <string>

namespace Vaxon::Daemon {

void FirewallFactsPublisher::publish()
{
    // Asked before the listing: a change made meanwhile leaves the listing newer than the
    // generation kept, and only costs one listing more at the next look.
    std::uint32_t generation = 0;
    const bool known = platform::firewall::rulesetGeneration(generation) == 0;
    publish(known ? std::optional<std::uint32_t>(generation) : std::nullopt);
}

void FirewallFactsPublisher::publishIfChanged()
{
    std::uint32_t generation = 0;
    if (platform::firewall::rulesetGeneration(generation) != 0) {
        publish(std::nullopt);
        return;
    }
    // Empty after a failed publication, so an unchanged generation is still tried again.
    if (!m_published || generation != *m_published)
        publish(generation);
}

void FirewallFactsPublisher::publish(std::optional<std::uint32_t> generation)
{
    const int error = platform::firewall::publishFacts();
    // An unknown generation is stored as empty even on success, which makes the next
    // publishIfChanged() list again.
    m_published = error == 0 ? generation : std::nullopt;
    if (error == 0)
        logInfo("CommandThread", "Firewall facts published"
                                     + (generation ? " (ruleset generation " + std::to_string(*generation) + ")"
                                                   : std::string()));
    report(error);
}

void FirewallFactsPublisher::report(int error)
{
    // A repeated error is logged once: results 5, 5, 0, 5 give two lines, as the success resets
    // m_error.
    if (error == m_error)
        return;
    m_error = error;
    if (error != 0)
        logError("CommandThread", std::string("Cannot publish the firewall facts: ") + std::strerror(error));
}

} // namespace Vaxon::Daemon
