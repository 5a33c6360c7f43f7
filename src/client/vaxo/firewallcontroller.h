#pragma once

#include "vaxo/vaxoprocess.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Vaxon {

namespace Utils {
class DaemonProxyBase;
class RemoteProcess;
} // namespace Utils

namespace Vaxo {

class Settings;
class VpnManagerBase;
class WindowsFirewall;

// Decides when the kill switch goes on and off and tells the rest of the GUI what happened. It
// never touches the firewall: it asks the service to run the kill-switch tool and follows the
// tool's exit code. GUI thread only.
class FireWallController : public QObject
{
    Q_OBJECT

public:
    // What the firewall detection found, for the log line written when a connection starts.
    struct FirewallReport {
        bool managedBySystem = false;
        QStringList activeProducts;
    };
    using FirewallCheck = std::function<FirewallReport()>;

    static constexpr int kRepeatWindowSeconds = 5;
    static constexpr int kDeactivateWaitMs = 10000;

    // `settings` is the user's settings object (its kill-switch choice is read on every
    // "prepare"); not owned, may be null (the kill switch then counts as off).
    FireWallController(Utils::DaemonProxyBase* channel, const Settings* settings, QObject* parent = nullptr);
    ~FireWallController() override;

    void forceDeactivate();
    // Lifts the kill switch and waits, in a local event loop, for the tool's result or at most
    // `timeoutMs`. True when the filters were removed.
    bool deactivateAndWait(int timeoutMs = kDeactivateWaitMs);
    void keepProtection();
    void cancelKeepProtection();
    void setFiringAllowed(bool allowed);

    bool isShutWallActivated() const { return m_activated; }
    bool isFired() const { return m_enabled && m_fired; }
    qint64 firedTimestamp() const { return m_firedTimestamp; }
    // A request is with the service or waiting for one (so a quit can wait for the last result).
    bool hasOutstandingRequest() const;

    // The firewall detection consulted on "started": the controller's own WindowsFirewall
    // unless another check is set; an empty check logs nothing.
    void setFirewallCheck(FirewallCheck check) { m_firewallCheck = std::move(check); }
    // The repeat check's window; the default is the one to use, others are for tests.
    void setRepeatWindow(int seconds) { m_repeatWindowSeconds = seconds; }

    static QString requestText(bool activate, const QString& serverAddress);
    static QString commandTag(const QString& args);

public slots:
    void onVaxoManagerCreated(Vaxon::Vaxo::VpnManagerBase* manager);
    void onNativeVaxoStateChanged(Vaxon::Vaxo::VaxoProcess::State state);
    void setIPv4ServerVaxo(QString ip);
    void forceStop();
    void activateShutWall();
    void updateShutWall();
    void deactivateShutWall();
    void setShutWallActivated(bool activated, QString state);

signals:
    void shutWallActivatedChanged(bool activated);
    void shutWallStopForced();
    void shutwallState(QString state);
    // A deactivation request got its result (for deactivateAndWait).
    void deactivationFinished(bool ok);

private:
    // One request per action (activation, deactivation) is with the service at a time: replies
    // are matched by name alone, so a second one of the same name would take the first one's
    // reply. A request that comes meanwhile waits; a later one replaces it.
    struct Request {
        QPointer<Utils::RemoteProcess> process;
        QString name;
        QString args;
        // Written to the service, not only kept by the channel for later.
        bool delivered = false;
        bool waiting = false;
        QString waitingArgs;
    };

    void setShutWall(bool activate);
    void startRemoteProcess(const QString& name, const QString& args, bool activate);
    void sendRequest(const QString& args, bool activate);
    void onRequestEnded(bool activate);
    void sendWaiting(bool activate);
    void onFirewallResult(bool activate, bool ok);
    void onChannelConnected();
    void onChannelLost();
    void fire();
    void checkWindowsFirewall();
    void followServer(const QString& server);
    QString serverAddressText() const;

    bool m_enabled = false;
    bool m_activated = false;
    bool m_force = false;
    bool m_fired = false;
    bool m_firingAllowed = true;
    bool m_keepProtection = false;
    // The server the installed filters let through: that of the last activation that succeeded.
    QString m_permittedServer;
    qint64 m_firedTimestamp = 0;
    QDateTime m_lastDeactivationTime;
    QPointer<Utils::DaemonProxyBase> m_channel;
    const Settings* m_settings = nullptr;
    VpnManagerBase* m_manager = nullptr;
    std::unique_ptr<WindowsFirewall> m_windowsFirewall;
    FirewallCheck m_firewallCheck;
    int m_repeatWindowSeconds = kRepeatWindowSeconds;
    Request m_requests[2]; // [0] deactivation, [1] activation
};

} // namespace Vaxo
} // namespace Vaxon
