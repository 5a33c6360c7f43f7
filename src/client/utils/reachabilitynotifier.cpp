/*
 * Passes on the published analyzer's changes, and drops reset() and setVpnIP() calls while there
 * is none.
 */
#include "utils/reachabilitynotifier.h"

#include "utils/networkanalyzer.h"

namespace Vaxon {

ReachabilityNotifier& ReachabilityNotifier::instance()
{
    // Qualified, since a plain instance() would call this function again.
    ReachabilityNotifier& notifier = singleton<ReachabilityNotifier>::instance();
    notifier.attachPublishedAnalyzer();
    return notifier;
}

void ReachabilityNotifier::attachPublishedAnalyzer()
{
    // A second connection would relay each change twice. The pointer turns null with the
    // analyzer's end, so a later call can attach anew.
    if (m_analyzer)
        return;
    m_analyzer = NetworkAnalyzer::published();
    if (m_analyzer)
        connect(m_analyzer, &NetworkAnalyzer::stateChanged, this, &ReachabilityNotifier::emitNotify);
}

void ReachabilityNotifier::reset()
{
    if (m_analyzer)
        m_analyzer->reset();
}

void ReachabilityNotifier::setVpnIP(const QString& ip)
{
    if (m_analyzer)
        m_analyzer->setVpnIP(ip);
}

void ReachabilityNotifier::emitNotify(bool online, bool isRouteChange)
{
    emit stateChanged(online, isRouteChange);
}

} // namespace Vaxon
