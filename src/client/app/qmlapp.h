#pragma once

#include "app/datacenter.h"
#include "vaxo/vaxoprocess.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQuickWidget>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <cstdint>
#include <functional>

class QQmlContext;
class QTimer;

namespace Vaxon {

class AddonListModel;
class DataCenterListModel;
class NetworkApi;
class UserInfo;

namespace Vaxo {
class Settings;
class UserSettings;
}

// The one native object through which the pages drive the client (context property "qmlApp").
// It hosts the pages in its view, publishes the program's named objects to them, keeps the
// location models and the web API client, and runs the elapsed-time counter and the periodic
// refresh of the server list. Main thread only.
class QmlApp : public QObject {
    Q_OBJECT
    Q_PROPERTY(int dnsCheckState READ dnsCheckState NOTIFY dnsCheckStateChanged)
    Q_PROPERTY(QString protocolName READ protocolName NOTIFY protocolNameChanged)
    Q_PROPERTY(QString addonName READ addonName NOTIFY addonNameChanged)
    Q_PROPERTY(int allowedDevices READ allowedDevices NOTIFY allowedDevicesChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY serverNameChanged)
    Q_PROPERTY(QString ipv4 READ ipv4 NOTIFY ipv4Changed)
    Q_PROPERTY(QString ipv6 READ ipv6 NOTIFY ipv6Changed)
    Q_PROPERTY(QString countryFlagSource READ countryFlagSource NOTIFY countryFlagSourceChanged)
    Q_PROPERTY(bool browserExtensionInstalled READ browserExtensionInstalled NOTIFY browserExtensionInstalledChanged)
    Q_PROPERTY(QString counterTimer READ counterTimer NOTIFY counterTimerChanged)
    Q_PROPERTY(bool settingsIPv6 READ settingsIPv6 NOTIFY settingsIPv6Changed)
    Q_PROPERTY(bool settingsCompression READ settingsCompression NOTIFY settingsCompressionChanged)
    Q_PROPERTY(bool maintenanceMode READ maintenanceMode NOTIFY maintenanceModeChanged)
    Q_PROPERTY(bool connectionPossible READ connectionPossible NOTIFY connectionPossibleChanged)
    Q_PROPERTY(bool delayedConnection READ delayedConnection NOTIFY delayedConnectionChanged)

public:
    // Name -> engine object, as the application controller lists them; never owned here.
    using NamedObjects = QHash<QString, QObject*>;

    static constexpr int kCounterIntervalMs = 250;
    static constexpr int kIdleIntervalMs = 1800000;
    static constexpr int kIdleRequestDelayMs = 1000;

    explicit QmlApp(const NamedObjects& objects, QObject* parent = nullptr);
    // Takes the pages down first: their bindings read this object and its models.
    ~QmlApp() override;

    QQuickWidget* widget() const { return m_widget; }
    NetworkApi* networkApi() const { return m_networkApi; }
    DataCenterListModel* locationModel() const { return m_locationModel; }
    DataCenterListModel* serverModel() const { return m_serverModel; }
    AddonListModel* addonModel() const { return m_addonModel; }
    // The elapsed-time counter's clock; tests move it.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    int dnsCheckState() const { return m_dnsCheckState; }
    QString protocolName() const;
    QString addonName() const;
    int allowedDevices() const;
    QString serverName() const;
    QString ipv4() const { return m_ipv4; }
    QString ipv6() const { return m_ipv6; }
    QString countryFlagSource() const;
    bool browserExtensionInstalled() const;
    QString counterTimer();
    bool settingsIPv6() const;
    bool settingsCompression() const;
    bool maintenanceMode() const { return m_maintenanceMode; }
    bool connectionPossible() const { return m_connectionPossible; }
    bool delayedConnection() const { return !m_delayFlag; }

    Q_INVOKABLE void startCounterTimer(bool minSecDisplayFormat);
    Q_INVOKABLE void startCounterTimer() { startCounterTimer(true); }
    Q_INVOKABLE void stopCounterTimer();
    Q_INVOKABLE void startIddleTimer();
    Q_INVOKABLE void processRegularEvents();

    // --- Connection (the pages' connect and disconnect) ---
    // Picks the server of the chosen location and starts the tunnel to it; `manually` tells
    // whether the user asked for it.
    Q_INVOKABLE void connectToVpn(bool manually);
    Q_INVOKABLE void disconnectFromVpn(bool forReconnection);
    Q_INVOKABLE void disconnectFromVpn() { disconnectFromVpn(false); }
    Q_INVOKABLE void removeShutWall();
    Q_INVOKABLE void forceDisconnectIfDaemonIsStopped();
    Q_INVOKABLE void onConnectedToVpn();
    Q_INVOKABLE void vpnInfoRetry();
    Q_INVOKABLE QString dnsLeakIps() const { return m_dnsLeakServers; }

    // --- Account ---
    // Signs in and asks for the server list. A sign-in of the program's own (`automatic`) waits
    // its turn after a login the service failed; the user's goes at once. False when the login
    // waits (it goes by itself when its turn comes).
    Q_INVOKABLE bool login(const QString& user, const QString& password, bool automatic = false);
    Q_INVOKABLE void logout();
    Q_INVOKABLE QString userName() const { return m_userName; }
    Q_INVOKABLE QString password() const { return m_password; }
    Q_INVOKABLE void checkSubscription();
    Q_INVOKABLE void checkInternetConnection();
    // The last login failed on the service's side, not on the credentials or the network.
    Q_INVOKABLE bool loginServiceFault() const;
    // Minutes before the end of a subscription from which the pages warn.
    Q_INVOKABLE int expireGapMins() const { return 10; }
    // This program runs on Linux.
    Q_INVOKABLE bool runningOnUnix() const { return true; }
    Q_INVOKABLE void requestSetCompression(bool enable);
    Q_INVOKABLE void requestSetIPv6(bool enable);

    // --- Support and vote ---
    Q_INVOKABLE void supportFeedback(const QString& email, const QString& message, bool attachLogs);
    Q_INVOKABLE QString emailForSupportMessage() const;
    Q_INVOKABLE void connectionFeedback(bool goodFeedback, const QString& message);
    Q_INVOKABLE bool canShowConnectionFeedbackPopup();

    // --- Dialogs and links ---
    Q_INVOKABLE void exitDialogResult(bool needExit);
    Q_INVOKABLE void updateDialogResult(bool needUpdate);
    // Opens a web page with the desktop's browser; other kinds of address are refused.
    Q_INVOKABLE bool openUrl(const QString& url);
    // The help page of a topic in the user's language; "" for an unknown topic.
    Q_INVOKABLE QString localizedUrl(const QString& keyword) const { return m_localizedLinks.value(keyword); }
    // The service's web site, its name as the pages show it, and the address for questions
    // while the site is down: values of the deployment.
    Q_INVOKABLE QString webSiteAddress() const;
    Q_INVOKABLE QString serviceName() const;
    Q_INVOKABLE QString supportEmailAddress() const;
    // Ends the process with a fatal fault, for the crash reporter; no page offers it.
    Q_INVOKABLE void testCrashClient();

    // Reads the stored credentials and reports them through credentialsDataReaded.
    void readFromKeychainStorage();
    void writeToKeychainStorage();

    // The service link came up (true) or was lost (false).
    void setDaemonReady(bool ready);

    // Asks the main page (through the tray icon's action) to connect, once a WireGuard key is
    // there when one is needed; also how the application reconnects after the service is back.
    void connectNow();

    // Selects the least-loaded server of the data centre with the best ping among `candidates`
    // (the first of equals; one that never answered loses to any that did); false when there
    // are none. Public for the ranking benchmark, which measures this very function.
    bool selectBestDataCenter(const DataCenterList& candidates);

    // The ports a connection tries, by the chosen add-on and protocol; a test server of an
    // administrator account brings its own.
    static QVariantList portList(int addon, bool tcp, const UserInfo& account, const Server& server);

signals:
    void dnsCheckStateChanged(int state);
    void protocolNameChanged(QString name);
    void addonNameChanged(QString name);
    void allowedDevicesChanged(int count);
    void serverNameChanged(QString name);
    void ipv4Changed(QString ip);
    void ipv6Changed(QString ip);
    void countryFlagSourceChanged(QString source);
    void browserExtensionInstalledChanged(bool installed);
    void counterTimerChanged(QString text);
    void settingsIPv6Changed(bool enabled);
    void settingsCompressionChanged(bool enabled);
    void maintenanceModeChanged(bool enabled);
    void connectionPossibleChanged(bool possible);
    void delayedConnectionChanged(bool delayed);

    void credentialsDataReaded(QString userName, QString password);
    void counterTimerTakeLonger(bool secondTime);
    void supportMessageSent(bool success, int networkErrorCode);
    void connectionMessageSent(bool success, int networkErrorCode);
    void internetConnectionStatus(bool connected);
    void prepareWireguard(QStringList availableKeys);
    void setKeyInfo(bool success, int networkErrorCode, uint32_t keyID, QString ipv4, QString ipv6,
                    int allowedDevices);
    void loginFinished(bool success, int networkErrorCode);
    void subscriptionDaysLeft(uint daysLeft, int preciseMinsLeft, bool recurring);
    void userAddonsChanged(bool hasAddons);
    void daemonStateChanged(bool ready);
    void showExitDialog();
    void showUpdateDialog(QString version);
    void showVPNInfo(QString info);
    void wireGuardNeedReconnection();
    void acceptedExit();
    void acceptedUpdate();

public slots:
    void onCounterTimerTimeout();
    void onIddleTimerTimeout();
    void onStatusChanged(QQuickWidget::Status status);
    void onNativeStateChanged(Vaxon::Vaxo::VaxoProcess::State state);
    void onIpV6Changed(const QString& ip);
    void onRequestAllDataCenterServersFinished(bool ok, int networkErrorCode);
    void onRequestUserCredentialsFinished(bool ok, int networkErrorCode);
    void onRequestCheckInternetConnectionFinished(bool success, bool networkMaintenanceMode);
    void onRequestSupportMessageFinished(bool ok, int networkErrorCode);
    void onRequestConnectionFeedbackFinished(bool ok, int networkErrorCode);
    void onRequestSetCompressionFinished(bool ok, int networkErrorCode);
    void onRequestSetIPv6Finished(bool ok, int networkErrorCode);
    void onServersModelInitialized();
    void onPingUpdated();
    void onRegisterKey(QString key);
    void onUpdateKey(uint32_t keyId, QString key);
    void onSetKeyInfo(bool ok, int networkErrorCode, uint32_t keyID, QString ipv4, QString ipv6);
    void onKeyUpdated(bool ok);
    void onCanRequestNetworkInfo();
    void onRequestIpv4AddressFinished(bool ok, const QString& ip, int networkErrorCode);
    void onRequestIpv6AddressFinished(bool ok, const QString& ip, int networkErrorCode);
    void requestDnsCheck();
    void onRequestDnsCheckFinished(bool ok, const QString& servers, int networkErrorCode);
    void onVpnConnectionInfoStateChanged(const QString& state);
    void requestPing();
    void pingReady();

private:
    // The named object of the context, when it is there and of the expected class.
    template <typename T>
    T* named(const char* name) const;
    QObject* namedObject(const char* name) const;

    void fillLocalizedLinks();
    void publish(const NamedObjects& objects);
    void refreshModels();
    void leaveMaintenanceMode();
    bool selectLocation();
    // A manual choice whose server is not in the held list becomes its country's best server
    // or the automatic choice; true when it changed the location.
    bool replaceMissingServer();
    void showLocationChoice();
    void emitSubscriptionTime();
    QString counterText();
    void showCounter(const QString& text);

    int m_counterStage = 0;
    int m_dnsCheckState = 0;
    QPointer<QQuickWidget> m_widget;
    AddonListModel* m_addonModel = nullptr;
    DataCenterListModel* m_locationModel = nullptr;
    DataCenterListModel* m_serverModel = nullptr;
    QMap<QString, QString> m_localizedLinks;
    NetworkApi* m_networkApi = nullptr;
    int m_lastNativeState = Vaxo::VaxoProcess::Stopped;
    QDateTime m_counterStart;
    QQmlContext* m_context = nullptr;
    QString m_dnsLeakServers;
    QString m_password;
    QString m_userName;
    QString m_counterFormat;
    // The counter's text the pages were told last.
    QString m_counterShown;
    QString m_ipv4;
    QString m_ipv6;
    QTimer* m_counterTimer = nullptr;
    QTimer* m_idleTimer = nullptr;
    Server m_selectedServer;
    bool m_startedManually = false;
    bool m_connectWhenPingsReady = false;
    bool m_maintenanceMode = false;
    bool m_refreshPending = false;
    bool m_keysAwaitList = false; // a login came before the first list
    bool m_connectionPossible = false;
    bool m_delayFlag = false;
    bool m_connectWhenKeysReady = false;
    bool m_wireguardAtStart = false;

    std::function<QDateTime()> m_clock;
    QMetaObject::Connection m_modelInitializedConnection;
    QMetaObject::Connection m_pingUpdatedConnection;
};

template <typename T>
T* QmlApp::named(const char* name) const
{
    return qobject_cast<T*>(namedObject(name));
}

} // namespace Vaxon
