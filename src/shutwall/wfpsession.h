#pragma once

#include "shutwall/filterset.h"
#include "shutwall/shutwallconfig.h"

#include "platform/filter_engine.h"

#include <ostream>

namespace Vaxon::ShutWall {

// The tool's session on the filter engine: it installs the provider, the sublayer and the filter
// set in one transaction, and removes them all by key.
class WfpSession {
public:
    static const char* const kTableName;

    WfpSession(const ShutWallConfig& config, AdapterLuidSource adapters, std::ostream& out, std::ostream& err);
    ~WfpSession();
    WfpSession(const WfpSession&) = delete;
    WfpSession& operator=(const WfpSession&) = delete;

    bool open();
    // Only when open; a second close does nothing.
    void close();
    bool isOpen() const { return m_open; }

    // `earlier` (deletions a removal held back) go to the kernel in the installation's transaction.
    bool installConfiguration(bool allowLocalShares, platform::HeldFilterChanges earlier = {});
    // Deletes the filters, the sublayer and the provider in one transaction.
    bool removeConfiguration();
    // The same removal, checked and printed alike, but its deletions are held back in `held` for an
    // installation to send: an enable then replaces the set without a moment in between.
    bool removeConfiguration(platform::HeldFilterChanges& held);

private:
    bool removeAll();
    // Ends an installation that failed: closing abandons the transaction.
    bool abandon(const char* message);

    const ShutWallConfig& m_config;
    std::ostream& m_out;
    std::ostream& m_err;
    platform::FilterEngine m_engine;
    bool m_open = false;
    FilterProvider m_provider;
    FilterSublayer m_sublayer;
    FilterSet m_filters;
};

} // namespace Vaxon::ShutWall
