// The connection side of the QML controller: a connect request from the pages becomes a start
// of the tunnel driver with a concrete server; the connection information the VPN page shows;
// the DNS-leak check; the location models' refresh and pings; and connecting at start.
#include "app/qmlapp.h"

#include "app/application.h"
#include "app/datacenterlistmodel.h"
#include "app/networkapi.h"
#include "app/trayicon.h"
#include "app/userinfo.h"
#include "utils/utils.h"
#include "vaxo/dnskeeper_win/dnskeeper.h"
#include "vaxo/firewallcontroller.h"
#include "vaxo/settings.h"
#include "vaxo/statistic.h"

#include <QDebug>
#include <QTimer>

namespace Vaxon {

namespace {

// The value goes in as it is, so 42 gives ", 42ms" and a data centre without an answer gives ",
// -1ms".
QString pingText(int milliseconds)
{
    return QStringLiteral(", %1ms").arg(milliseconds);
}

} // namespace

// --- Connecting and disconnecting --------------------------------------------------------

void QmlApp::connectToVpn(bool manually)
{
    // Holds until the driver reports Stopped or Reconnecting, where onNativeStateChanged() clears
    // it.
    m_startedManually = manually;
    qDebug().noquote() << QStringLiteral("QmlApp: Connect to VPN (abort connection attempt automatically: %1)")
                                  .arg(Utils::boolToString(manually));
    // Stopped ahead of the checks below, so a request that ends early leaves the timer stopped
    // too.
    m_idleTimer->stop();

    auto* vaxo = named<Vaxo::VaxoProcess>("vaxo");
    const auto* settings = named<Vaxo::Settings>("clientSettings");
    if (vaxo == nullptr || settings == nullptr)
        return;
    // The DNS keeper is optional: without it the connection goes on.
    if (auto* dnsKeeper = named<Vaxo::DnsKeeper>("dnsKeeper"))
        dnsKeeper->setEnable(true);

    // Fills m_selectedServer, which the signals, the port list and start() below all read. On
    // failure the pages get no signal and the driver is not started.
    if (!selectLocation()) {
        qDebug().noquote() << "QmlApp: Critical error, can't find selected server";
        return;
    }

    const UserInfo& account = *m_networkApi->userInfo();
    // The same condition as at the end of portList(): when the server's test ports replace the
    // list, TCP must be off as well, so the two have to change together.
    const bool ownPorts = account.admin() && !m_selectedServer.testPorts().isEmpty();
    // The condition covers both sides of the "or": an addon or the test ports force TCP off,
    // whatever the setting. With addon 2 and TCP switched on, the driver gets false and portList()
    // gives the multihop ports.
    vaxo->setTcp(settings->addon() != 0 || ownPorts ? false : settings->tcp());

    emit addonNameChanged(addonName());
    emit countryFlagSourceChanged(countryFlagSource());
    emit protocolNameChanged(protocolName());
    emit serverNameChanged(serverName());
    // The addresses belong to the previous connection; the pages show none until the answers to
    // onCanRequestNetworkInfo() bring new ones.
    m_ipv4.clear();
    m_ipv6.clear();
    emit ipv4Changed(QString());
    emit ipv6Changed(QString());

    const QVariantList ports = portList(settings->addon(), settings->tcp(), account, m_selectedServer);
    QStringList portTexts;
    for (const QVariant& port : ports)
        portTexts << port.toString();
    qDebug().noquote() << QStringLiteral("QmlApp: Start connection to VPN : %1 (%2) ")
                                  .arg(m_selectedServer.ip(), portTexts.join(QLatin1Char(',')));

    const QString address = m_selectedServer.ip().isEmpty() ? QStringLiteral("<unknown>") : m_selectedServer.ip();
    const QString key = m_selectedServer.publicKey().isEmpty() ? QStringLiteral("<unknown>")
                                                                : m_selectedServer.publicKey();
    // The ports go in twice: the list chosen for this account and settings, and the server's own
    // list as it came.
    vaxo->start(address, ports, m_userName, m_password, account.ipv6(), m_maintenanceMode, settings->wireguardUse(),
                key, m_selectedServer.ports());
}

// Picks the ports by precedence: addon 1 or 2 comes before TCP, TCP before the account's ordinary
// ports. An administrator's test ports then replace whatever was chosen. With addon 0 and TCP on
// the result is 443, but for an administrator on a server with test ports it is those ports.
QVariantList QmlApp::portList(int addon, bool tcp, const UserInfo& account, const Server& server)
{
    QList<int> ports;
    if (addon == 1)
        ports = account.publicIpv4Ports();
    else if (addon == 2)
        ports = account.multihopPorts();
    else if (tcp)
        ports = { 443 };
    else
        ports = account.ports();
    if (account.admin() && !server.testPorts().isEmpty())
        ports = server.testPorts();
    QVariantList list;
    // qAsConst keeps the loop from detaching, and so copying, the implicitly shared list.
    for (int port : qAsConst(ports))
        list << port;
    return list;
}

// Turns the stored location into a concrete server in m_selectedServer: the best of the whole
// list, the named one, or the best in a country. It can also change the stored location, when the
// named server has left the list.
bool QmlApp::selectLocation()
{
    // Emptied first, so that a failed choice cannot leave the server of the last connection
    // selected.
    m_selectedServer = Server();
    const auto* settings = named<Vaxo::Settings>("clientSettings");
    if (settings == nullptr)
        return false;
    const DataCenterList& list = m_networkApi->dataCenters();
    if (settings->isAutoLocation()) {
        qDebug().noquote() << "QmlApp: Selected location: Auto";
        DataCenterList candidates;
        // refreshModels() adds test data centres to this same list; the automatic choice must not
        // land on one of them.
        for (const DataCenter& dataCenter : list) {
            if (!dataCenter.isTest())
                candidates << dataCenter;
        }
        selectBestDataCenter(candidates);
    } else if (settings->isManualLocation()) {
        qDebug().noquote() << "QmlApp: Selected location: Manually";
        m_selectedServer = serverByName(list, settings->serverName());
        // replaceMissingServer() has stored a country or the automatic choice by now, so the
        // selection starts over with it. The repeat relies on setLocation() ending the manual
        // choice; otherwise this branch would be entered again and again.
        if (!m_selectedServer.hasAddress() && replaceMissingServer()) {
            showLocationChoice();
            return selectLocation();
        }
    } else {
        const QString code = settings->location();
        qDebug().noquote() << "QmlApp: Selected location: Best server in country: " + countryName(code);
        // The slug filter counts only while the location page shows connection type 1; for another
        // type an empty filter is passed.
        const QString filter = m_locationModel->connectionType() == 1 ? m_locationModel->filterSlug() : QString();
        selectBestDataCenter(dataCentersInCountry(list, code, filter));
    }
    qDebug().noquote() << QStringLiteral("QmlApp: Selected server: %1 (%2) ").arg(m_selectedServer.name(),
                                                                                  m_selectedServer.ip());
    // The address decides, not the result of selectBestDataCenter(): a data centre may be found
    // and still yield no server with an address.
    return m_selectedServer.hasAddress();
}

// Finds the data centre with the lowest ping and takes its best server. With pings of -1, 40, 25
// and 25 the first is taken for want of another, 40 replaces it as a real answer, 25 beats 40, and
// the second 25 changes nothing. If none has answered, the first in the list stays.
bool QmlApp::selectBestDataCenter(const DataCenterList& candidates)
{
    // Points into the caller's list, which must stay unchanged until the server has been picked.
    const DataCenter* best = nullptr;
    int bestPing = 0;
    for (const DataCenter& dataCenter : candidates) {
        const int ping = m_serverModel->ping(dataCenter.pingAddress());
        qDebug().noquote() << QStringLiteral("QmlApp: Datacenter in %1: ").arg(dataCenter.countryName())
                                      + dataCenter.slug() + QStringLiteral(", ") + dataCenter.pingAddress()
                                      + pingText(ping);
        // Only a strictly lower ping wins: among equals the first in the list stays. A data
        // centre that never answered (-1) is no better than any that did.
        const bool better = ping >= 0 && (bestPing < 0 || ping < bestPing);
        if (best == nullptr || better) {
            best = &dataCenter;
            bestPing = ping;
        }
    }
    // Reached only with an empty list, since the first entry is accepted whatever its ping.
    // m_selectedServer is left as it was.
    if (best == nullptr) {
        qDebug().noquote() << "QmlApp: Critical, can't find datacenter with lowest ping";
        return false;
    }
    qDebug().noquote() << "QmlApp: Datacenter with lowest ping: " + best->slug() + QStringLiteral(", ")
                                  + best->pingAddress() + pingText(bestPing);
    m_selectedServer = best->pickBestServer();
    // One arg for all three: a "%1" in the name must stay as it is.
    qDebug().noquote() << QStringLiteral("QmlApp: Best server with lowest load:  %1 (%2), load: %3%")
                                  .arg(m_selectedServer.name(), m_selectedServer.ip(),
                                       QString::number(m_selectedServer.load()));
    return true;
}

// Stops the tunnel. For a reconnection it also keeps the firewall's protection up and blocks
// connecting from the tray until the driver reports Started or removeShutWall() is called. If one
// of the four objects is missing, nothing is stopped.
void QmlApp::disconnectFromVpn(bool forReconnection)
{
    auto* vaxo = named<Vaxo::VaxoProcess>("vaxo");
    auto* fireWall = named<Vaxo::FireWallController>("shutWall");
    const auto* settings = named<Vaxo::Settings>("clientSettings");
    auto* tray = named<TrayIcon>("trayIcon");
    if (vaxo == nullptr || fireWall == nullptr || settings == nullptr || tray == nullptr)
        return;
    // Asked for before stop(), so the request is already in place when the tunnel goes down.
    if (forReconnection && settings->shutWall())
        fireWall->keepProtection();
    m_networkApi->clearCache();
    // An answer still on its way does not undo this once the driver has reported Stopped:
    // onRequestDnsCheckFinished() then gives 0 too.
    m_dnsCheckState = 0;
    emit dnsCheckStateChanged(m_dnsCheckState);
    vaxo->stop();
    if (auto* statistic = named<Vaxo::Statistic>("statistic"))
        statistic->stopSpeedPolling();
    if (forReconnection)
        tray->setPossibleConnect(false);
}

// Takes back what disconnectFromVpn(true) set up: the tray may connect again, and the request to
// keep protection is withdrawn before the firewall is forced off.
void QmlApp::removeShutWall()
{
    auto* fireWall = named<Vaxo::FireWallController>("shutWall");
    auto* tray = named<TrayIcon>("trayIcon");
    if (fireWall == nullptr || tray == nullptr)
        return;
    tray->setPossibleConnect(true);
    fireWall->cancelKeepProtection();
    fireWall->forceDeactivate();
}

// Acts only when the daemon is gone while the last reported state is something other than Stopped,
// so the controller does not go on showing a connection.
void QmlApp::forceDisconnectIfDaemonIsStopped()
{
    if (isDaemonRunning() || m_lastNativeState == Vaxo::VaxoProcess::Stopped)
        return;
    if (auto* vaxo = named<Vaxo::VaxoProcess>("vaxo"))
        vaxo->onShutWallStopForced();
}

// Sends the connection's details again: addonName() depends on m_wireguardAtStart, which is set on
// Started, after connectToVpn() first sent the name.
void QmlApp::onConnectedToVpn()
{
    emit dnsCheckStateChanged(m_dnsCheckState);
    emit serverNameChanged(serverName());
    emit protocolNameChanged(protocolName());
    emit addonNameChanged(addonName());
    emit ipv4Changed(m_ipv4);
    emit allowedDevicesChanged(allowedDevices());
    m_networkApi->clearCache();
    // In maintenance mode requestDnsCheck() returns at once, so no check would ever move the state
    // on from 2; 5 stands there instead.
    m_dnsCheckState = m_maintenanceMode ? 5 : 2;
    emit dnsCheckStateChanged(m_dnsCheckState);
    if (auto* statistic = named<Vaxo::Statistic>("statistic"))
        statistic->startSpeedPolling(2);
}

// Sends an empty key list, where the login answer sends the account's public keys.
void QmlApp::vpnInfoRetry()
{
    emit prepareWireguard(QStringList());
}

// --- Connection information -------------------------------------------------------------

QString QmlApp::protocolName() const
{
    const auto* settings = named<Vaxo::Settings>("clientSettings");
    if (settings == nullptr)
        return QStringLiteral("Unknown");
    // WireGuard goes before the TCP setting, and an addon hides TCP just as connectToVpn()
    // switches it off: addon 1 with TCP on reads "UDP".
    if (settings->wireguardUse())
        return QStringLiteral("WireGuard");
    if (settings->addon() == 0 && settings->tcp())
        return QStringLiteral("TCP");
    return QStringLiteral("UDP");
}

QString QmlApp::addonName() const
{
    const auto* settings = named<Vaxo::Settings>("clientSettings");
    if (settings == nullptr)
        return QStringLiteral("Unknown");
    // Whether WireGuard runs is taken from the last Started state, not from the present setting,
    // so switching it during a connection does not change the name by itself.
    return UserInfo::addonName(m_wireguardAtStart ? 0 : settings->addon());
}

int QmlApp::allowedDevices() const
{
    return m_networkApi->userInfo()->allowedDevices();
}

QString QmlApp::serverName() const
{
    return m_selectedServer.name().isEmpty() ? QStringLiteral("<unknown>") : m_selectedServer.name();
}

QString QmlApp::countryFlagSource() const
{
    const DataCenterList& list = m_networkApi->dataCenters();
    // Without a list the server's country cannot be looked up, so a fixed flag stands in.
    if (list.isEmpty())
        return flagSource(QStringLiteral("se"));
    return flagSource(countryCodeOfServer(list, m_selectedServer.ip()));
}

bool QmlApp::browserExtensionInstalled() const
{
    return m_networkApi->userInfo()->browserExtension();
}

bool QmlApp::settingsIPv6() const
{
    return m_networkApi->userInfo()->ipv6();
}

bool QmlApp::settingsCompression() const
{
    return m_networkApi->userInfo()->compression();
}

// onRequestIpv6AddressFinished() writes the same field; whichever comes later is shown.
void QmlApp::onIpV6Changed(const QString& ip)
{
    m_ipv6 = ip;
    emit ipv6Changed(m_ipv6);
}

void QmlApp::onNativeStateChanged(Vaxo::VaxoProcess::State state)
{
    // Stored before the switch, for states it does not handle as well: the DNS answer, the forced
    // disconnect and the end of maintenance mode go by it.
    m_lastNativeState = state;
    switch (state) {
    case Vaxo::VaxoProcess::Started: {
        const auto* settings = named<Vaxo::Settings>("clientSettings");
        // Kept for addonName() while the connection lasts; missing settings count as no WireGuard.
        m_wireguardAtStart = settings != nullptr && settings->wireguardUse();
        if (auto* tray = named<TrayIcon>("trayIcon"))
            tray->setPossibleConnect(true);
        m_networkApi->setLeakCheckActive(true);
        break;
    }
    case Vaxo::VaxoProcess::Stopped:
        m_startedManually = false;
        m_networkApi->setLeakCheckActive(false);
        break;
    // The leak check is left as it was; only the counter is reset, with its timer stopped and its
    // text emptied.
    case Vaxo::VaxoProcess::Reconnecting:
        m_startedManually = false;
        m_counterStage = 0;
        m_counterTimer->stop();
        showCounter(QString());
        break;
    default:
        break;
    }
}

void QmlApp::onCanRequestNetworkInfo()
{
    m_networkApi->requestIpv4Address();
    const auto* settings = named<Vaxo::Settings>("clientSettings");
    // The web API is asked for an IPv6 address only with WireGuard and IPv6 switched on in the
    // account; otherwise one can still come through onIpV6Changed().
    if (settings != nullptr && settings->wireguardUse() && m_networkApi->userInfo()->ipv6())
        m_networkApi->requestIpv6Address();
}

void QmlApp::onRequestIpv4AddressFinished(bool ok, const QString& ip, int)
{
    // A failed request clears the address rather than leaving an old one on the page.
    m_ipv4 = ok ? ip : QString();
    emit ipv4Changed(m_ipv4);
}

void QmlApp::onRequestIpv6AddressFinished(bool ok, const QString& ip, int)
{
    m_ipv6 = ok ? ip : QString();
    emit ipv6Changed(m_ipv6);
}

// --- DNS-leak check ----------------------------------------------------------------------

void QmlApp::requestDnsCheck()
{
    // leaveMaintenanceMode() clears the flag before it calls here; the other way round its check
    // would be dropped.
    if (m_maintenanceMode)
        return;
    m_dnsCheckState = 2;
    emit dnsCheckStateChanged(m_dnsCheckState);
    m_networkApi->requestDnsCheck();
}

void QmlApp::onRequestDnsCheckFinished(bool ok, const QString& servers, int)
{
    m_dnsLeakServers = servers;
    // Stopped outranks the answer: a check that ends after the disconnection gives 0, otherwise 3
    // for success and 4 for failure.
    m_dnsCheckState = m_lastNativeState == Vaxo::VaxoProcess::Stopped ? 0 : (ok ? 3 : 4);
    emit dnsCheckStateChanged(m_dnsCheckState);
}

void QmlApp::onVpnConnectionInfoStateChanged(const QString& state)
{
    if (state == QLatin1String("dns_set_ok")) {
        requestDnsCheck();
    } else if (state == QLatin1String("dns_set_fail")) {
        // DNS could not be set, so no check is sent and the state goes straight to that of a
        // failed one.
        m_dnsCheckState = 4;
        emit dnsCheckStateChanged(m_dnsCheckState);
    }
}

// --- Location models --------------------------------------------------------------------

void QmlApp::refreshModels()
{
    // Set by a login or by loading the built-in list, and used up here, so repeated calls do not
    // rebuild the models for nothing.
    if (!m_refreshPending)
        return;
    m_refreshPending = false;
    // Comes before the list is read, so that both models, the country check and the pings see the
    // test data centres.
    m_networkApi->addTestDataCenters();
    const DataCenterList& list = m_networkApi->dataCenters();
    if (auto* settings = named<Vaxo::Settings>("clientSettings"); settings != nullptr && settings->isCountryLocation()) {
        const QString code = settings->location();
        if (!countryCodes(list, QString()).contains(code)) {
            qDebug().noquote() << QStringLiteral("QmlApp: The country code '%1' does not exists, removing from list")
                                          .arg(code);
            settings->setLocation(QString());
        }
    }
    // Must run before m_serverModel gets the new list: the missing server's country is looked up
    // in the rows that model still holds.
    const bool replaced = replaceMissingServer();
    const UserInfo* account = m_networkApi->userInfo();
    m_locationModel->setDataCenters(list, account->admin(), account->publicIpv4Slug());
    if (replaced)
        showLocationChoice();
    m_serverModel->setDataCenters(list, account->admin(), account->publicIpv4Slug());
    requestPing();
}

// Returns true only if it stored another location; the caller must then call showLocationChoice(),
// once the location model has its rows.
bool QmlApp::replaceMissingServer()
{
    auto* settings = named<Vaxo::Settings>("clientSettings");
    if (settings == nullptr || !settings->isManualLocation())
        return false;
    const QString name = settings->serverName();
    if (serverByName(m_networkApi->dataCenters(), name).hasAddress())
        return false;
    // A server that left the list: the best server of its country (known from the rows shown
    // before) while the country is still served, else the automatic choice, as for a country
    // that left the list.
    const int row = m_serverModel->indexFromFeaturedText(name);
    // The row's text is compared again, so a row that does not carry this name gives no country.
    // If the row says "de" and the new list still has "de", that country is chosen; if not, the
    // location becomes empty.
    const QString code = m_serverModel->featuredText(row) == name ? m_serverModel->userData(row) : QString();
    const QString location = countryCodes(m_networkApi->dataCenters(), QString()).contains(code) ? code : QString();
    qDebug().noquote() << QStringLiteral("QmlApp: The server '%1' does not exists, choosing %2")
                                  .arg(name, location.isEmpty() ? QStringLiteral("the best server automatically")
                                                                : QStringLiteral("the best server in ") + location);
    settings->setLocation(location);
    return true;
}

void QmlApp::showLocationChoice()
{
    // The page shows the stored location whenever the location rows are built: built again,
    // they show the choice that replaced the server, also when the list's countries are the same.
    m_locationModel->changeConnectionType(m_locationModel->connectionType());
}

void QmlApp::requestPing()
{
    // The method is found by name at run time: renaming it or changing its argument type still
    // compiles, but the pings would no longer start.
    if (QObject* test = namedObject("traceroute"))
        QMetaObject::invokeMethod(test, "getCountOfHops", Q_ARG(QStringList, pingAddresses(m_networkApi->dataCenters())));
}

// --- Connecting at start -----------------------------------------------------------------

void QmlApp::onServersModelInitialized()
{
    // Connecting at start is decided once; later rebuilds of the model must not connect again.
    disconnect(m_modelInitializedConnection);
    const auto* settings = named<Vaxo::Settings>("clientSettings");
    if (settings == nullptr || !settings->connectOnStartup())
        return;
    if (m_serverModel->hasPings())
        connectNow();
    else
        m_connectWhenPingsReady = true;
}

void QmlApp::onPingUpdated()
{
    // Dropped at the first update even if nobody waits yet; for that case
    // onServersModelInitialized() asks hasPings() itself.
    disconnect(m_pingUpdatedConnection);
    if (!m_connectWhenPingsReady)
        return;
    m_connectWhenPingsReady = false;
    connectNow();
}

// Connects through the tray once the provider is ready, else leaves a mark for onKeyUpdated(). A
// missing driver object counts as not ready; without a tray nothing happens and no mark is left.
void QmlApp::connectNow()
{
    auto* tray = named<TrayIcon>("trayIcon");
    if (tray == nullptr)
        return;
    const auto* vaxo = named<Vaxo::VaxoProcess>("vaxo");
    if (vaxo != nullptr && vaxo->isProviderReady()) {
        tray->requestConnect(false);
        return;
    }
    qDebug() << ">>> Cannot connect due to absent WireGuard keys";
    m_connectWhenKeysReady = true;
}

void QmlApp::onKeyUpdated(bool ok)
{
    // A failed update leaves the mark set, so a later successful one still connects.
    if (!ok || !m_connectWhenKeysReady)
        return;
    m_connectWhenKeysReady = false;
    // With this object as context the delayed call is dropped if the controller is destroyed
    // first. connectNow() checks the provider anew and sets the mark again if it is still not
    // ready.
    QTimer::singleShot(100, this, [this] {
        qDebug() << ">>> Connect on keys registration";
        connectNow();
    });
}


} // namespace Vaxon
