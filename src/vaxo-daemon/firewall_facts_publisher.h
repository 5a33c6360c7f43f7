#pragma once

#include <cstdint>
#include <optional>

namespace Vaxon::Daemon {

// Keeps the firewall facts that the program run by the user reads (it may not read the packet
// filter itself) in step with the packet filter. Listing the ruleset costs milliseconds, and
// far more while the kill switch changes it, so the facts are listed again only when they may
// have changed: the ruleset's generation, which every change raises, is cheap to ask.
class FirewallFactsPublisher {
public:
    // Lists the ruleset and publishes its facts, whatever the generation.
    void publish();
    // Publishes when the generation differs from the one last published, or is unknown.
    void publishIfChanged();

private:
    void publish(std::optional<std::uint32_t> generation);
    void report(int error);

    std::optional<std::uint32_t> m_published; // generation of the facts last published
    int m_error = 0; // of the last publication, logged when it changes
};

} // namespace Vaxon::Daemon
