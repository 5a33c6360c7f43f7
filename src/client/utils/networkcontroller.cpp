#include "utils/networkcontroller.h"

#include "platform/network_adapters.h"
#include "utils/adapterfinder.h"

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
        }
    }
    return entries;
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
