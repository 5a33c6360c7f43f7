#include "utils/networkanalyzer.h"

#include "utils/networkcontroller.h"

#include <QDebug>
#include <QPointer>

#include <utility>
#include <vector>

namespace Vaxon {

namespace {

QPointer<NetworkAnalyzer>& publishedAnalyzer()
{
    static QPointer<NetworkAnalyzer> analyzer;
    return analyzer;
}

std::shared_ptr<NetworkControllerWin> processLister()
{
    return std::dynamic_pointer_cast<NetworkControllerWin>(NetworkController::instance().controller());
}

} // namespace

NetworkAnalyzer::NetworkAnalyzer(QObject* parent, std::chrono::milliseconds pollInterval,
                                 std::shared_ptr<NetworkControllerWin> lister)
    : QObject(parent)
    , m_pollInterval(pollInterval)
    , m_lister(lister ? std::move(lister) : processLister())
    , m_thread(&NetworkAnalyzer::run, this)
{
}

NetworkAnalyzer::~NetworkAnalyzer()
{
    {
        std::lock_guard<std::mutex> lock(m_stopMutex);
        m_stop = true;
    }
    m_stopCondition.notify_all();
    m_thread.join();
}

void NetworkAnalyzer::publish(NetworkAnalyzer* analyzer)
{
    publishedAnalyzer() = analyzer;
}

NetworkAnalyzer* NetworkAnalyzer::published()
{
    return publishedAnalyzer().data();
}

void NetworkAnalyzer::reset()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hasVpnAddress = false;
    m_vpnAddress.clear();
    m_route = Route();
    m_lister->setVpnAddress(QString());
}

void NetworkAnalyzer::setVpnIP(const QString& ip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hasVpnAddress = true;
    m_vpnAddress = ip;
}

void NetworkAnalyzer::run()
{
    std::unique_lock<std::mutex> lock(m_stopMutex);
    while (!m_stopCondition.wait_for(lock, m_pollInterval, [this] { return m_stop; })) {
        lock.unlock();
        poll();
        lock.lock();
    }
}

void NetworkAnalyzer::poll()
{
    // Signals leave after the lock is released, so a directly connected receiver may call back.
    std::vector<std::pair<bool, bool>> changes;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lister->setVpnAddress(m_hasVpnAddress ? m_vpnAddress : QString());
        const QList<AdapterEntry> entries = m_lister->adapters();
        if (!m_hasVpnAddress) {
            m_primed = false;
            return;
        }

        Route route;
        QMap<int, QString> addresses;
        bool tunnelSeen = false;
        for (const AdapterEntry& entry : entries) {
            if (entry.extraFlagA || entry.extraFlagB || !entry.valid)
                continue;
            // The "default" entry carries the tunnel's gateway, not an address of the machine:
            // it is the route, and a network with nothing but the tunnel is not ready.
            if (entry.isDefault) {
                route = Route(entry.name, entry.address);
                continue;
            }
            if (entry.address.startsWith(QLatin1String("169.254.")) || entry.address.isEmpty()
                || entry.address == m_vpnAddress) {
                if (entry.address == m_vpnAddress)
                    tunnelSeen = true;
                continue;
            }
            addresses.insert(addresses.size(), entry.address);
        }

        if (addresses.isEmpty()) {
            qDebug().noquote() << "NetworkAnalyzer: Network is not ready";
            m_lastAddresses.clear();
            return;
        }
        if (!m_primed)
            qDebug().noquote() << "NetworkAnalyzer: Online status: true";

        if (route != m_route && !route.second.isEmpty()) {
            qDebug() << "NetworkAnalyzer: current: " << m_route << " new:" << route;
            const QString previousGateway = m_route.second;
            m_route = route;
            if (m_primed && !previousGateway.isEmpty()) {
                qDebug().noquote() << "NetworkAnalyzer: Default network route changed";
                changes.emplace_back(true, true);
                m_hasVpnAddress = false;
                m_vpnAddress.clear();
                m_route = Route();
                m_lister->setVpnAddress(QString());
            }
        }

        // The tunnel's own route stays when the outer network drops, but the route by which the
        // tunnel reaches its server may not come back with the network: a default route outside
        // the tunnel that went away and is back is a change of the default route too. The
        // tunnel's route has not moved, so the watch goes on: a tunnel that is not made again
        // for it stays watched.
        if (m_lister->defaultRouteCameBack() && m_primed && m_hasVpnAddress) {
            qDebug().noquote() << "NetworkAnalyzer: The default route outside the tunnel went away and is back";
            qDebug().noquote() << "NetworkAnalyzer: Default network route changed";
            changes.emplace_back(true, true);
        }

        if (addresses != m_lastAddresses) {
            m_lastAddresses = addresses;
            if (m_primed) {
                qDebug().noquote() << "NetworkAnalyzer: Network changed";
                changes.emplace_back(m_online, false);
            }
        }

        if (!m_primed)
            m_primed = tunnelSeen;
    }
    for (const auto& [online, isRouteChanged] : changes)
        emit stateChanged(online, isRouteChanged);
}

} // namespace Vaxon
