#pragma once

#include "common/singleton.h"
#include "platform/default_route_watch.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

namespace Vaxon {

// One entry of the adapter list.
struct AdapterEntry {
    QString name;
    QString address;
    bool isDefault = false;
    // Two further marks no lister here sets; the analyzer skips an entry carrying either.
    bool extraFlagA = false;
    bool extraFlagB = false;
    bool valid = false;
};

// Lists the machine's IPv4 adapters for the network watch.
class NetworkControllerBase {
public:
    virtual ~NetworkControllerBase() = default;
    // The usable adapters, in adapter order.
    virtual QList<AdapterEntry> adapters() = 0;
};

// The adapter lister. An adapter is listed under its adapter name with its first address; the
// adapter that holds the tunnel address is followed by a "default" entry carrying its first
// gateway, so that the watch sees the tunnel's default route move. Which gateway is "first" is
// decided by the platform layer (linkGateways in src/platform/linux/network_adapters.cpp): the
// default route through the link, else OpenVPN's 0.0.0.0/1 and 128.0.0.0/1 routes through it.
class NetworkControllerWin : public NetworkControllerBase {
public:
    QList<AdapterEntry> adapters() override;
    void setVpnAddress(const QString& address);
    QString vpnAddress() const;

    // Whether, while a tunnel address is set, the machine's default route outside the tunnel
    // went away and is back, as the listings since the last call found; true once for each
    // such return. The system takes the routes of a link that drops, also those a tunnel program
    // made through it to its server, and brings back only what the network set-up adds again.
    virtual bool defaultRouteCameBack();

private:
    void followDefaultRoute(const QString& tunnelAddress, std::uint32_t tunnelIndex);

    mutable std::mutex m_mutex; // the watch thread and the main thread both reach the address
    QString m_vpnAddress;

    // Listing thread only.
    platform::DefaultRouteWatch m_defaultRouteWatch;
    QString m_watchedAddress;
    std::uint32_t m_tunnelIndex = 0;
    bool m_defaultRouteCameBack = false; // guarded by m_mutex
};

// The process-wide holder of the adapter lister.
class NetworkController : public singleton<NetworkController> {
public:
    std::shared_ptr<NetworkControllerBase> controller() const { return m_controller; }

private:
    friend class singleton<NetworkController>;
    NetworkController();

    std::shared_ptr<NetworkControllerBase> m_controller;
};

} // namespace Vaxon
