#include "vaxo/firewallcontroller.h"

#include "vaxo/settings.h"
#include "vaxo/tunnelconnection.h"
#include "vaxo/vpnmanagerbase.h"
#include "vaxo/windowsfirewall.h"

#include "utils/daemonproxybase.h"
#include "utils/remoteprocess.h"
#include "utils/utils.h"

#include <QDebug>
#include <QEventLoop>
#include <QHostAddress>
#include <QTimer>

namespace Vaxon {
namespace Vaxo {

namespace {

// Process-wide, as the kill switch is one per machine: the action of the last request that
// passed the repeat check, and whether forceStop was called before.
bool g_lastRequestWasActivation = false;
bool g_forceStopArmed = false;

const QString kAnyIPv4 = QStringLiteral("0.0.0.0");

QString flagText(bool value)
{
    return Utils::boolToString(value);
}

} // namespace

FireWallController::FireWallController(Utils::DaemonProxyBase* channel, const Settings* settings, QObject* parent)
    : QObject(parent)
    , m_channel(channel)
    , m_settings(settings)
    , m_windowsFirewall(std::make_unique<WindowsFirewall>())
{
    qRegisterMetaType<Vaxon::Vaxo::VaxoProcess::State>("Vaxon::Vaxo::VaxoProcess::State");
    if (!m_windowsFirewall->isInitialized())
        qCritical().noquote() << "FireWallController: Cannot initialize WindowsFirewall object!";
    m_firewallCheck = [firewall = m_windowsFirewall.get()] {
        FirewallReport report;
        report.managedBySystem = firewall->isManagedBySystem();
        report.activeProducts = firewall->enabledProducts();
        return report;
    };
    if (channel != nullptr) {
        connect(channel, &Utils::DaemonProxyBase::disconnect, this, &FireWallController::onChannelLost);
        connect(channel, &Utils::DaemonProxyBase::connected, this, &FireWallController::onChannelConnected);
    }
}

// The remote processes are children: they go with the object, and nothing is sent.
FireWallController::~FireWallController() = default;

QString FireWallController::requestText(bool activate, const QString& serverAddress)
{
    return QStringLiteral("firewall all %1 shutwall %2 %3 %4")
            .arg(activate ? QStringLiteral("enable") : QStringLiteral("disable"),
                 activate ? serverAddress : kAnyIPv4, kAnyIPv4, QStringLiteral("-1"));
}

QString FireWallController::commandTag(const QString& args)
{
    if (!args.contains(QLatin1String("shutwall")))
        return args;
    return args.split(QLatin1Char(' ')).mid(0, 4).join(QLatin1Char('-'));
}

QString FireWallController::serverAddressText() const
{
    return Tunnel::Connection::instance().connection().serverAddress.toString();
}

void FireWallController::onVaxoManagerCreated(VpnManagerBase* manager)
{
    if (manager != nullptr && manager != m_manager)
        m_manager = manager;
}

void FireWallController::onNativeVaxoStateChanged(VaxoProcess::State state)
{
    if (state == VaxoProcess::Prepare)
        m_enabled = m_settings != nullptr && m_settings->shutWall();
    qDebug().noquote() << "FireWallController: ShutWall is "
                              + Utils::boolToWord(m_enabled, Utils::EnabledDisabled);
    if (!m_enabled)
        return;
    switch (state) {
    case VaxoProcess::Started:
        checkWindowsFirewall();
        m_fired = false;
        m_firingAllowed = true;
        break;
    case VaxoProcess::Stopped:
        fire();
        if (!m_fired)
            deactivateShutWall();
        break;
    case VaxoProcess::Connected:
        setShutWall(true);
        m_fired = false;
        break;
    case VaxoProcess::Reconnecting: {
        // Logged only: an activation replaces the whole filter set in one step, so nothing has
        // to be reset when the addresses change across a reconnection.
        const Tunnel::Connection& connection = Tunnel::Connection::instance();
        qDebug().noquote() << QStringLiteral("FireWallController: Reconnect, save current settings, VAXO IPv4: %1, "
                                             "assigned IPv4: %2, assigned IPv6: %3")
                                      .arg(serverAddressText(),
                                           connection.hasLocalIPv4() ? connection.localIPv4() : QString(),
                                           connection.hasLocalIPv6() ? connection.localIPv6() : QString());
        break;
    }
    case VaxoProcess::Disconnecting:
        m_fired = false;
        m_firingAllowed = false;
        break;
    case VaxoProcess::Error:
        fire();
        break;
    default:
        break;
    }
}

void FireWallController::setIPv4ServerVaxo(QString ip)
{
    Tunnel::CONNECTED& record = Tunnel::Connection::instance().connection();
    qDebug().noquote() << "FireWallController: setIPv4ServerVaxo, current IP address: " + record.serverAddress.toString()
                              + ", new IP: " + ip;
    // Only a plain dotted address is taken: anything else (a name, a short or IPv6 form) would
    // either not parse or permit some other address than the one the tunnel uses. The old
    // address must not survive either, or the next activation would permit the old server.
    if (Utils::isValidIPv4(ip)) {
        record.serverAddress = QHostAddress(ip);
        followServer(ip);
    } else {
        qWarning().noquote() << "FireWallController: Not a dotted IPv4 server address, forgotten:" << ip;
        record.serverAddress = QHostAddress(QHostAddress::AnyIPv4);
    }
}

// A new attempt chooses its server afresh, while filters kept from the last tunnel (a planned
// reconnection, or a fired kill switch) let only that tunnel's server through: the attempt to
// another one would never get out. The filters are moved to the new server before its tunnel
// starts (this request reaches the service ahead of the tunnel's); the tool replaces its whole
// set in one transaction, so nothing else passes meanwhile. Filters that a deactivation on its
// way removes anyway, or that the setting does not ask for, are left as they are.
void FireWallController::followServer(const QString& server)
{
    const Request& deactivation = m_requests[0];
    if (!m_enabled || !m_activated || deactivation.process || deactivation.waiting
        || m_permittedServer.isEmpty() || server == m_permittedServer)
        return;
    qDebug().noquote() << "FireWallController: Filters let " + m_permittedServer + " through, moved to " + server;
    setShutWall(true);
}

void FireWallController::forceStop()
{
    m_force = true;
    if (!g_forceStopArmed) {
        g_forceStopArmed = true;
        return;
    }
    const bool wasActivated = m_activated;
    qDebug().noquote() << "FireWallController: Force stop";
    if (m_keepProtection)
        m_keepProtection = false;
    else
        setShutWall(false);
    if (wasActivated)
        emit shutWallStopForced();
}

void FireWallController::activateShutWall()
{
    setShutWall(true);
}

void FireWallController::updateShutWall()
{
    m_force = true;
    setShutWall(true);
}

void FireWallController::deactivateShutWall()
{
    if (m_keepProtection)
        m_keepProtection = false;
    else
        setShutWall(false);
}

void FireWallController::setShutWallActivated(bool activated, QString state)
{
    qDebug().noquote() << QStringLiteral("FireWallController: Set ShutWall activated, current: %1, new state: %2, "
                                         "state string: %3")
                                  .arg(flagText(m_activated), flagText(activated), state);
    m_activated = activated;
    emit shutWallActivatedChanged(m_activated);
    if (!state.isEmpty())
        emit shutwallState(state);
    qDebug().noquote() << QStringLiteral("FireWallController: New state is active: %1, state string: %2")
                                  .arg(flagText(m_activated), state);
}

void FireWallController::forceDeactivate()
{
    m_force = true;
    if (m_keepProtection)
        m_keepProtection = false;
    else
        setShutWall(false);
    if (m_enabled && m_fired)
        emit shutwallState(QStringLiteral("close_popup"));
}

bool FireWallController::deactivateAndWait(int timeoutMs)
{
    QEventLoop loop;
    bool ok = false;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto result = connect(this, &FireWallController::deactivationFinished, &loop, [&](bool success) {
        ok = success;
        loop.quit();
    });
    timer.start(timeoutMs);
    forceDeactivate();
    // Nothing went to the service (the request was swallowed or dropped): nothing to wait for.
    if (m_requests[0].process || m_requests[0].waiting)
        loop.exec();
    QObject::disconnect(result);
    return ok;
}

bool FireWallController::hasOutstandingRequest() const
{
    for (const Request& request : m_requests)
        if (request.process || request.waiting)
            return true;
    return false;
}

void FireWallController::keepProtection()
{
    if (!m_activated)
        return;
    m_keepProtection = true;
    qDebug().noquote() << "FireWallController: Keep protection for reconnection";
}

void FireWallController::cancelKeepProtection()
{
    m_keepProtection = false;
}

void FireWallController::setFiringAllowed(bool allowed)
{
    m_firingAllowed = allowed;
    m_fired = false;
}

void FireWallController::setShutWall(bool activate)
{
    qDebug().noquote() << "FireWallController: Request to change ShutWall state, activate:" << flagText(activate);
    if (!activate && !g_lastRequestWasActivation) {
        const QDateTime now = QDateTime::currentDateTime();
        if (m_lastDeactivationTime.isValid() && m_lastDeactivationTime.secsTo(now) < m_repeatWindowSeconds) {
            qDebug().noquote() << "FireWallController: Operation in progress, skipping";
            return;
        }
        m_lastDeactivationTime = now;
    }
    g_lastRequestWasActivation = activate;

    if (!m_force) {
        if (!m_enabled) {
            qDebug().noquote() << "FireWallController: ShutWall disabled in settings, skipping";
            return;
        }
        if (!activate && !m_activated) {
            qDebug().noquote() << "FireWallController: ShutWall, already deactivated, skipping";
            return;
        }
    }

    QString server;
    if (activate) {
        // The tool permits the server it is given and blocks everything else outside the
        // tunnel: without the real server address it would cut the tunnel itself off.
        server = serverAddressText();
        if (!Utils::isValidIPv4(server) || server == kAnyIPv4) {
            qCritical().noquote() << "FireWallController: No server address to permit, ShutWall not activated:"
                                  << (server.isEmpty() ? QStringLiteral("(none)") : server);
            emit shutwallState(QStringLiteral("ks_activate_fail"));
            return;
        }
    }

    qDebug().noquote() << QStringLiteral("FireWallController: %1 ShutWall, force flag: %2")
                                  .arg(activate ? QStringLiteral("Activating") : QStringLiteral("Deactivating"))
                                  .arg(m_force ? 1 : 0);
    startRemoteProcess(QStringLiteral("firewall"), requestText(activate, server), activate);
    m_force = false;
}

void FireWallController::startRemoteProcess(const QString& name, const QString& args, bool activate)
{
    Request& request = m_requests[activate ? 1 : 0];
    request.name = name;
    if (request.process) {
        qDebug().noquote() << QStringLiteral("FireWallController: Request waits for the previous one, args '%1'")
                                      .arg(args);
        request.waiting = true;
        request.waitingArgs = args;
        return;
    }
    sendRequest(args, activate);
}

void FireWallController::sendRequest(const QString& args, bool activate)
{
    if (!m_channel) {
        qWarning().noquote() << "FireWallController: No service link, request not sent:" << args;
        return;
    }
    const QString tag = commandTag(args);
    qDebug().noquote() << QStringLiteral("FireWallController: Start remote process, args '%1', tag: '%2'").arg(args, tag);
    auto* process = new Utils::RemoteProcess(tag, this);
    Request& request = m_requests[activate ? 1 : 0];
    request.process = process;
    request.args = args;

    connect(process, &Utils::RemoteProcess::executeCommand, m_channel.data(), &Utils::DaemonProxyBase::sendCommand);
    connect(m_channel.data(), &Utils::DaemonProxyBase::processOutput, process, &Utils::RemoteProcess::onProcessOutput);
    connect(process, &Utils::RemoteProcess::errorOccurred, this, [](QProcess::ProcessError error) {
        qWarning().noquote() << "FireWallController: firewall error:" << error;
    });
    // The service answers a started program with STARTED 0; anything else means it will not
    // report an end, so the request is over.
    connect(process, &Utils::RemoteProcess::error, this, [this, activate, args](int code) {
        qWarning().noquote() << "FireWallController: firewall error:" << code;
        qDebug().noquote() << "FireWallController: Deleting the process: " + m_requests[activate ? 1 : 0].name + " "
                                  + args;
        onRequestEnded(activate);
        sendWaiting(activate);
    });
    connect(process, &Utils::RemoteProcess::finished, this, [this, activate, args](int exitStatus) {
        qDebug().noquote() << QStringLiteral("FireWallController: Finished remote, args: '%1', exitStatus: %2")
                                      .arg(args)
                                      .arg(exitStatus);
        if (exitStatus != 0)
            qWarning().noquote() << "FireWallController: The process finished. Exit status:" << exitStatus
                                 << m_requests[activate ? 1 : 0].name << args;
        onRequestEnded(activate);
        if (activate && exitStatus == 0)
            m_permittedServer = args.section(QLatin1Char(' '), 4, 4);
        // The waiting request goes first, so that one made while the result is reported waits
        // behind it rather than overtaking it.
        sendWaiting(activate);
        onFirewallResult(activate, exitStatus == 0);
    });
    // A request given while the link is down is kept by the channel and sent when it is back.
    request.delivered = m_channel->hasConnection();
    process->start(args);
}

void FireWallController::onRequestEnded(bool activate)
{
    Request& request = m_requests[activate ? 1 : 0];
    if (!request.process)
        return;
    Utils::RemoteProcess* process = request.process;
    // Deleted later: this runs inside the process's own signal.
    QObject::disconnect(process, nullptr, nullptr, nullptr);
    if (m_channel)
        QObject::disconnect(m_channel.data(), nullptr, process, nullptr);
    process->deleteLater();
    request.process = nullptr;
}

void FireWallController::sendWaiting(bool activate)
{
    Request& request = m_requests[activate ? 1 : 0];
    if (!request.waiting || request.process)
        return;
    request.waiting = false;
    sendRequest(request.waitingArgs, activate);
}

void FireWallController::onChannelConnected()
{
    // The channel has just sent what it kept.
    for (Request& request : m_requests)
        if (request.process)
            request.delivered = true;
}

void FireWallController::onChannelLost()
{
    // A reply that was due may never come now (the service may have restarted): the waiting
    // request must not wait for it for ever. The channel keeps what is sent until it is back.
    for (bool activate : { false, true }) {
        Request& request = m_requests[activate ? 1 : 0];
        if (!request.process || !request.delivered)
            continue;
        qDebug().noquote() << "FireWallController: Service link lost, no reply expected for '" + request.args + "'";
        onRequestEnded(activate);
        sendWaiting(activate);
    }
}

void FireWallController::onFirewallResult(bool activate, bool ok)
{
    qDebug().noquote() << QStringLiteral("FireWallController: Remote process, activate: %1, status: %2")
                                  .arg(flagText(activate), flagText(ok));
    QString state;
    if (activate)
        state = ok ? QStringLiteral("ks_activate_ok") : QStringLiteral("ks_activate_fail");
    else
        state = ok ? QStringLiteral("ks_deactivate_ok") : QStringLiteral("ks_deactivate_fail");
    // A removal that failed may have left filters behind: they count as installed, so that
    // the next deactivation is sent rather than skipped as "already deactivated".
    const bool activated = activate ? ok : !ok;
    setShutWallActivated(activated, state);
    if (!activate)
        emit deactivationFinished(ok);
}

void FireWallController::fire()
{
    if (!m_enabled || !m_firingAllowed || m_fired)
        return;
    m_fired = true;
    m_firedTimestamp = QDateTime::currentSecsSinceEpoch();
    emit shutwallState(QStringLiteral("shutwallactive"));
    qWarning().noquote() << "FireWallController: Shutwall was fired, internet connection will be blocked until "
                            "shutwall is deactivated or until connection to the VPN tunnel is established.";
}

void FireWallController::checkWindowsFirewall()
{
    if (!m_firewallCheck)
        return;
    const FirewallReport report = m_firewallCheck();
    qDebug().noquote() << "FireWallController: Windows firewall enabled and managed by system:"
                       << flagText(report.managedBySystem);
    if (!report.managedBySystem && !report.activeProducts.isEmpty())
        qDebug().noquote() << "FireWallController: Windows firewall managed by: (" + report.activeProducts.join(", ")
                                  + ")";
}

} // namespace Vaxo
} // namespace Vaxon
