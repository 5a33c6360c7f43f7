#include "shutwall/wfpsession.h"

namespace Vaxon::ShutWall {

const char* const WfpSession::kTableName = "vaxo_shutwall";

WfpSession::WfpSession(const ShutWallConfig& config, AdapterLuidSource adapters, std::ostream& out, std::ostream& err)
    : m_config(config)
    , m_out(out)
    , m_err(err)
    , m_engine("VAXO shutwall session", kTableName)
    , m_filters(std::move(adapters), out)
{
}

WfpSession::~WfpSession()
{
    close();
}

bool WfpSession::open()
{
    m_open = m_engine.open() == platform::kFilterOk;
    m_err << (m_open ? "WFP: Engine opened" : "WFP: Cannot open WFP engine") << "\n";
    return m_open;
}

void WfpSession::close()
{
    if (!m_open)
        return;
    const bool closed = m_engine.close() == platform::kFilterOk;
    m_open = false;
    m_err << (closed ? "WFP: Engine closed" : "WFP: Cannot close WFP engine") << "\n";
}

bool WfpSession::abandon(const char* message)
{
    m_out << message << "\n";
    close();
    return false;
}

bool WfpSession::installConfiguration(bool allowLocalShares, platform::HeldFilterChanges earlier)
{
    if (!m_open)
        return false;
    if (m_engine.beginTransaction(std::move(earlier)) != platform::kFilterOk) {
        m_err << "WFP: Cannot start transaction\n";
        return false;
    }
    m_out << "WFP: Transaction started\n"
          << "WFP: Install configuration\n";

    if (!m_provider.install(m_engine, m_err))
        return abandon("WFP: InstallProvider failed ");
    if (!m_sublayer.install(m_engine, m_err))
        return abandon("WFP: InstallSublayer failed ");
    if (!m_filters.InstallDenyFilter(m_engine))
        return abandon("WFP: InstallDenyFilter failed ");
    if (!m_filters.installAllowLoopback(m_engine))
        return abandon("WFP: installAllowLoopback failed ");
    if (!m_filters.installAllowVpnTunnel(m_engine, m_config.serverAddress))
        return abandon("WFP: installAllowVpnTunnel failed ");
    if (allowLocalShares && !m_filters.InstallAllowLan(m_engine))
        return abandon("WFP: InstallAllowLan failed ");
    if (!m_filters.InstallPermitDHCP(m_engine))
        return abandon("WFP: InstallPermitDHCP failed ");

    if (m_engine.commitTransaction() != platform::kFilterOk) {
        m_err << "WFP: Cannot start transaction\n";
        return false;
    }
    m_out << "WFP: Transaction done\n";
    return true;
}

bool WfpSession::removeConfiguration()
{
    // The deletions reach the kernel together in one transaction, as an installation does. Without
    // one (an engine that is not open, say) they go ahead one by one and report their own errors.
    const bool transaction = m_engine.beginTransaction() == platform::kFilterOk;
    bool ok = removeAll();
    // What a failed group left out stays; what the groups before it deleted goes, as it would
    // one by one.
    if (transaction && m_engine.commitTransaction() != platform::kFilterOk) {
        m_err << "WFP: Cannot start transaction\n";
        ok = false;
    }
    if (!ok)
        close();
    return ok;
}

bool WfpSession::removeConfiguration(platform::HeldFilterChanges& held)
{
    // Without holding (an engine that is not open, say) the deletions go ahead one by one and
    // report their own errors, as a plain removal does.
    const bool holding = m_engine.holdChanges() == platform::kFilterOk;
    const bool ok = removeAll();
    if (holding)
        held = m_engine.takeHeldChanges();
    if (!ok)
        close();
    return ok;
}

bool WfpSession::removeAll()
{
    bool ok = m_filters.remove(m_engine);
    if (ok) {
        ok = m_sublayer.remove(m_engine, m_err) && ok;
        ok = m_provider.remove(m_engine, m_err) && ok;
    }
    return ok;
}

} // namespace Vaxon::ShutWall
