#include "vaxo/vaxoprocess.h"

#include "vaxo/deployment.h"
#include "vaxo/ipv6bindingcontrol.h"
#include "vaxo/openvpnmanager.h"
#include "vaxo/openvpnprovider.h"
#include "vaxo/settings.h"
#include "vaxo/wireguardmanager.h"
#include "vaxo/wireguardprovider.h"

#include "utils/adapterfinder.h"
#include "utils/constants.h"
#include "utils/daemonproxybase.h"
#include "utils/utils.h"

#include <QDebug>
#include <QFile>
#include <QMetaMethod>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace Vaxon {
namespace Vaxo {

VaxoProcess::VaxoProcess(Settings* settings, QObject* parent, int assignIpCheckMs)
    : QObject(parent)
    , m_openVpnProvider(std::make_shared<OpenVpnProvider>(settings))
    , m_wireGuardProvider(std::make_shared<WireGuardProvider>(settings))
    , m_settings(settings)
    , m_assignIpCheckTimer(new QTimer(this))
    , m_assignIpCheckMs(assignIpCheckMs)
{
    qRegisterMetaType<Vaxon::Vaxo::VaxoProcess::State>("Vaxon::Vaxo::VaxoProcess::State");
    qRegisterMetaType<Vaxon::Vaxo::VaxoProcess::State>("VaxoProcess::State");
    qRegisterMetaType<Vaxon::Vaxo::VpnManagerBase*>("Vaxon::Vaxo::VpnManagerBase*");

    connect(&m_remoteProcess, &VaxoRemoteProcess::started, this, &VaxoProcess::onProcessStarted, Qt::DirectConnection);
    connect(&m_remoteProcess, &VaxoRemoteProcess::error, this, &VaxoProcess::onProcessError, Qt::DirectConnection);
    connect(&m_remoteProcess, &VaxoRemoteProcess::finished, this, &VaxoProcess::onProcessFinished,
            Qt::DirectConnection);
    connect(&m_ping, &Ping::pingFinished, this, &VaxoProcess::onPingFinished);
    connect(&m_ping, &Ping::networkTimeout, this, &VaxoProcess::onNetworkTimeout);
    m_assignIpCheckTimer->setSingleShot(true);
    connect(m_assignIpCheckTimer, &QTimer::timeout, this, &VaxoProcess::onAssignIpCheckTimeout);
    connect(this, &VaxoProcess::tcpChanged, this, &VaxoProcess::onTcpChanged, Qt::DirectConnection);
    connect(m_wireGuardProvider.get(), &WireGuardProvider::registerKey, this, &VaxoProcess::registerKey,
            Qt::DirectConnection);
    connect(m_wireGuardProvider.get(), &WireGuardProvider::needReconnection, this, &VaxoProcess::needReconnection,
            Qt::DirectConnection);
    connect(m_wireGuardProvider.get(), &WireGuardProvider::updateKey, this, &VaxoProcess::updateKey,
            Qt::DirectConnection);
}

VaxoProcess::~VaxoProcess()
{
    delete m_manager;
}

void VaxoProcess::setTunnelLogPathSource(VpnProviderBase::LogPathSource source)
{
    m_openVpnProvider->setLogPathSource(std::move(source));
}

QString VaxoProcess::stateWord(State state)
{
    return QString::fromLatin1(Utils::connectionStateNames.at(static_cast<std::size_t>(state)));
}

QString VaxoProcess::stateText(State state)
{
    return QStringLiteral("VAXO state is '%1' (%2).").arg(stateWord(state)).arg(static_cast<int>(state));
}

void VaxoProcess::setDaemonProxy(Utils::DaemonProxyBase* channel)
{
    m_channel = channel;
    // With their numbers: a late reply of an earlier tunnel program must not reach this attempt.
    connect(channel, &Utils::DaemonProxyBase::numberedReply, &m_remoteProcess, &VaxoRemoteProcess::onNumberedReply,
            Qt::DirectConnection);
    connect(channel, &Utils::DaemonProxyBase::commandWritten, &m_remoteProcess,
            &VaxoRemoteProcess::onCommandWritten, Qt::DirectConnection);
    connect(&m_remoteProcess, &VaxoRemoteProcess::executeCommand, channel, &Utils::DaemonProxyBase::sendCommand,
            Qt::DirectConnection);
    connect(channel, &Utils::DaemonProxyBase::disconnect, this, &VaxoProcess::disconnectedFromDaemonProxy,
            Qt::DirectConnection);
    // A WireGuard tunnel left over from an earlier run goes first.
    QTimer::singleShot(500, this, [this] { m_remoteProcess.killWireGuard(); });
}

void VaxoProcess::setIpV6(const QString& ip)
{
    if (ip == m_ipV6)
        return;
    m_ipV6 = ip;
    emit ipV6Changed(ip);
}

void VaxoProcess::setTcp(bool tcp)
{
    if (tcp == m_tcp)
        return;
    m_tcp = tcp;
    emit tcpChanged();
}

void VaxoProcess::setWireguard(bool wireguard)
{
    if (wireguard == m_wireguard)
        return;
    m_wireguard = wireguard;
    emit wireguardChanged();
}

void VaxoProcess::setNativeState(State state)
{
    m_state = state;
    // An attempt that ended this way has nothing left to start: a kill reply still to come
    // (one stored while the service was away arrives when it is back) would otherwise start a
    // tunnel that the user, seeing it stopped, can no longer stop. Cut before the news goes
    // out, whose receivers may begin the next attempt at once.
    if (state == Stopped || state == Error) {
        QObject::disconnect(m_killDone);
        m_wireGuardProvider->tunnelEnded();
    }
    // The service has read the management password file once it answers the start (it hands
    // OpenVPN a copy), and a start taken back must not find it any more.
    if (state != Prepare && m_manager)
        m_manager->removePasswordFile();
    qDebug().noquote() << "VaxoProcess: New" << stateText(state);
    emit nativeStateChanged(state);
    emit stateChanged(stateWord(state));
    if (state == Connected) {
        m_connectedSince = QDateTime::currentDateTimeUtc();
        m_pingFailure = false;
        m_ping.stopPing();
        m_ping.stopNetworkTimeout();
    } else {
        m_connectedSince = QDateTime();
        if (state != Reconnecting) {
            m_pingFailure = false;
            m_ping.stopPing();
            m_ping.stopNetworkTimeout();
        } else if (!m_ping.isPinging()) {
            m_ping.pingServer(m_serverAddress);
            m_ping.startNetworkTimeout();
        }
    }
    m_assignIpCheckTimer->stop();
    m_addressError = false;
}

bool VaxoProcess::start(QString ip, QVariant ports, QString username, QString password, bool ipv6,
                        bool maintenanceMode, bool useWireguard, QString wireguardKey, PortList wireguardPorts)
{
    setWireguard(useWireguard);
    qDebug().noquote() << "VaxoProcess: Start, attempting to connect." << stateText(m_state);
    m_maintenanceMode = maintenanceMode;
    m_ipv6 = ipv6;
    if (m_state == Started || m_state == Connected)
        return false;
    if (m_state == Prepare) {
        qDebug().noquote() << "VaxoProcess: Already in progress, skipping";
        return true;
    }
    setNativeState(Prepare);
    // The program of an earlier attempt may still end, or even start, late: its replies are
    // not this attempt's.
    m_remoteProcess.forgetTunnelRequest();
    m_tunnelRequested = false;
    m_startCancelled = false;
    emit disconnectNotIntended();

    PortList portList;
    for (const QVariant& port : ports.toList())
        portList << port.toInt();

    QString path;
    if (useWireguard) {
        m_wireguardKey = wireguardKey;
        m_wireguardPorts = wireguardPorts;
        path = m_wireGuardProvider->prepareConfig(ipv6, ip, portList, m_tcp, username, password, maintenanceMode,
                                                  wireguardKey, wireguardPorts);
    } else {
        path = m_openVpnProvider->prepareConfig(ip, portList, m_tcp, username, password, maintenanceMode);
    }
    if (path.isEmpty()) {
        qCritical().noquote() << "VaxoProcess: Path to config file is empty. ";
        setNativeState(Error);
        return false;
    }
    if (!QFile::exists(path)) {
        qCritical().noquote() << "VaxoProcess: Configuration file does not exists!";
        setNativeState(Error);
        return false;
    }
    m_configPath = path;

    QStringList portTexts;
    for (int port : portList)
        portTexts << QString::number(port);
    qDebug().noquote() << "VaxoProcess: Server IP:" << ip << ", Ports:" << "(" + portTexts.join(", ") + ")";
    m_serverAddress = ip;
    emit serverIpChanged(ip);
    m_userName = username;
    m_password = password;

    QObject::disconnect(m_killDone);
    m_killDone = connect(&m_remoteProcess, &VaxoRemoteProcess::allKilled, this, &VaxoProcess::startProcess,
                         Qt::DirectConnection);
    m_remoteProcess.killTunnel();
    if (Ipv6BindingControl* control = m_remoteTapController ? m_remoteTapController() : nullptr) {
        if (ipv6)
            control->enableIpv6();
        else
            control->disableIpv6();
    }
    return true;
}

VpnProviderBase* VaxoProcess::providerInUse() const
{
    if (m_wireguard)
        return m_wireGuardProvider.get();
    return m_openVpnProvider.get();
}

void VaxoProcess::startProcess()
{
    // One start per kill reply: a later kill (the user's or WireGuard's) must not start again.
    QObject::disconnect(m_killDone);
    if (m_state != Prepare) {
        qDebug().noquote() << "VaxoProcess: No connection is being prepared, the tunnel is not started."
                           << stateText(m_state);
        return;
    }
    qDebug().noquote() << "VaxoProcess: Start process: " << m_configPath << m_serverAddress;
    const QString logPath = providerInUse()->logPath();
    m_inStatisticsBlock = false;
    VpnManagerBase* manager = nullptr;
    if (m_wireguard)
        manager = new WireGuardManager(m_userName, m_password, nullptr, m_statusPort);
    else
        manager = new OpenVpnManager(m_userName, m_password, nullptr, m_managementPort);
    delete m_manager;
    m_manager = manager;
    connect(manager, &VpnManagerBase::lineReaded, this, &VaxoProcess::onLogReaded);
    // A WireGuard tunnel tells nothing of its server beyond what it receives.
    if (m_wireguard) {
        connect(manager, &VpnManagerBase::bytecount, this, [this](qlonglong bytesIn, qlonglong) {
            if (bytesIn > 0)
                m_wireGuardProvider->tunnelReceived();
        });
    }
    const QString configPath = m_configPath;
    connect(manager, &VpnManagerBase::listenStarted, this,
            [this, configPath, logPath] { onListenStarted(configPath, logPath); }, Qt::DirectConnection);
    emit managerCreated(manager);
    manager->start();
}

void VaxoProcess::onListenStarted(const QString& configPath, const QString& logPath)
{
    qDebug().noquote() << "VaxoProcess: VpnManagerBase listen socket ready";
    qDebug().noquote() << "VaxoProcess: OpenVPN file path:" << configPath;
    m_manager->createPasswordFile();
    // The service refuses a start without its password file and does not answer: the attempt
    // would wait for ever in Prepare.
    if (m_manager->passwordFilePath().isEmpty()) {
        qCritical().noquote() << "VaxoProcess: No management password file, the tunnel is not started";
        m_manager->stopListeningServer();
        setNativeState(Error);
        return;
    }
    m_tunnelRequested = true;
    m_remoteProcess.startTunnel(m_wireguard, configPath, m_manager->passwordFilePath(), logPath);
}

void VaxoProcess::stopListeningServer()
{
    if (m_manager)
        m_manager->stopListeningServer();
}

void VaxoProcess::onProcessStarted()
{
    if (m_startCancelled) {
        qDebug().noquote() << "VaxoProcess: The tunnel program started after the attempt was cancelled";
        return;
    }
    setNativeState(Started);
    if (!m_manager)
        return;
    connect(m_manager, &VpnManagerBase::stateChanged, this, &VaxoProcess::onManagerStateChanged,
            Qt::UniqueConnection);
    connect(m_manager, &VpnManagerBase::deviceOpened, this, &VaxoProcess::onDeviceOpened, Qt::UniqueConnection);
    connect(m_manager, &VpnManagerBase::assignRouteGateway, this, &VaxoProcess::onAssignRouteGateway,
            Qt::UniqueConnection);
    connect(m_manager, &VpnManagerBase::assignIpV4, this, &VaxoProcess::onAssignIpV4, Qt::UniqueConnection);
    connect(m_manager, &VpnManagerBase::assignIpV6, this, &VaxoProcess::onAssignIpV6, Qt::UniqueConnection);
    connect(m_manager, &VpnManagerBase::assignIpError, this, &VaxoProcess::onAssignIpError, Qt::UniqueConnection);
    connect(m_manager, &VpnManagerBase::dnsIPv6Pushed, this, &VaxoProcess::onDNSIpV6Pushed, Qt::UniqueConnection);
    // OpenVPN may reach the management port, and even report its tunnel, before the service's
    // STARTED reply arrives: what it said in that gap is taken now, its state last, so that the
    // tunnel is known (its device, gateway and addresses) when it counts as connected.
    const VpnManagerBase::Reported& said = m_manager->reported();
    if (said.device)
        onDeviceOpened(*said.device);
    if (said.routeGateway)
        onAssignRouteGateway(*said.routeGateway);
    if (said.ipV4)
        onAssignIpV4(*said.ipV4);
    if (said.ipV6)
        onAssignIpV6(*said.ipV6);
    if (said.ipError)
        onAssignIpError();
    if (said.dnsIPv6Pushed)
        onDNSIpV6Pushed(*said.dnsIPv6Pushed);
    if (m_manager->state() != VpnManagerBase::TunnelDown)
        onManagerStateChanged(m_manager->state());
}

void VaxoProcess::onProcessError(int err)
{
    m_tunnelRequested = false;
    m_startCancelled = false;
    qCritical().noquote() << "VaxoProcess: A process error has occurred" << err << m_remoteProcess.errorString();
    setNativeState(Error);
}

void VaxoProcess::setInternalIpNone()
{
    m_internalIpV4 = QStringLiteral("None");
    emit internalIpChanged(m_internalIpV4);
}

void VaxoProcess::onProcessFinished(int exitCode)
{
    if (m_startCancelled) {
        // The end of a program whose start the user took back: the attempt is already over.
        m_tunnelRequested = false;
        m_startCancelled = false;
        qDebug().noquote() << "VaxoProcess: Cancelled tunnel program finished, exit code:" << exitCode;
        if (m_state == Disconnecting)
            setNativeState(Stopped);
        return;
    }
    qDebug().noquote() << "VaxoProcess: Process finished successfully," << "exit code:" << exitCode;
    // The program's last lines on its own link (OpenVPN's refusal of the login, say) may not
    // have been read yet: they are part of the attempt and come before its end. A disconnect the
    // user asked for ends the same whatever they say.
    if (m_tunnelRequested && m_state != Disconnecting && m_manager) {
        m_manager->readRemaining(kLastLinesReadMs);
        // What they set off may have ended this attempt already, or begun the next.
        if (!m_tunnelRequested)
            return;
    }
    m_tunnelRequested = false;
    if (m_state == Disconnecting)
        setNativeState(Stopped);
    else
        setNativeState(exitCode != 0 ? Error : Stopped);
    setInternalIpNone();
}

void VaxoProcess::onManagerStateChanged(VpnManagerBase::State managerState)
{
    qDebug().noquote() << "VaxoProcess: VpnManagerBase, state changed to" << VpnManagerBase::stateName(managerState)
                       << "(" << static_cast<int>(managerState) << ")";
    // Once the program has ended, so has the attempt: a line read after its end must not move
    // the state on (an "error" after "stopped" would leave nothing the user could stop).
    if (!m_tunnelRequested) {
        qDebug().noquote() << "VaxoProcess: The tunnel program has ended, its tunnel state is ignored";
        return;
    }
    switch (managerState) {
    case VpnManagerBase::TunnelDown:
        setNativeState(Disconnecting);
        break;
    case VpnManagerBase::TunnelUp:
        setNativeState(Connected);
        break;
    case VpnManagerBase::TunnelReconnecting:
        setNativeState(Reconnecting);
        break;
    case VpnManagerBase::TunnelError: {
        // A tunnel on a key whose replacement went unanswered: the provider has it rebuilt on
        // the registered key.
        if (m_wireguard && m_wireGuardProvider->tunnelFailed())
            break;
        const bool failedBefore = m_state == Error;
        setNativeState(Error);
        // wg-pilot keeps a tunnel it reports failed, and the tunnel's routes would hold the
        // traffic after the failure (and after this program): it ends as a failed OpenVPN does.
        if (m_wireguard && !failedBefore)
            m_remoteProcess.killTunnel();
        break;
    }
    case VpnManagerBase::ManagementInterfaceError:
        m_remoteProcess.stop();
        break;
    }
}

bool VaxoProcess::stop()
{
    qDebug().noquote() << "VaxoProcess: Attempting to disconnect." << stateText(m_state);
    if (m_state != Started && m_state != Connected && m_state != Reconnecting && m_state != Prepare)
        return false;
    const bool preparing = m_state == Prepare;
    setNativeState(Disconnecting);
    emit disconnectIntended();
    if (preparing) {
        cancelPreparation();
        return true;
    }
    if (m_manager) {
        bool socketMissing = false;
        if (!m_manager->shutdownTunnel(&socketMissing)) {
            qWarning().noquote() << "VaxoProcess: OpenVPN process is still running. Terminating process...";
            QObject::disconnect(m_killDone);
            m_remoteProcess.killTunnel();
        }
        if (socketMissing)
            setNativeState(Stopped);
    }
    return true;
}

void VaxoProcess::cancelPreparation()
{
    // The kill reply still to come must not start the tunnel.
    QObject::disconnect(m_killDone);
    // Nothing was started yet: a manager there is an earlier attempt's (or one that never got as
    // far as asking for the program), and how it would end its own tunnel does not matter here.
    if (!m_tunnelRequested) {
        if (m_manager)
            m_manager->stopListeningServer();
        setNativeState(Stopped);
        return;
    }
    // The start is taken back. Whether the service started the program or refused it without a
    // word, the kill's reply closes the attempt; an OpenVPN that already reached the management
    // line is told to leave as well.
    m_startCancelled = true;
    m_killDone = connect(&m_remoteProcess, &VaxoRemoteProcess::allKilled, this, [this] {
        QObject::disconnect(m_killDone);
        m_tunnelRequested = false;
        if (m_state == Disconnecting)
            setNativeState(Stopped);
    }, Qt::DirectConnection);
    if (m_manager) {
        bool socketMissing = false;
        m_manager->shutdownTunnel(&socketMissing);
    }
    m_remoteProcess.killTunnel();
}

void VaxoProcess::disconnectedFromDaemonProxy()
{
    m_tunnelRequested = false;
    m_startCancelled = false;
    // What the service may still report of the program it was asked for (it may only have lost
    // the pipe) belongs to an attempt that ends here.
    m_remoteProcess.forgetTunnelRequest();
    qDebug().noquote() << "VaxoProcess: Disconnected from daemon proxy";
    qDebug().noquote() << "VaxoProcess: Process finished successfully," << "exit code:" << 0;
    endOpenVpnWithoutService();
    setNativeState(Stopped);
    setInternalIpNone();
}

void VaxoProcess::endOpenVpnWithoutService()
{
    // "Stopped" must be true without the service, which alone could stop the tunnel later: an
    // OpenVPN that is up (it outlives a service restart) is ended over its management line, and
    // one still on its way finds nothing listening and leaves. wg-pilot has no such line; it is
    // left to the service (the next attempt kills it).
    auto* openVpn = qobject_cast<OpenVpnManager*>(m_manager);
    if (!openVpn || openVpn->isStopping())
        return;
    // Its last words must not move the state on from "stopped".
    QObject::disconnect(openVpn, nullptr, this, nullptr);
    bool socketMissing = false;
    openVpn->shutdownTunnel(&socketMissing);
}

void VaxoProcess::onShutWallStopForced()
{
    setNativeState(Stopped);
}

void VaxoProcess::onShutWallActiveFlagChanged(bool active)
{
    m_shutWallActive = active;
}

void VaxoProcess::release()
{
    m_ping.stopPing();
    m_ping.stopNetworkTimeout();
    for (const char* name : { "stateChanged", "nativeStateChanged", "serverIpChanged", "internalIpChanged",
                              "ipV6Changed", "managerCreated" }) {
        const QByteArray signature = QMetaObject::normalizedSignature(name);
        for (int i = 0; i < metaObject()->methodCount(); ++i) {
            const QMetaMethod method = metaObject()->method(i);
            if (method.methodType() == QMetaMethod::Signal && method.name() == signature)
                QObject::disconnect(this, method, nullptr, QMetaMethod());
        }
    }
    emit disconnectIntended();
    if (m_manager)
        QObject::disconnect(m_manager, nullptr, nullptr, nullptr);
    QObject::disconnect(&m_remoteProcess, &VaxoRemoteProcess::started, nullptr, nullptr);
    QObject::disconnect(&m_remoteProcess, &VaxoRemoteProcess::finished, nullptr, nullptr);
    QObject::disconnect(&m_remoteProcess, &VaxoRemoteProcess::error, nullptr, nullptr);
    QObject::disconnect(&m_remoteProcess, &VaxoRemoteProcess::allKilled, nullptr, nullptr);
    if (m_remoteProcess.state() == Utils::RemoteProcess::Running && m_manager && m_state == Connected) {
        qDebug().noquote() << "VaxoProcess: Disconnected from vpn server successfully";
        bool socketMissing = false;
        if (!m_manager->shutdownTunnel(&socketMissing)) {
            qWarning().noquote() << "VaxoProcess: Unable to shutdown tunnel, killing openvpn";
            m_remoteProcess.stop();
        }
    }
}

// Reactions to what a running tunnel reports.

void VaxoProcess::onAssignIpV4(QString ip)
{
    m_internalIpV4 = ip;
    emit internalIpChanged(ip);
}

void VaxoProcess::onAssignIpV6(QString ip)
{
    m_ipV6 = ip;
    emit ipV6Changed(ip);
}

void VaxoProcess::onAssignRouteGateway(QString ip)
{
    m_routeGateway = ip;
    emit routeGatewayChanged(ip);
}

void VaxoProcess::onDNSIpV6Pushed(bool isPushed)
{
    emit dnsIPv6Pushed(isPushed);
}

void VaxoProcess::onAssignIpError()
{
    if (!m_addressError) {
        m_addressError = true;
        emit stateChanged(stateWord(NetworkError));
    }
    m_assignIpCheckTimer->start(m_assignIpCheckMs);
}

void VaxoProcess::onAssignIpCheckTimeout()
{
    m_assignIpCheckTimer->stop();
    if (m_addressError) {
        m_addressError = false;
        emit stateChanged(stateWord(NetworkRestored));
    }
}

void VaxoProcess::onDeviceOpened(QString device)
{
    QString id = device;
    for (const auto& adapter : AdapterFinder::findAdapterLuids(true)) {
        if (QString::fromStdString(adapter.friendlyName) == device) {
            id = QString::fromStdString(adapter.name);
            qDebug().noquote() << "Convering device name to ID: [" << device << "] -> [" << id << "]";
        }
    }
    m_deviceId = id;
    emit deviceOpened(id);
    std::printf(">>> onDeviceOpened : %s\n\n", id.toLocal8Bit().constData());
    std::fflush(stdout);
}

int VaxoProcess::deviceIndex() const
{
    for (const auto& adapter : AdapterFinder::findAdapterLuids(true)) {
        if (QString::fromStdString(adapter.name) == m_deviceId)
            return static_cast<int>(adapter.ifIndex);
    }
    return -1;
}

bool VaxoProcess::isProviderReady() const
{
    if (!m_settings->wireguardUse())
        return true;
    return m_wireGuardProvider->isKeyReady();
}

// The reconnect watch: while the tunnel reconnects, an echo to the server tells whether the
// network is there at all.

void VaxoProcess::onPingFinished(bool available)
{
    qDebug().noquote() << "VaxoProcess: Pinging finished, network is avialable:" << (available ? "true" : "false");
    if (!available) {
        if (m_pingFailure) {
            qDebug().noquote() << "VaxoProcess: Pingfail event already sent to front-end, skipping...";
        } else {
            emit stateChanged(stateWord(PingFail));
            m_pingFailure = true;
            qDebug().noquote() << "VaxoProcess: Pingfail event sent to front-end";
        }
        if (m_state == Reconnecting)
            m_ping.pingServer(m_serverAddress);
        return;
    }
    if (m_state != Reconnecting)
        return;
    m_ping.stopNetworkTimeout();
    qDebug().noquote() << "VaxoProcess: network is available again, trying to restart";
    softReset();
}

void VaxoProcess::onNetworkTimeout()
{
    qDebug().noquote() << "VaxoProcess: network timeout (network connection is unavailable still)";
    if (m_state != Reconnecting)
        return;
    softReset();
    m_ping.startNetworkTimeout();
}

void VaxoProcess::softReset()
{
    qDebug().noquote() << "VaxoProcess: Software reset";
    if (m_manager)
        m_manager->softReset(m_settings->tcp());
}

// WireGuard keys.

void VaxoProcess::onPrepareWireguard(QStringList availableKeys)
{
    m_wireGuardProvider->regenerate(availableKeys);
}

void VaxoProcess::setKeyInfo(bool success, int networkErrorCode, uint32_t keyID, QString ipv4, QString ipv6,
                             int allowedDevices)
{
    m_wireGuardProvider->keyResult(success, networkErrorCode, keyID, ipv4, ipv6);
    if (success)
        return;
    if (networkErrorCode == 299) {
        const QString page = Deployment::keyManagementPageAddress().toHtmlEscaped();
        emit showVPNInfo(tr("You cannot have more than %1 public keys. <br>Check ").arg(allowedDevices)
                         + QStringLiteral("<a href=\"%1\">").arg(page) + tr("VAXO keys control page")
                         + QStringLiteral("</a>"));
    } else if (networkErrorCode == 423) {
        emit showVPNInfo(tr("Too many key generations. Key regeneration will be available in 20 minutes."));
    }
}

void VaxoProcess::onLogReaded(QString line)
{
    const QString code = providerInUse()->signalFromLog(line, &m_inStatisticsBlock);
    if (code.isEmpty())
        return;
    qDebug().noquote() << "VaxoProcess: Send signal" << code;
    emit monitorLogChanged(code);
}

void VaxoProcess::onTcpChanged()
{
    qDebug().noquote() << QStringLiteral("VaxoProcess: On TCP Changed, TCP 443 is %1 in client settings")
                                  .arg(Utils::boolToWord(m_tcp, Utils::EnabledDisabled));
}

} // namespace Vaxo
} // namespace Vaxon
