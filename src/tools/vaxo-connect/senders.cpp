/*
 * Creates the optional helpers the options ask for and ties them to the tunnel driver's signals.
 * The IPv6 binding control is made when the channel exists, the route control and the kill switch
 * when the channel is ready. At the end whenSettled holds a callback back until the kill switch
 * has no outstanding request or the timeout passes.
 */
#include "senders.h"

#include "vaxo/firewallcontroller.h"
#include "vaxo/ipv6bindingcontrol.h"
#include "vaxo/route.h"
#include "vaxo/settings.h"
#include "vaxo/vaxoprocess.h"

#include "utils/daemonproxybase.h"
#include "utils/utils.h"

#include <QCommandLineParser>
#include <QTimer>

using Vaxon::Utils::DaemonProxyBase;
using Vaxon::Vaxo::FireWallController;
using Vaxon::Vaxo::Ipv6BindingControl;
using Vaxon::Vaxo::Route;
using Vaxon::Vaxo::VaxoProcess;

void SenderOptions::addTo(QCommandLineParser& parser)
{
    parser.addOptions({ { "kill-switch", "Run the kill-switch controller with the kill switch on." },
                        { "route-control", "Run the default route control." },
                        { "ipv6-binding", "Run the IPv6 binding control." },
                        { "ipv6", "IPv6 on for the connection (with --ipv6-binding: bound, else unbound)." } });
}

SenderOptions SenderOptions::from(const QCommandLineParser& parser)
{
    SenderOptions options;
    options.killSwitch = parser.isSet("kill-switch");
    options.routeControl = parser.isSet("route-control");
    options.ipv6Binding = parser.isSet("ipv6-binding");
    options.ipv6 = parser.isSet("ipv6");
    return options;
}

Senders::Senders(const SenderOptions& options, VaxoProcess* vaxo, Vaxon::Vaxo::Settings* settings, Print print)
    : m_options(options)
    , m_vaxo(vaxo)
    , m_settings(settings)
    , m_print(std::move(print))
{
    // Written for false as well, so the setting follows this run's option and not what it held
    // before.
    m_settings->setShutWall(options.killSwitch);
}

Senders::~Senders()
{
    m_ipv6.reset();
}

void Senders::onChannelCreated(DaemonProxyBase* channel)
{
    if (!m_options.ipv6Binding)
        return;
    m_ipv6 = std::make_unique<Ipv6BindingControl>(channel);
    // The driver gets a function instead of a pointer, so each call reads the current m_ipv6,
    // which is null after a reset.
    m_vaxo->setRemoteTapControllerSource([this] { return m_ipv6.get(); });
}

void Senders::onChannelReady(DaemonProxyBase* channel)
{
    if (m_options.routeControl) {
        m_route = new Route(m_vaxo, channel, this);
        connect(m_route, &Route::routeProcessFinished, this,
                [this](bool ok) { m_print("route-finished", Vaxon::Utils::boolToString(ok)); });
    }
    if (m_options.killSwitch) {
        m_firewall = new FireWallController(channel, m_settings, this);
        // A kill switch left from an earlier run goes first.
        m_firewall->forceDeactivate();
        // Connected after forceDeactivate, so a state emitted within that call is not printed.
        connect(m_vaxo, &VaxoProcess::managerCreated, m_firewall, &FireWallController::onVaxoManagerCreated);
        connect(m_vaxo, &VaxoProcess::nativeStateChanged, m_firewall, &FireWallController::onNativeVaxoStateChanged);
        connect(m_vaxo, &VaxoProcess::serverIpChanged, m_firewall, &FireWallController::setIPv4ServerVaxo);
        connect(m_firewall, &FireWallController::shutWallActivatedChanged, m_vaxo,
                &VaxoProcess::onShutWallActiveFlagChanged);
        connect(m_firewall, &FireWallController::shutwallState, this, [this](const QString& state) {
            m_print("killswitch", state);
            checkSettled();
        });
    }
    // Qt runs directly connected slots in connection order: on a state change the kill switch
    // reacts first, then the route control, and onState last.
    if (m_route)
        connect(m_vaxo, &VaxoProcess::nativeStateChanged, m_route, &Route::onNativeVaxoStateChanged);
    connect(m_vaxo, &VaxoProcess::nativeStateChanged, this, [this](VaxoProcess::State state) { onState(state); });
}

void Senders::onState(int state)
{
    if (state == VaxoProcess::Stopped && m_ipv6)
        m_ipv6->restore();
}

void Senders::whenSettled(std::function<void()> done, int timeoutMs)
{
    m_settled = std::move(done);
    QTimer::singleShot(timeoutMs, this, [this] {
        // An empty callback means checkSettled has already run it, so the late timer does nothing.
        if (!m_settled)
            return;
        m_print("error", "the kill switch's last request was not answered");
        auto done = std::move(m_settled);
        m_settled = nullptr;
        done();
    });
    // The controller's own reaction to the state that ended the run comes first.
    QTimer::singleShot(0, this, [this] { checkSettled(); });
}

void Senders::checkSettled()
{
    // Without the kill switch m_firewall is null, so the callback runs at the first check, on the
    // next turn of the event loop. State signals that come before whenSettled stop here too.
    if (!m_settled || (m_firewall && m_firewall->hasOutstandingRequest()))
        return;
    // The member is emptied before the call, so the callback runs once and may itself call
    // whenSettled without its new callback being wiped.
    auto done = std::move(m_settled);
    m_settled = nullptr;
    done();
}
