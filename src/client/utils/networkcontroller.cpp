#include "utils/networkcontroller.h"

#include "platform/network_adapters.h"
#include "utils/adapterfinder.h"

#include <utility>

namespace Vaxon {

QList<AdapterEntry> NetworkControllerWin::adapters()
{
    QList<AdapterEntry> entries;
    std::vector<platform::Ipv4Adapter> adapters;
    if (const int error = platform::listIpv4Adapters(adapters); error != 0) {
        // The watch treats an empty list as a network that is not ready and asks again later.
        printAdapterQueryFailure(error);
        return entries;
    }
    const QString tunnelAddress = vpnAddress();
    std::uint32_t tunnelIndex = 0;
    for (const auto& adapter : adapters) {
        const QString name = QString::fromStdString(adapter.adapterName);
        const QString address =
            adapter.unicastAddresses.empty() ? QString() : QString::fromStdString(adapter.unicastAddresses.front());
        if (name.isEmpty() || address.isEmpty() || address.startsWith(QLatin1String("169.254"))
            || address == QLatin1String("127.0.0.1"))
            continue;
        entries.append({name, address, false, false, false, true});
        if (address == tunnelAddress) {
            const QString gateway =
                adapter.gateways.empty() ? QString() : QString::fromStdString(adapter.gateways.front());
            entries.append({QStringLiteral("default"), gateway, true, false, false, true});
            tunnelIndex = adapter.ifIndex;
        }
    }
    followDefaultRoute(tunnelAddress, tunnelIndex);
    return entries;
}

void NetworkControllerWin::followDefaultRoute(const QString& tunnelAddress, std::uint32_t tunnelIndex)
{
    if (tunnelAddress.isEmpty() || tunnelAddress != m_watchedAddress) {
        // A new tunnel, or none: what the outer network did before it does not count.
        m_defaultRouteWatch.restart(tunnelIndex);
        m_watchedAddress = tunnelAddress;
        m_tunnelIndex = tunnelIndex;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_defaultRouteCameBack = false;
        return;
    }
    // The tunnel's link keeps its index while its address stays, also in a listing that missed it.
    if (tunnelIndex != 0)
        m_tunnelIndex = tunnelIndex;
    if (m_defaultRouteWatch.cameBack(m_tunnelIndex)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_defaultRouteCameBack = true;
    }
}

bool NetworkControllerWin::defaultRouteCameBack()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_defaultRouteCameBack, false);
}

void NetworkControllerWin::setVpnAddress(const QString& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vpnAddress = address;
}

QString NetworkControllerWin::vpnAddress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_vpnAddress;
}

NetworkController::NetworkController() : m_controller(std::make_shared<NetworkControllerWin>())
{
}

} // namespace Vaxon
