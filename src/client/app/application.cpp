/*
 * Runs the client from start to quit. startDaemonProxy creates the link to the service, and the
 * link's first answer or failure builds the remaining objects and the window, once. After that the
 * tunnel's states pass through onVaxoStateChanged, which announces them, lets a waiting sleep or
 * quit go on, and records m_lastNativeState, on which the sleep, reconnect and quit decisions
 * rest. A quit goes from onQuitRequest through doQuit to finishQuit, with a timer as its limit.
 * clean is a separate short path that lifts the kill switch.
 */
#include "app/application.h"

#include "app/addonlistmodel.h"
#include "app/logs/logs.h"
#include "app/mainwindow.h"
#include "app/pendingrequests.h"
#include "app/scriptapp.h"
#include "app/trayicon.h"
#include "platform/power_events.h"
#include "platform/session_end.h"
#include "platform/system_facts.h"
#include "platform/system_paths.h"
#include "utils/crashreporter.h"
#include "utils/daemonproxyipc.h"
#include "utils/host.h"
#include "utils/reachabilitynotifier.h"
#include "utils/utils.h"
#include "vaxo/connectionsettings.h"
#include "vaxo/deployment.h"
#include "vaxo/dnskeeper_win/dnskeeper.h"
#include "vaxo/firewallcontroller.h"
#include "vaxo/ipv6bindingcontrol.h"
#include "vaxo/networktest.h"
#include "vaxo/route.h"
#include "vaxo/statistic.h"
#include "vaxo/tunnelconnection.h"
#include "vaxo/tunnelparser.h"

#include <QDateTime>
#include <QDebug>
#include <QLibraryInfo>
#include <QTime>
#include <QLocale>

namespace Vaxon {

// Set by the constructor and cleared at the end of the destructor, so code that can run outside
// that span has to check for null.
Application* Application::s_instance = nullptr;

namespace {

// The longest a quit may take, counted from the request to the forced end in
// onQuitGuardTimerEvent.
constexpr int kQuitGuardMs = 15000;
constexpr int kInternetTestAttempts = 4;

// Process-wide, as the program has one controller: whether the second stage has run, whether
// the child objects were finished, and whether a system sleep suspended the client.
bool s_firstStatusHandled = false;
bool s_childObjectsFinished = false;
int s_suspended = 0;
// The last speeds Statistic reported, bytes per second.
int s_downloadSpeed = 0;
// Kept between reports because the tool tip is also redrawn by a timer that brings no speeds of
// its own.
int s_uploadSpeed = 0;

// The program folder first, as an installation brings its own plug-ins there; then the
// toolkit's own folder, where Debian keeps the plug-ins the program loads (images, themes).
// Never the folders that $QT_PLUGIN_PATH or the working folder would add.
QStringList pluginPaths()
{
    QStringList paths;
    const QString programFolder = QString::fromStdString(platform::programDirectory());
    if (!programFolder.isEmpty())
        paths << programFolder;
    paths << QLibraryInfo::location(QLibraryInfo::PluginsPath);
    return paths;
}

QString word(bool value)
{
    return Utils::boolToString(value);
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
    , m_vaxo(&m_settings) // only its address is kept: Settings is declared (and built) later
{
    m_vaxo.setTunnelLogPathSource(&Logs::tunnelLogPath);
    // Looked up at each call rather than passed as a pointer: the controller does not exist yet
    // here, and doQuit destroys it before the program ends.
    m_vaxo.setRemoteTapControllerSource([this] { return remoteTapController(); });
    m_toolTipTimer.setInterval(1000);
    setLibraryPaths(pluginPaths());
    connect(&m_updater, &Updater::fireVersion, this, &Application::checkForUpdatesRes, Qt::QueuedConnection);
    s_instance = this;
    // The window is hidden during a sleep and a quit while work goes on, so a vanished window must
    // not end the program; finishQuit and the guard timer do that.
    setQuitOnLastWindowClosed(false);
    setApplicationVersion(QStringLiteral(VAXO_APP_VERSION));
    // Waits for the first turn of the event loop, so that startDaemonProxy can make the controller
    // first. If it has not, nothing is read.
    QTimer::singleShot(0, this, [this] {
        if (Vaxo::Ipv6BindingControl* control = remoteTapController())
            control->readBindings();
    });
    Utils::setAutostart(m_settings.launchOnStartup());
}

// Tears down by hand what depends on other members. The window goes first, because it was handed
// pointers to the objects deleted after it.
Application::~Application()
{
    if (m_trayIcon)
        m_trayIcon->setVisible(false);
    m_userSettings.saveUser();
    delete m_mainWindow;
    m_mainWindow = nullptr;
    if (!s_childObjectsFinished) {
        s_childObjectsFinished = true;
        // Route was given the address of m_vaxo and FireWallController that of m_settings. Members
        // are destroyed before QObject deletes its children, so leaving these objects to their
        // parent would let them outlive what they point to.
        delete m_dnsKeeper.data();
        delete m_route.data();
        delete m_fireWall.data();
        m_vaxo.release();
        qDebug() << "Application: Finalizing child objects finished";
    }
    qDebug() << "Application: ----------- GOOD BYE -----------";
    s_instance = nullptr;
}

bool Application::isSuspended()
{
    return s_suspended == 1;
}

// Null until startDaemonProxy or clean makes the controller, and again after doQuit has destroyed
// it. Callers have to check the result; the log line is the only other sign.
Vaxo::Ipv6BindingControl* Application::remoteTapController()
{
    if (!m_remoteTapController)
        qDebug() << "Application: FATAL ERROR: remoteTapController is missing?";
    return m_remoteTapController.get();
}

// Returns true at once and says nothing about whether the service answers. The outcome comes later
// through the signals connected here.
bool Application::startDaemonProxy()
{
    m_daemonProxy = new Utils::DaemonProxyIPC(this);
    m_remoteTapController = std::make_unique<Vaxo::Ipv6BindingControl>(m_daemonProxy);
    qDebug() << "Application: DaemonProxy started, waiting for connection";
    // A first answer and a lost link lead to the same slot, so the client builds its window even
    // when the service is not there.
    connect(m_daemonProxy, &Utils::DaemonProxyBase::initialConnectionStatusChanged, this,
            &Application::onDaemonProxyInitialConnectionStatusChanged);
    connect(m_daemonProxy, &Utils::DaemonProxyBase::disconnect, this,
            &Application::onDaemonProxyInitialConnectionStatusChanged);
    // Connected after the slot above, and slots run in the order they were connected. If a
    // disconnect is the first thing to arrive, the window is built before this handler tells it
    // that the service is not ready.
    connect(m_daemonProxy, &Utils::DaemonProxyBase::disconnect, this, &Application::onDaemonProxyDisconnected);
    connect(m_daemonProxy, &Utils::DaemonProxyBase::connected, this, &Application::onDaemonProxyConnected);
    return true;
}

void Application::onDaemonProxyInitialConnectionStatusChanged()
{
    // Two signals lead here and a link can drop many times; a second pass would build every object
    // and connection again.
    if (s_firstStatusHandled)
        return;
    s_firstStatusHandled = true;
    qDebug() << "Application: Got answer from DaemonProxy, continue";
    m_dnsKeeper = new Vaxo::DnsKeeper(m_daemonProxy, m_daemonProxy);
    // Read before createObjects, thus before a tunnel can be started that would change the
    // resolver.
    m_dnsKeeper->readCurrentDns();
    m_route = new Vaxo::Route(&m_vaxo, m_daemonProxy, m_daemonProxy);
    createObjects();
}

// Builds the objects first, then their connections, and the window last, because it is handed
// those objects.
void Application::createObjects()
{
    setLibraryPaths(pluginPaths());
    m_statistic = new Vaxo::Statistic(this);
    m_fireWall = new Vaxo::FireWallController(m_daemonProxy, &m_settings, m_daemonProxy);
    // A kill switch left in place by an earlier run is lifted at once.
    if (m_settings.shutWall())
        m_fireWall->forceDeactivate();
    m_networkTest = new Vaxo::NetworkTest(this);
    // logSystemInfo may have made it already; a second one would leave two objects for the same
    // role.
    if (!m_scriptApp)
        m_scriptApp = new ScriptApp(this);
    m_trayIcon = new TrayIcon(this);
    m_logs = new Logs(this);

    connect(m_dnsKeeper, &Vaxo::DnsKeeper::dnsProcessFinished, &m_vpnConnectionInfo,
            &VpnConnectionInfo::onDnsProcessFinished);
    connect(m_trayIcon, &TrayIcon::disableShutWallAction, this, &Application::onDisableShutWallAction);
    connect(&m_vaxo, &Vaxo::VaxoProcess::nativeStateChanged, m_trayIcon, &TrayIcon::onVaxoStateChanged);
    connect(&m_settings, &Vaxo::Settings::shutWallChanged, m_trayIcon, &TrayIcon::onSettingsShutWallStateChanged);
    connect(&m_settings, &Vaxo::Settings::wireguardUseChanged, this, &Application::onWireguardUseChanged);
    connect(&m_settings, &Vaxo::Settings::enableBetaUpdatesChanged, this, &Application::onEnableBetaUpdatesChanged);
    // The signal reports changes only, so the tray icon is given the present value by hand.
    m_trayIcon->onSettingsShutWallStateChanged(m_settings.shutWall());
    connect(&m_vaxo, &Vaxo::VaxoProcess::managerCreated, m_statistic, &Vaxo::Statistic::onVaxoManager);
    connect(&m_vaxo, &Vaxo::VaxoProcess::managerCreated, m_fireWall, &Vaxo::FireWallController::onVaxoManagerCreated);
    connect(&m_vaxo, &Vaxo::VaxoProcess::nativeStateChanged, m_fireWall,
            &Vaxo::FireWallController::onNativeVaxoStateChanged);
    connect(&m_vaxo, &Vaxo::VaxoProcess::serverIpChanged, m_fireWall, &Vaxo::FireWallController::setIPv4ServerVaxo);
    connect(&m_vaxo, &Vaxo::VaxoProcess::nativeStateChanged, m_dnsKeeper, &Vaxo::DnsKeeper::onNativeVaxoStateChanged);
    connect(m_fireWall, &Vaxo::FireWallController::shutWallActivatedChanged, &m_vaxo,
            &Vaxo::VaxoProcess::onShutWallActiveFlagChanged);
    connect(this, &Application::fireVpnIPReady, &ReachabilityNotifier::instance(), &ReachabilityNotifier::setVpnIP,
            Qt::QueuedConnection);
    connect(&m_vaxo, &Vaxo::VaxoProcess::nativeStateChanged, m_route, &Vaxo::Route::onNativeVaxoStateChanged);
    // A forced stop of the kill switch need not come with a state from the tunnel, so the tray
    // icon is told Stopped directly.
    connect(m_fireWall, &Vaxo::FireWallController::shutWallStopForced, this,
            [this] { m_trayIcon->onVaxoStateChanged(Vaxo::VaxoProcess::Stopped); });
    m_vaxo.setDaemonProxy(m_daemonProxy);
    connect(&m_vaxo, &Vaxo::VaxoProcess::dnsIPv6Pushed, m_dnsKeeper, &Vaxo::DnsKeeper::onDnsIPv6Pushed);
    // Direct, so that onPushReplyParsed reads the parser and connection singletons inside the
    // signal, while they still hold this very reply.
    connect(&Vaxo::Tunnel::Parser::instance(), &Vaxo::Tunnel::Parser::pushReplyParsed, this,
            &Application::onPushReplyParsed, Qt::DirectConnection);
    connect(&m_toolTipTimer, &QTimer::timeout, this, &Application::onToolTipEvent);
    connect(m_statistic, &Vaxo::Statistic::currentSpeed, this, &Application::onCurrentSpeed);
    // Connected after the kill switch, resolver and route, whose slots therefore run first for the
    // same state. onVaxoStateChanged asks the kill switch whether it has fired, and by then the
    // controller has seen the state.
    connect(&m_vaxo, &Vaxo::VaxoProcess::nativeStateChanged, this, &Application::onVaxoStateChanged);
    connect(m_fireWall, &Vaxo::FireWallController::shutwallState, this, &Application::onShutwallState);
    connect(&ReachabilityNotifier::instance(), &ReachabilityNotifier::stateChanged, this,
            &Application::onReachabilityChanged);
    startPowerEvents();
    startSessionEnd();

    createMainWindow();
    // Runs from the event loop, after this function has returned and the window that shows the
    // update dialog exists.
    QMetaObject::invokeMethod(this, &Application::checkForUpdates, Qt::QueuedConnection);
}

void Application::createMainWindow()
{
    // The pointers are read now, not later: an object not yet built would be handed on as null.
    const QmlApp::NamedObjects objects {
        { QStringLiteral("vaxo"), &m_vaxo },
        { QStringLiteral("shutWall"), m_fireWall.data() },
        { QStringLiteral("dnsKeeper"), m_dnsKeeper.data() },
        { QStringLiteral("trayIcon"), m_trayIcon },
        { QStringLiteral("application"), m_scriptApp.data() },
        { QStringLiteral("logs"), m_logs },
        { QStringLiteral("vpnConnectionInfo"), &m_vpnConnectionInfo },
        { QStringLiteral("userSettings"), &m_userSettings },
        { QStringLiteral("clientSettings"), &m_settings },
        { QStringLiteral("route"), m_route.data() },
        { QStringLiteral("statistic"), m_statistic.data() },
        { QStringLiteral("traceroute"), m_networkTest.data() },
    };
    m_mainWindow = new MainWindow(m_trayIcon, objects);
    QmlApp* qml = m_mainWindow->qmlApp();

    connect(qml, &QmlApp::prepareWireguard, &m_vaxo, &Vaxo::VaxoProcess::onPrepareWireguard);
    connect(&m_vaxo, &Vaxo::VaxoProcess::showVPNInfo, qml, &QmlApp::showVPNInfo, Qt::QueuedConnection);
    m_mainWindow->readCredentials();
    qDebug() << "Application: Created main window";
    // The controller's connectionPossibleChanged is connected only further down, so the tray
    // starts with connecting switched off until a later signal allows it.
    m_trayIcon->setPossibleConnect(false);
    connect(m_mainWindow, &MainWindow::quitRequest, this, &Application::onQuitRequest, Qt::DirectConnection);
    connect(&m_vaxo, &Vaxo::VaxoProcess::nativeStateChanged, m_mainWindow, &MainWindow::onVaxoStateChanged);
    connect(&m_vaxo, &Vaxo::VaxoProcess::nativeStateChanged, &m_vpnConnectionInfo,
            &VpnConnectionInfo::onVaxoStateChanged);
    connect(qml, &QmlApp::connectionPossibleChanged, m_trayIcon, &TrayIcon::setPossibleConnect);
    connect(qml, &QmlApp::acceptedUpdate, this, &Application::onConfirmUpdateDialogAccepted);
    connect(qml, &QmlApp::setKeyInfo, &m_vaxo, &Vaxo::VaxoProcess::setKeyInfo);
    connect(&m_vaxo, &Vaxo::VaxoProcess::registerKey, qml, &QmlApp::onRegisterKey, Qt::QueuedConnection);
    connect(&m_vaxo, &Vaxo::VaxoProcess::updateKey, qml, &QmlApp::onUpdateKey);
    connect(&m_vaxo, &Vaxo::VaxoProcess::needReconnection, qml, &QmlApp::wireGuardNeedReconnection,
            Qt::QueuedConnection);
    connect(&m_vaxo, &Vaxo::VaxoProcess::needReconnection, this, &Application::onWireGuardNeedReconnection);

    m_mainWindow->showMinimizedIfNeeded();
    QTimer::singleShot(0, this, [this] {
        if (!m_mainWindow)
            return;
        m_mainWindow->showOnTop();
        m_mainWindow->fitToScreen();
        m_mainWindow->raise();
        qDebug() << "Application: Main window shown";
    });
}

// Null before createMainWindow has run and after the window is deleted. Signals from the service
// can arrive in that time, so callers check it.
QmlApp* Application::qmlApp() const
{
    return m_mainWindow ? m_mainWindow->qmlApp() : nullptr;
}

void Application::onDaemonProxyConnected()
{
    qDebug().noquote() << QStringLiteral("Application: Daemon proxy connected, got after reconnect state: ")
                                  + word(m_daemonProxyLost) + QStringLiteral(", prev ")
                                  + Vaxo::VaxoProcess::stateText(m_lastNativeState);
    if (QmlApp* qml = qmlApp())
        qml->setDaemonReady(true);
    // The link came back after a wake-up while the last recorded state was still Disconnecting.
    // Stopped is recorded by hand, as this is the state restartAfterSleepTimerEvent waits for
    // before it reconnects.
    if (m_lastNativeState == Vaxo::VaxoProcess::Disconnecting && m_resumed) {
        m_lastNativeState = Vaxo::VaxoProcess::Stopped;
        qDebug() << "Application: Restoring state (Windows)";
        resetProtection();
    } else if (m_daemonProxyLost) {
        // Cleared before connectNow, because onVaxoStateChanged records no state while the flag is
        // set and the new connection's states would be lost.
        m_daemonProxyLost = false;
        // States that arrive while the link is down are not recorded, so Connected here means that
        // the tunnel was up when the link fell.
        if (m_lastNativeState == Vaxo::VaxoProcess::Connected) {
            qDebug() << "Application: trying to reconnect...";
            resetProtection();
            if (QmlApp* qml = qmlApp())
                qml->connectNow();
            qDebug() << "Application: On daemon-proxy connected finished";
        }
    }
}

// Brings kill switch and resolver back to a known start before a new connection: the kill switch
// is lifted only if the setting is on, its controller is stopped in either case, and the DNS is
// then read afresh.
void Application::resetProtection()
{
    if (m_fireWall) {
        if (m_settings.shutWall())
            m_fireWall->forceDeactivate();
        m_fireWall->forceStop();
    }
    if (m_dnsKeeper)
        m_dnsKeeper->readCurrentDns();
}

void Application::onDaemonProxyDisconnected()
{
    m_daemonProxyLost = true;
    if (QmlApp* qml = qmlApp())
        qml->setDaemonReady(false);
    qDebug() << "Application: Daemon proxy disconnected";
}

// Works in three steps: first what a sleep waits for, then the messages and tool tip for the
// state, and last the recording in m_lastNativeState. The early returns between them decide
// whether the state is recorded at all.
void Application::onVaxoStateChanged(Vaxo::VaxoProcess::State state)
{
    qDebug().noquote() << "Application:" << Vaxo::VaxoProcess::stateText(state) << "shutwall state: "
                       << word(m_fireWall && m_fireWall->isFired());
    // A connection begun meanwhile (the user's, or the wake-up's own) is what the reconnection
    // after the sleep waited to make: a later stop must not bring the tunnel back.
    if (state == Vaxo::VaxoProcess::Prepare && m_restartPendingAfterSleep) {
        m_restartPendingAfterSleep = false;
        qDebug() << "Application: A connection began, no reconnection after the wake-up is pending";
    }
    // Error counts like Stopped, since no further stop may follow it and the system would be kept
    // waiting. The flag is cleared first, so the sleep is allowed once.
    if (m_sleepWaitsForTunnel && (state == Vaxo::VaxoProcess::Stopped || state == Vaxo::VaxoProcess::Error)) {
        m_sleepWaitsForTunnel = false;
        if (m_powerEvents)
            m_powerEvents->allowSleep();
    }
    switch (state) {
    case Vaxo::VaxoProcess::Prepare: {
        const QmlApp* qml = qmlApp();
        Logs::writeSeparator(QStringLiteral("CONNECTION PROCESS STARTED (Activate shutwall: %1").arg(word(m_settings.shutWall()))
                             + QStringLiteral(", TCP 443:  %1").arg(word(m_settings.tcp()))
                             + QStringLiteral(", IPv6: %1").arg(word(qml && qml->settingsIPv6()))
                             + QStringLiteral(", compression: %1").arg(word(qml && qml->settingsCompression()))
                             + QStringLiteral(", minimize to system tray: %1)").arg(word(m_settings.runClientInTray())));
        // Stores zero speeds, so the tip does not carry over those of the previous connection.
        updateToolTip(0, 0, true);
        break;
    }
    case Vaxo::VaxoProcess::Connected:
        m_toolTipTimer.start();
        notify(m_reconnectAfterKeyRegeneration ? tr("Reconnected to VAXO after keys regeneration!")
                                               : tr("You are connected to VAXO!"),
               tr("Enjoy your privacy! You are now browsing the internet completely anonymously."));
        // Cleared after the message has used it, so that only the first connection after a key
        // change is announced as a reconnection.
        m_reconnectAfterKeyRegeneration = false;
        Logs::writeSeparator(QStringLiteral("CONNECTION PROCESS COMPLETED"));
        break;
    case Vaxo::VaxoProcess::Stopped:
        m_toolTipTimer.stop();
        // Silent when the kill switch has fired, as onShutwallState gives its own message, and
        // when the stop is only half of a reconnection with new keys.
        if (!(m_fireWall && m_fireWall->isFired()) && !m_reconnectAfterKeyRegeneration)
            notify(tr("You’ve disconnected from VAXO!"),
                   tr("You are no longer protected by VAXO. We recommend you connect again."));
        Logs::writeSeparator(QStringLiteral("DISCONNECTION PROCESS COMPLETED"));
        // This is the stop onQuitRequest asked for. The return skips the rest, including the
        // recording of the state, as doQuit has taken over.
        if (m_quitState == 1) {
            doQuit();
            return;
        }
        updateToolTip(0, 0, true);
        break;
    default:
        updateToolTip(0, 0, true);
        break;
    }
    // While the link to the service is down the last state stays as it was; onDaemonProxyConnected
    // uses it to decide whether to reconnect.
    if (isSuspended() || m_daemonProxyLost)
        return;
    if (state == Vaxo::VaxoProcess::Stopped) {
        qDebug() << "Reset Connection state after disconnection";
        ReachabilityNotifier::instance().reset();
    }
    m_lastNativeState = state;
    if (state == Vaxo::VaxoProcess::Stopped && m_remoteTapController)
        m_remoteTapController->restore();
    if (state == Vaxo::VaxoProcess::Reconnecting)
        ReachabilityNotifier::instance().reset();
}

// Marks the coming stop and start as one reconnection: onVaxoStateChanged then leaves out the
// disconnect message and words the connect message differently.
void Application::onWireGuardNeedReconnection()
{
    m_reconnectAfterKeyRegeneration = true;
}

void Application::onPushReplyParsed(bool ok)
{
    if (!ok) {
        qDebug().noquote() << "Application: PUSH parse failed:" << Vaxo::Tunnel::Parser::instance().errorString();
        return;
    }
    qDebug() << "Application: PUSH-message parsed successfully";
    const Vaxo::Tunnel::Connection& connection = Vaxo::Tunnel::Connection::instance();
    Vaxo::ConnectionSettings& settings = Vaxo::ConnectionSettings::instance();
    // Copies the choices in force at this moment, so the details of this connection do not follow
    // settings changed later.
    settings.setShutWallActive(m_settings.shutWall());
    settings.setTcp443(m_settings.tcp());
    settings.setIPv6Activated(connection.hasLocalIPv6());
    // Reset before it is marked connected, so that nothing of an earlier connection shows through.
    m_vpnConnectionInfo.reset();
    m_vpnConnectionInfo.setConnected(true);
    if (connection.hasLocalIPv4())
        emit fireVpnIPReady(connection.localIPv4());
}

void Application::onDisableShutWallAction()
{
    if (m_settings.shutWall() && m_fireWall)
        m_fireWall->forceDeactivate();
}

// Acts on two of the kill switch's answers. A successful lifting matters only while the switch has
// fired; an ordinary deactivation leaves the tray icon alone.
void Application::onShutwallState(QString state)
{
    if (state == QLatin1String("shutwallactive")) {
        if (m_trayIcon)
            m_trayIcon->setShutWallFired(true);
        if (m_mainWindow)
            m_mainWindow->showOnTop();
        notify(tr("Shutwall activated!"),
               tr("You’ve lost the connection to VAXO. Internet access has been temporarily disabled to prevent "
                  "exposure."));
    } else if (state == QLatin1String("ks_deactivate_ok") && m_fireWall && m_fireWall->isFired()) {
        if (m_trayIcon)
            m_trayIcon->setShutWallFired(false);
    }
}

// Says nothing when notifications are off or the window is active, since the user then sees the
// change there.
void Application::notify(const QString& title, const QString& text)
{
    if (!m_settings.enableNotifications() || (m_mainWindow && m_mainWindow->isActiveWindow()))
        return;
    qDebug().noquote() << "Application: Notification:" << title;
    if (m_trayIcon)
        m_trayIcon->showMessage(title, text);
}

// Asks for a reconnection only while a tunnel is up or being made, and only for the kind of change
// that matters to the protocol in use. With WireGuard a moved default route returns early, while
// changed addresses go on to requestReconnect; with OpenVPN it is the other way round.
void Application::onReachabilityChanged(bool, bool routeChanged)
{
    switch (m_lastNativeState) {
    case Vaxo::VaxoProcess::Started:
    case Vaxo::VaxoProcess::Connected:
    case Vaxo::VaxoProcess::Reconnecting:
    case Vaxo::VaxoProcess::Prepare:
        break;
    default:
        return;
    }
    qDebug().noquote() << QStringLiteral("Application: Send 'reconnect' signal due to %1 change")
                                  .arg(routeChanged ? QStringLiteral("DEFAULT ROUTE") : QStringLiteral("AVAILABLE IPs"));
    // A moved default route breaks an OpenVPN tunnel; changed addresses break a WireGuard one.
    if (routeChanged == m_settings.wireguardUse())
        return;
    ReachabilityNotifier::instance().reset();
    if (m_trayIcon)
        m_trayIcon->requestReconnect();
}

void Application::onCurrentSpeed(int download, int upload)
{
    updateToolTip(download, upload, true);
}

// The zeros are ignored because the last argument is false: each second only the connected time
// moves on, while the speeds stay as last reported.
void Application::onToolTipEvent()
{
    updateToolTip(0, 0, false);
}

void Application::updateToolTip(int download, int upload, bool fromSpeed)
{
    if (fromSpeed) {
        s_downloadSpeed = download;
        s_uploadSpeed = upload;
    }
    const QString text = toolTipText(m_vaxo.connectionTime(), QDateTime::currentDateTime(), s_downloadSpeed,
                                     s_uploadSpeed);
    if (m_trayIcon)
        m_trayIcon->setToolTip(text);
}

// Depends on its arguments and the translations alone. Without a valid start time the tip is
// empty, which is how it looks when not connected.
QString Application::toolTipText(const QDateTime& connectedSince, const QDateTime& now, int download, int upload)
{
    if (!connectedSince.isValid())
        return QString();
    // A clock set back after connecting would give a negative span; it counts as zero.
    const qint64 seconds = std::max<qint64>(connectedSince.secsTo(now), 0);
    QString duration;
    // Whole days are split off because QTime holds less than one day: 93784 seconds become "1
    // day(s) 02:03:04".
    if (seconds >= 86400)
        duration = QString::number(seconds / 86400) + QLatin1Char(' ') + tr("day(s)") + QLatin1Char(' ');
    duration += QTime(0, 0).addSecs(int(seconds % 86400)).toString(QStringLiteral("hh:mm:ss"));
    // Integer division drops the fraction: 1000000 bytes per second give 7812 kilobits, which
    // formatSpeed prints as "7.6 Mbit/s".
    const auto kilobits = [](int bytesPerSecond) { return double(quint32(bytesPerSecond) * 8u / 1024u); };
    return tr("Connected for") + QStringLiteral(": ") + duration + QLatin1Char('\n') + tr("Download speed")
           + QStringLiteral(": ") + formatSpeed(kilobits(download)) + QLatin1Char('\n') + tr("Upload speed")
           + QStringLiteral(": ") + formatSpeed(kilobits(upload));
}

QString formatSpeed(double kilobits)
{
    // The limit is 999.95 and not 1000 because one decimal is printed: 999.97 would round to
    // "1000.0 Kbit/s" and is shown as "1.0 Mbit/s" instead. The megabit limit works the same way.
    if (kilobits <= 999.95)
        return QStringLiteral("%1 Kbit/s").arg(kilobits, 0, 'f', 1);
    const double megabits = kilobits / 1024;
    if (megabits <= 999.95)
        return QStringLiteral("%1 Mbit/s").arg(megabits, 0, 'f', 1);
    return QStringLiteral("%1 Gbit/s").arg(megabits / 1024, 0, 'f', 1);
}

void Application::checkForUpdates()
{
    // The beta setting is read when the timer fires, so a change made in the same turn of the
    // event loop still counts.
    QTimer::singleShot(0, this, [this] { m_updater.checkForUpdates(m_settings.enableBetaUpdates()); });
}

void Application::checkForUpdatesRes(QString version)
{
    // An empty version means there is nothing to offer; without a window there is nobody to offer
    // it to.
    if (!version.isEmpty() && qmlApp())
        emit qmlApp()->showUpdateDialog(version);
}

void Application::onEnableBetaUpdatesChanged(bool enabled)
{
    if (enabled)
        checkForUpdates();
}

void Application::onConfirmUpdateDialogAccepted()
{
    qDebug() << "Application: Going to start update";
    // Only remembered here. finishQuit starts the update, after the tunnel has stopped and the
    // service has done its part.
    m_updateAccepted = true;
    if (m_mainWindow)
        m_mainWindow->requestToQuitApp();
}

void Application::onQuitRequest()
{
    // These first steps run on every request, even one that is skipped below: a client about to
    // quit must not reconnect after a wake-up, and the kill switch must not fire over the stop
    // that follows.
    m_restartPendingAfterSleep = false;
    if (m_fireWall)
        m_fireWall->setFiringAllowed(false);
    qDebug() << "Application: Quit requested";
    if (m_quitState != 0) {
        qDebug() << "Application: Quit procedure in progress, skipping..";
        return;
    }
    if (isSuspended()) {
        qDebug() << "Application: onQuitRequest. Application is still in sleep";
        return;
    }
    // Without a link no request to the service would be answered, so the quit neither waits for
    // the tunnel nor for the service.
    bool emergency = false;
    if (m_daemonProxy == nullptr || !m_daemonProxy->hasConnection()) {
        if (m_daemonProxy != nullptr)
            m_daemonProxy->emergencyQuit();
        emergency = true;
    }
    // Started before anything is asked for, so the limit covers the tunnel's stop as well as the
    // service's answers.
    QTimer::singleShot(kQuitGuardMs, this, &Application::onQuitGuardTimerEvent);
    // 0 means running, 1 a quit under way, and 2 that finishQuit has been entered. The value only
    // goes up.
    m_quitState = 1;
    if (!emergency) {
        // The program ends once the service has finished what the quit asks of it (the tunnel
        // stopped, the kill switch lifted, route and bindings given back), or when the guard
        // fires: a hung service cannot hold it.
        m_quitWaitsForService = true;
        // Made before the requests below go out, so that it can count them.
        m_quitRequests = new PendingRequests(m_daemonProxy, this);
        // Called whenever something the quit waits for may have ended. It acts only after doQuit
        // has begun the waiting and nothing is left open; before that, a moment without requests
        // says nothing, since the tunnel may still be closing.
        const auto check = [this] {
            if (!m_quitDrainStarted || m_quitState != 1 || serviceBusyWithQuit())
                return;
            qDebug() << "Application: The service finished the quit's requests";
            finishQuit();
        };
        connect(m_quitRequests, &PendingRequests::allFinished, this, check);
        if (m_fireWall)
            connect(m_fireWall, &Vaxo::FireWallController::shutwallState, this, check);
        connect(m_daemonProxy, &Utils::DaemonProxyBase::disconnect, this, [this, check] {
            // A lost link will bring no more answers, so the waiting is called off. If doQuit has
            // already run, the program ends now; otherwise doQuit will find nothing to wait for.
            m_quitWaitsForService = false;
            check();
        });
    }
    qDebug().noquote() << "Application: Current state" << Vaxo::VaxoProcess::stateText(m_lastNativeState);
    // An already stopped tunnel sends no further Stopped, so doQuit is called from here. In the
    // last branch it is called by onVaxoStateChanged when the stop arrives.
    if (m_lastNativeState == Vaxo::VaxoProcess::Stopped) {
        // Must come before doQuit, which would otherwise see no open request and end the program
        // without waiting for the kill switch.
        if (!emergency && m_fireWall && m_fireWall->isShutWallActivated())
            m_fireWall->forceDeactivate();
        doQuit();
    } else if (emergency) {
        doQuit();
    } else {
        qDebug() << "Application: Send signal to disconnect from VPN and close app";
        if (m_trayIcon)
            m_trayIcon->requestDisconnect();
    }
    if (m_mainWindow)
        m_mainWindow->hide();
    if (m_trayIcon)
        m_trayIcon->disableMenu();
}

// Second stage of the quit, entered once the tunnel is down or cannot be waited for. It may be
// called more than once; the check lets only the first call through.
void Application::doQuit()
{
    qDebug() << "Application: Do quit";
    if (m_quitState != 1 || m_quitDrainStarted)
        return;
    // Set before the controller is destroyed, so that the answer to whatever its destructor asks
    // of the service can already end the quit.
    m_quitDrainStarted = true;
    // Its destructor gives the adapters their own IPv6 bindings back.
    m_remoteTapController.reset();
    if (serviceBusyWithQuit()) {
        qDebug().noquote() << "Application: Waiting for the service to finish the quit's requests:"
                           << (m_quitRequests ? m_quitRequests->count() : 0);
        return;
    }
    finishQuit();
}

// True while the link is up and either a counted request or one of the kill switch controller's
// own is open. With the link gone it is false, as waiting would only end at the guard timer.
bool Application::serviceBusyWithQuit() const
{
    if (!m_quitWaitsForService || m_daemonProxy == nullptr || !m_daemonProxy->hasConnection())
        return false;
    return (m_quitRequests && m_quitRequests->count() > 0) || (m_fireWall && m_fireWall->hasOutstandingRequest());
}

void Application::finishQuit()
{
    if (m_quitState != 1)
        return;
    // Raised before the steps below, so that a late answer or a repeated stop cannot start the
    // update or the quit a second time.
    m_quitState = 2;
    if (m_updateAccepted)
        m_updater.startUpdate(m_settings.enableBetaUpdates());
    Utils::shutdownCrashReporter();
    quit();
    emit released();
}

// The hard limit: ends the program whatever is still open. It does not pass through finishQuit, so
// an accepted update is not started on this path.
void Application::onQuitGuardTimerEvent()
{
    qDebug() << "Application: Quit guard timer event <>";
    Utils::shutdownCrashReporter();
    emit released();
    quit();
}

void Application::startPowerEvents()
{
    m_powerEvents = new platform::PowerEvents(this);
    connect(m_powerEvents, &platform::PowerEvents::suspending, this, &Application::onPowerSuspend);
    connect(m_powerEvents, &platform::PowerEvents::resumed, this, &Application::onPowerResume);
    // A failed start is only logged: the client runs on, but a sleep then closes no tunnel and a
    // wake-up reconnects none.
    if (!m_powerEvents->start())
        qDebug() << "Application: The system's sleep and wake-up go unnoticed";
}

void Application::startSessionEnd()
{
    auto* sessionEnd = new platform::SessionEnd(this);
    connect(sessionEnd, &platform::SessionEnd::ending, this, &Application::onSessionEnding);
    if (!sessionEnd->start())
        qDebug() << "Application: The end of the desktop session goes unnoticed";
}

void Application::onSessionEnding(const QString& signalName)
{
    qDebug().noquote() << QStringLiteral("Application: The desktop session ends (%1)").arg(signalName);
    // The tunnel closes, the kill switch is lifted and the resolver given back, as on Quit;
    // nobody is left to answer a question.
    if (m_mainWindow)
        m_mainWindow->endSession();
    else
        onQuitRequest();
}

// Closes an active tunnel before the system sleeps and arranges its return. The sleep is allowed
// at once if there is no tunnel to close, otherwise by onVaxoStateChanged when the tunnel has
// ended.
void Application::onPowerSuspend()
{
    bool tunnelClosing = false;
    switch (m_lastNativeState) {
    case Vaxo::VaxoProcess::Started:
    case Vaxo::VaxoProcess::Connected:
    case Vaxo::VaxoProcess::Reconnecting:
        qDebug() << "Application: Send disconnect signal";
        // Asked for before the disconnect, so that the protection is kept through the stop that
        // the sleep causes.
        if (m_fireWall)
            m_fireWall->keepProtection();
        // Before the request: the tunnel may stop inside it.
        m_sleepWaitsForTunnel = true;
        tunnelClosing = true;
        if (m_trayIcon)
            m_trayIcon->requestDisconnect();
        m_restartPendingAfterSleep = true;
        m_resumed = false;
        m_reconnectionCounter = 0;
        // Starts the polling: with m_resumed false this first call only sets the timer, and the
        // ticks go on until onPowerResume sets the flag.
        restartAfterSleepTimerEvent();
        break;
    default:
        break;
    }
    // Uses the local flag, not m_sleepWaitsForTunnel: if the tunnel stopped inside the request,
    // the member is already false and the sleep already allowed, and it would be allowed twice.
    if (!tunnelClosing && m_powerEvents)
        m_powerEvents->allowSleep();
    if (m_mainWindow && m_mainWindow->isVisible()) {
        // Remembered so that the wake-up shows only a window the sleep has hidden; one that was
        // already out of sight stays so.
        m_windowHiddenForSleep = true;
        m_mainWindow->hide();
        qDebug().noquote() << "Application: Hide mainwindow"
                           << "Window status:" << QStringLiteral("Visible: ") + word(m_mainWindow->isVisible())
                           << QStringLiteral("Hidden: ") + word(m_mainWindow->isHidden())
                           << QStringLiteral("Minimized: ") + word(m_mainWindow->isMinimized());
    }
}

void Application::onPowerResume()
{
    // Does not reconnect by itself: the running restartAfterSleepTimerEvent timer finds the flag
    // on its next tick.
    m_resumed = true;
    // A tunnel that stops only after the wake-up has no sleep left to allow.
    m_sleepWaitsForTunnel = false;
    if (m_windowHiddenForSleep) {
        m_windowHiddenForSleep = false;
        if (m_mainWindow)
            m_mainWindow->showOnTop();
        processEvents();
        qDebug() << "Application: processEvents, done";
    }
    if (isSuspended()) {
        s_suspended = 0;
        qDebug() << "Application: On power suspend VAXO, client is suspended because of system suspension operation";
        qDebug() << "Application: On power resume, VAXO client is suspended because of system suspension operation "
                    "(complete)";
    } else {
        qDebug() << "Application: On power resume, already in normal state";
    }
}

// Sets its own timer again until the tunnel has stopped, the system is awake and the network
// answers, and then connects once. A new connection or a quit clears m_restartPendingAfterSleep,
// which ends the chain at the next tick.
void Application::restartAfterSleepTimerEvent()
{
    if (!m_restartPendingAfterSleep)
        return;
    if (m_lastNativeState == Vaxo::VaxoProcess::Stopped && m_resumed) {
        qDebug().noquote() << QStringLiteral("Application::restartAfterSleepTimerEvent: Reconnection: ")
                                      + QString::number(m_reconnectionCounter);
        ++m_reconnectionCounter;
        // The count goes up before the comparison, so a maximum of 5 allows four network tests.
        // Ticks spent waiting for the stop or the wake-up are not counted.
        if (m_reconnectionCounter >= m_maxReconnectionAttempts)
            return;
        const bool online = m_internetTest ? m_internetTest() : internetConnectionTest();
        qDebug().noquote() << "Application: Network is available:" << word(online);
        // The test turns the event loop: the user may have connected, or asked to quit, meanwhile.
        if (!m_restartPendingAfterSleep || m_quitState != 0) {
            qDebug() << "Application: The reconnection after the wake-up was overtaken";
            return;
        }
        if (online) {
            qDebug() << "Application: Send signal to connect";
            // Cleared before connecting, so that a later stop by the user is not followed by
            // another reconnection.
            m_restartPendingAfterSleep = false;
            if (QmlApp* qml = qmlApp())
                qml->connectNow();
            return;
        }
        qDebug() << "Application::restartAfterSleepTimerEvent: Waiting for network..";
    } else {
        qDebug() << "Application::restartAfterSleepTimerEvent: Waiting for wake up..";
    }
    QTimer::singleShot(m_reconnectionIntervalMs, this, &Application::restartAfterSleepTimerEvent);
}

// Tries up to four times, each with a new Host over the same three targets, and returns at the
// first success.
bool Application::internetConnectionTest()
{
    const Host::Targets targets { Vaxo::Deployment::webSiteAddress(), Vaxo::Deployment::probeServerAddress(),
                                  Vaxo::Deployment::leakTestDomain() };
    for (int attempt = 1; attempt <= kInternetTestAttempts; ++attempt) {
        Host host(targets);
        if (host.isOnline(2))
            return true;
        // The last failure is not logged, so the lines count up to 3 of 3.
        if (attempt < kInternetTestAttempts)
            qDebug().noquote() << QStringLiteral("Application: Internet connection test: Attempt %1/%2: The host is %3")
                                          .arg(attempt)
                                          .arg(kInternetTestAttempts - 1)
                                          .arg(QStringLiteral("offline"));
    }
    return false;
}

void Application::logSystemInfo()
{
    const auto info = [](const QString& line) { qInfo().noquote() << line; };
    info(QStringLiteral("Application: Version: ") + applicationVersion());
    info(QStringLiteral("Application: Branch: release/2.0.0"));
    info(QStringLiteral("Application: Revision: 9f05fa8c"));
    info(QStringLiteral("Application: Settings local storage: ") + m_settings.fileName());

    // May run before createObjects, which then takes over the object made here.
    if (!m_scriptApp)
        m_scriptApp = new ScriptApp(this);
    const QVariantMap platform = m_scriptApp->platform();
    // Linux has no release identifier of the Windows kind: the product version says it all.
    info(QStringLiteral("Application: Running on ") + platform.value(QStringLiteral("platform")).toString()
         + QLatin1Char(' ') + platform.value(QStringLiteral("version")).toString() + QStringLiteral(" (")
         + platform.value(QStringLiteral("architecture")).toString() + QLatin1Char(')'));
    info(QStringLiteral("Application: Compiled with ") + AddonListModel::componentVersions());
    info(QStringLiteral("Application: Current locale: ") + QLocale::system().name());
    const QString processor = processorName();
    if (!processor.isEmpty())
        info(QStringLiteral("Application: Processor used is ") + processor);
    info(QStringLiteral("Application: vaxo-daemon is running: ") + word(isDaemonRunning()));
}

QString Application::processorName()
{
    // simplified() trims the ends and joins runs of spaces, as processor names may be padded.
    return QString::fromStdString(platform::processorName()).simplified();
}

void Application::clean()
{
    qDebug() << "Application: Clean started";
    // Clean mode ends before the service link is started and the objects that need it are
    // built: it makes its own link and kill-switch controller, which go with the application.
    // The link connects on its own; until it does the request waits in it, and the wait for the
    // result is bounded by the controller.
    m_daemonProxy = new Utils::DaemonProxyIPC(this);
    m_remoteTapController = std::make_unique<Vaxo::Ipv6BindingControl>(m_daemonProxy);
    Vaxo::Ipv6BindingControl::setKeepOnExit(true);
    m_fireWall = new Vaxo::FireWallController(m_daemonProxy, &m_settings, m_daemonProxy);
    // Waits here for the outcome. A failure is only logged; the caller is not told.
    if (!m_fireWall->deactivateAndWait())
        qWarning().noquote() << "Application: The kill switch could not be lifted (no answer from vaxo-daemon, or "
                                "shutwall failed)";
    qDebug() << "Application: Clean finished";
}

// Asks the application's own link first and, if that is missing or not connected, whether anything
// listens on the service's socket. It therefore also gives an answer before the link is up, as in
// logSystemInfo, and with no Application at all.
bool isDaemonRunning()
{
    const Application* application = Application::instance();
    if (application != nullptr) {
        const auto* channel = application->findChild<Utils::DaemonProxyIPC*>();
        if (channel != nullptr && channel->hasConnection())
            return true;
    }
    return platform::pipeListening(platform::pipeSocketPath("vaxo"));
}

} // namespace Vaxon
