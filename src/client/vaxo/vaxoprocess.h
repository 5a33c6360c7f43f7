#pragma once

#include "vaxo/ping.h"
#include "vaxo/vaxoremoteprocess.h"
#include "vaxo/vpnmanagerbase.h"
#include "vaxo/vpnproviderbase.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

namespace Vaxon {

namespace Utils {
class DaemonProxyBase;
}

namespace Vaxo {

class Ipv6BindingControl;
class OpenVpnProvider;
class Settings;
class WireGuardProvider;

// Drives one VPN tunnel from the user's connect request until it is down again: makes the
// configuration, runs the status manager, asks the service for the tunnel program and turns
// what both report into one connection state. GUI thread only.
class VaxoProcess : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString ipV6 READ ipV6 WRITE setIpV6 NOTIFY ipV6Changed)
    Q_PROPERTY(QString state READ stateWord NOTIFY stateChanged)
    Q_PROPERTY(bool tcp READ tcp WRITE setTcp NOTIFY tcpChanged)
    Q_PROPERTY(bool wireguard READ wireguard WRITE setWireguard NOTIFY wireguardChanged)

public:
    enum State {
        Started = 0,
        Stopped,
        Connected,
        Reconnecting,
        Disconnecting,
        Error,
        Prepare,
        NetworkError,
        NetworkRestored,
        PingFail,
        CountOfMembers,
    };
    Q_ENUM(State)

    using PortList = QList<int>;

    static constexpr int kAssignIpCheckMs = 5000;
    // How long the end of the tunnel program may spend reading what it said on its own link:
    // what has arrived takes far less, and a link that keeps talking is left there.
    static constexpr int kLastLinesReadMs = 100;

    // `assignIpCheckMs` other than the default is for tests.
    explicit VaxoProcess(Settings* settings, QObject* parent = nullptr, int assignIpCheckMs = kAssignIpCheckMs);
    ~VaxoProcess() override;

    void setDaemonProxy(Utils::DaemonProxyBase* channel);
    // Where OpenVPN writes this run's log (the log folder's tunnel log file).
    void setTunnelLogPathSource(VpnProviderBase::LogPathSource source);
    // Where a connection finds the IPv6 binding control (the application's); it may give null.
    using RemoteTapControllerSource = std::function<Ipv6BindingControl*()>;
    void setRemoteTapControllerSource(RemoteTapControllerSource source) { m_remoteTapController = std::move(source); }
    // For tests that play OpenVPN on a port of their own; the managers listen on 7505 otherwise.
    void setManagementPort(quint16 port) { m_managementPort = port; }
    // For tests that play the WireGuard controller; its status lines come to port 2000 otherwise.
    void setStatusPort(quint16 port) { m_statusPort = port; }
    // The reconnect watch's waits; the defaults are the service's, tests and tools shorten them.
    void setPingTiming(const Ping::Timing& timing) { m_ping.setTiming(timing); }
    WireGuardProvider* wireGuardProvider() const { return m_wireGuardProvider.get(); }

    static QString stateWord(State state);
    static QString stateText(State state);

    State nativeState() const { return m_state; }
    QString stateWord() const { return stateWord(m_state); }
    QString ipV6() const { return m_ipV6; }
    QString internalIp() const { return m_internalIpV4; }
    bool tcp() const { return m_tcp; }
    bool wireguard() const { return m_wireguard; }
    QDateTime connectionTime() const { return m_connectedSince; }
    QString deviceId() const { return m_deviceId; }
    QString routeGateway() const { return m_routeGateway; }
    int deviceIndex() const;
    bool isProviderReady() const;
    VpnManagerBase* manager() const { return m_manager; }
    void release();

    void setIpV6(const QString& ip);
    void setTcp(bool tcp);
    void setWireguard(bool wireguard);

public slots:
    bool start(QString ip, QVariant ports, QString username, QString password, bool ipv6, bool maintenanceMode,
               bool useWireguard, QString wireguardKey, Vaxon::Vaxo::VaxoProcess::PortList wireguardPorts);
    bool stop();
    void startProcess();
    void stopListeningServer();
    void onShutWallStopForced();
    void onShutWallActiveFlagChanged(bool active);
    void onPrepareWireguard(QStringList availableKeys);
    void setKeyInfo(bool success, int networkErrorCode, uint32_t keyID, QString ipv4, QString ipv6,
                    int allowedDevices);

signals:
    void deviceOpened(QString device);
    void disconnectIntended();
    void disconnectNotIntended();
    void dnsIPv6Pushed(bool isPushed);
    void internalIpChanged(QString ip);
    void ipV6Changed(QString ip);
    void managerCreated(Vaxon::Vaxo::VpnManagerBase* manager);
    void monitorLogChanged(QString signalName);
    void nativeStateChanged(Vaxon::Vaxo::VaxoProcess::State state);
    void routeGatewayChanged(QString ip);
    void serverIpChanged(QString ip);
    void stateChanged(QString value);
    void tcpChanged();
    void wireguardChanged();
    void registerKey(QString key);
    void updateKey(uint32_t keyId, QString key);
    void needReconnection();
    void showVPNInfo(QString info);

private slots:
    void disconnectedFromDaemonProxy();
    void onAssignIpCheckTimeout();
    void onAssignIpError();
    void onAssignIpV4(QString ip);
    void onAssignIpV6(QString ip);
    void onAssignRouteGateway(QString ip);
    void onDNSIpV6Pushed(bool isPushed);
    void onDeviceOpened(QString device);
    void onLogReaded(QString line);
    void onManagerStateChanged(Vaxon::Vaxo::VpnManagerBase::State managerState);
    void onNetworkTimeout();
    void onPingFinished(bool available);
    void onProcessError(int err);
    void onProcessFinished(int exitCode);
    void onProcessStarted();
    void onTcpChanged();

private:
    void setNativeState(State state);
    // A disconnect while the connection is being prepared: the attempt ends, and no tunnel
    // starts afterwards.
    void cancelPreparation();
    void onListenStarted(const QString& configPath, const QString& logPath);
    void setInternalIpNone();
    void softReset();
    void endOpenVpnWithoutService();
    VpnProviderBase* providerInUse() const;

    VaxoRemoteProcess m_remoteProcess;
    std::shared_ptr<OpenVpnProvider> m_openVpnProvider;
    std::shared_ptr<WireGuardProvider> m_wireGuardProvider;
    Settings* m_settings = nullptr;
    Ping m_ping;
    QDateTime m_connectedSince;
    VpnManagerBase* m_manager = nullptr;
    QString m_ipV6 = QStringLiteral("None");
    QString m_internalIpV4 = QStringLiteral("None");
    QString m_deviceId;
    QString m_routeGateway;
    QString m_configPath;
    QString m_password;
    QString m_serverAddress;
    QString m_userName;
    QTimer* m_assignIpCheckTimer = nullptr;
    State m_state = Stopped;
    QString m_wireguardKey;
    PortList m_wireguardPorts;
    bool m_shutWallActive = false;
    bool m_addressError = false;
    bool m_pingFailure = false;
    bool m_inStatisticsBlock = false;
    bool m_tcp = false;
    bool m_wireguard = false;
    bool m_ipv6 = false;
    bool m_maintenanceMode = false;
    // startvaxo went out and the service has not yet reported the program's end.
    bool m_tunnelRequested = false;
    // The user stopped while the start request was on its way: its STARTED is not a connection.
    bool m_startCancelled = false;
    int m_assignIpCheckMs = kAssignIpCheckMs;
    quint16 m_managementPort = 7505;
    quint16 m_statusPort = 2000;
    QMetaObject::Connection m_killDone;
    QPointer<Utils::DaemonProxyBase> m_channel;
    RemoteTapControllerSource m_remoteTapController;
};

} // namespace Vaxo
} // namespace Vaxon

Q_DECLARE_METATYPE(Vaxon::Vaxo::VaxoProcess::State)
