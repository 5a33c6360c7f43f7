#pragma once

#include "app/qmlapp.h"
#include "app/updater.h"
#include "app/vpnconnectioninfo.h"
#include "vaxo/settings.h"
#include "vaxo/usersettings.h"
#include "vaxo/vaxoprocess.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace platform {
class PowerEvents;
class SessionEnd;
}

namespace Vaxon {

class Logs;
class MainWindow;
class PendingRequests;
class ScriptApp;
class TrayIcon;

namespace Utils {
class DaemonProxyIPC;
}
namespace Vaxo {
class DnsKeeper;
class FireWallController;
class Ipv6BindingControl;
class NetworkTest;
class Route;
class Statistic;
}

// The controller that owns the client's long-lived objects and connects them. It is built in two
// stages: the constructor makes what works without the service; the first status of the service
// link (its first connection, or its first loss) builds everything that talks to the service,
// and the main window.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* instance() { return s_instance; }
    Vaxo::Settings* settings() { return &m_settings; }
    // The IPv6 binding control; null (logged) before the service link exists.
    Vaxo::Ipv6BindingControl* remoteTapController();
    MainWindow* mainWindow() const { return m_mainWindow; }

    // Starts the service link; the rest of the program is built once it reports.
    bool startDaemonProxy();
    bool isReleased() const { return m_quitState == 2; }
    static bool isSuspended();

    // Writes what the support needs to know about the machine into the log.
    void logSystemInfo();
    // The processor's name, "" when unknown.
    static QString processorName();
    // Lifts what an earlier run may have left in place, for `--clean`.
    void clean();
    // For tests: what answers whether the internet is there after a wake-up (the blocking
    // connectivity test otherwise).
    void setInternetTest(std::function<bool()> test) { m_internetTest = std::move(test); }

    // The tray's tool tip for a connection made at `connectedSince` (none when invalid), with
    // the speeds in bytes per second.
    static QString toolTipText(const QDateTime& connectedSince, const QDateTime& now, int download, int upload);

signals:
    void released();
    void fireVpnIPReady(QString ip);

public slots:
    void onQuitRequest();
    void onPowerSuspend();
    void onPowerResume();
    void checkForUpdates();
    void checkForUpdatesRes(QString version);
    void onConfirmUpdateDialogAccepted();
    void onCurrentSpeed(int download, int upload);
    void onDaemonProxyConnected();
    void onDaemonProxyDisconnected();
    void onDaemonProxyInitialConnectionStatusChanged();
    void onEnableBetaUpdatesChanged(bool enabled);
    void onWireguardUseChanged(bool) {}
    void onVaxoStateChanged(Vaxon::Vaxo::VaxoProcess::State state);
    void onQuitGuardTimerEvent();
    void restartAfterSleepTimerEvent();
    void onReachabilityChanged(bool online, bool routeChanged);
    void onToolTipEvent();
    void onWireGuardNeedReconnection();
    void onPushReplyParsed(bool ok);
    void onDisableShutWallAction();
    void onShutwallState(QString state);
    // The desktop session ends: the program ends without asking, as on Quit.
    void onSessionEnding(const QString& signalName);

private:
    void createObjects();
    void createMainWindow();
    void doQuit();
    // The rest of doQuit, once the service has finished what the quit asked of it.
    void finishQuit();
    bool serviceBusyWithQuit() const;
    // Whether the internet answers (a lookup of a name no cache knows), up to four tries.
    bool internetConnectionTest();
    void startPowerEvents();
    void startSessionEnd();
    void notify(const QString& title, const QString& text);
    void updateToolTip(int download, int upload, bool fromSpeed);
    // The kill switch lifted and stopped, after the service came back or the machine woke.
    void resetProtection();
    QmlApp* qmlApp() const;

    static Application* s_instance;

    Vaxo::VaxoProcess m_vaxo;
    QPointer<Vaxo::Statistic> m_statistic;
    QPointer<Vaxo::FireWallController> m_fireWall;
    QPointer<Vaxo::NetworkTest> m_networkTest;
    QPointer<Vaxo::DnsKeeper> m_dnsKeeper;
    QPointer<ScriptApp> m_scriptApp;
    TrayIcon* m_trayIcon = nullptr;
    Logs* m_logs = nullptr;
    Updater m_updater;
    VpnConnectionInfo m_vpnConnectionInfo;
    Utils::DaemonProxyIPC* m_daemonProxy = nullptr;
    bool m_daemonProxyLost = false;
    bool m_windowHiddenForSleep = false;
    MainWindow* m_mainWindow = nullptr;
    Vaxo::Settings m_settings;
    Vaxo::UserSettings m_userSettings;
    Vaxo::VaxoProcess::State m_lastNativeState = Vaxo::VaxoProcess::Stopped;
    int m_quitState = 0;
    bool m_updateAccepted = false;
    bool m_reconnectAfterKeyRegeneration = false;
    bool m_restartPendingAfterSleep = false;
    bool m_resumed = false;
    int m_maxReconnectionAttempts = 5;
    int m_reconnectionIntervalMs = 3000;
    int m_reconnectionCounter = 0;
    std::function<bool()> m_internetTest;
    QPointer<Vaxo::Route> m_route;
    std::unique_ptr<Vaxo::Ipv6BindingControl> m_remoteTapController;
    QTimer m_toolTipTimer;
    // The system's sleep and wake-up; the sleep waits while a tunnel it ended is closing.
    platform::PowerEvents* m_powerEvents = nullptr;
    bool m_sleepWaitsForTunnel = false;
    // From the quit request on: what the service still has to finish before the program ends.
    PendingRequests* m_quitRequests = nullptr;
    bool m_quitWaitsForService = false;
    bool m_quitDrainStarted = false;
};

// A speed in kilobits per second as the tool tip shows it: "12.5 Kbit/s", "1.0 Mbit/s", ...
QString formatSpeed(double kilobits);

// Whether the service answers on its pipe: the program's own link is up, or the service's
// socket is waiting for a client.
bool isDaemonRunning();

} // namespace Vaxon
