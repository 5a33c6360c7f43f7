// Drives the kill-switch controller, the route control and the IPv6 binding control from the
// command line, wired to a tunnel driver and a command channel as the application wires them.
// One command per input line; every log line and signal as one output line
// "<ms since start> <kind> <text>".
//
//   channel [interval ms]       create the command channel (DaemonProxyIPC)
//   send <command>              DaemonProxyBase::sendCommand
//   state <word>                the tunnel driver reports this connection state
//   server <ip>                 the tunnel driver reports the server address
//   gateway <ip> | device <name>   the tunnel's route gateway / opened device, as its manager reports them
//   firewall on|off             a FireWallController; the user's kill-switch setting on or off
//   fw <operation> [argument]   forceDeactivate | deactivateAndWait <ms> | keepProtection |
//                               cancelKeepProtection | forceStop | activateShutWall | updateShutWall |
//                               deactivateShutWall | setFiringAllowed 0|1 | repeatWindow <s> | query
//   route                       a Route on the channel
//   ipv6 new [state file]       an Ipv6BindingControl on the channel
//   ipv6 tool <path>            the binding tool it runs
//   ipv6 disable|enable|restore|read|delete|keepOnExit
//   connect ipv4|ipv6           the tunnel driver starts a connection (its IPv6 choice off or on)
//   sync <n>                    prints "sync <n>" once everything before it has run
//   quit
#include "vaxo/firewallcontroller.h"
#include "vaxo/ipv6bindingcontrol.h"
#include "vaxo/route.h"
#include "vaxo/settings.h"
#include "vaxo/vaxoprocess.h"

#include "utils/daemonproxyipc.h"
#include "utils/utils.h"

#include "driver/driver_io.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>

using namespace Vaxon::Utils;
using namespace Vaxon::Vaxo;

namespace {

using DriverIo::print;

bool stateOf(const QString& word, VaxoProcess::State& state)
{
    for (int i = 0; i < VaxoProcess::CountOfMembers; ++i) {
        if (VaxoProcess::stateWord(VaxoProcess::State(i)) == word) {
            state = VaxoProcess::State(i);
            return true;
        }
    }
    return false;
}

class Driver : public QObject {
public:
    Driver()
        : m_lines([this](const QString& line) { run(line); })
    {
        m_vaxo.setRemoteTapControllerSource([this] { return m_ipv6.get(); });
        // No tunnel program runs here; the configuration only needs a log file named.
        m_vaxo.setTunnelLogPathSource([] { return QStringLiteral("/tmp/senders-driver.vaxo.log"); });
    }

    ~Driver() override
    {
        // The binding control gives the bindings back when it goes, through a live channel.
        m_ipv6.reset();
    }

private:
    void run(const QString& line)
    {
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        VaxoProcess::State state;
        if (word == "channel")
            makeChannel(rest.toInt());
        else if (word == "send" && m_channel)
            m_channel->sendCommand(rest);
        else if (word == "state" && stateOf(rest, state))
            emit m_vaxo.nativeStateChanged(state);
        else if (word == "server")
            emit m_vaxo.serverIpChanged(rest);
        else if (word == "gateway")
            QMetaObject::invokeMethod(&m_vaxo, "onAssignRouteGateway", Q_ARG(QString, rest));
        else if (word == "device")
            QMetaObject::invokeMethod(&m_vaxo, "onDeviceOpened", Q_ARG(QString, rest));
        else if (word == "firewall" && m_channel)
            makeFirewall(rest == "on");
        else if (word == "fw" && m_firewall)
            firewall(rest.section(' ', 0, 0), rest.section(' ', 1));
        else if (word == "route" && m_channel)
            makeRoute();
        else if (word == "ipv6")
            ipv6(rest.section(' ', 0, 0), rest.section(' ', 1));
        else if (word == "connect")
            m_vaxo.start("192.0.2.10", QVariantList { 1194 }, "user", "password", rest == "ipv6", false, false,
                         QString(), {});
        else if (word == "sync")
            print("sync", rest);
        else if (word == "quit")
            QCoreApplication::quit();
        else
            print("error", "unknown or unusable command: " + line);
    }

    void makeChannel(int interval)
    {
        m_channel = new DaemonProxyIPC(this);
        if (interval > 0)
            m_channel->setCheckInterval(interval);
        connect(m_channel, &DaemonProxyBase::connected, this, [] { print("signal", "connected"); });
        connect(m_channel, &DaemonProxyBase::disconnect, this, [] { print("signal", "disconnect"); });
    }

    // As the application wires the kill-switch controller.
    void makeFirewall(bool on)
    {
        m_settings.setShutWall(on);
        m_firewall = new FireWallController(m_channel, &m_settings, m_channel);
        connect(&m_vaxo, &VaxoProcess::managerCreated, m_firewall, &FireWallController::onVaxoManagerCreated);
        connect(&m_vaxo, &VaxoProcess::nativeStateChanged, m_firewall, &FireWallController::onNativeVaxoStateChanged);
        connect(&m_vaxo, &VaxoProcess::serverIpChanged, m_firewall, &FireWallController::setIPv4ServerVaxo);
        connect(m_firewall, &FireWallController::shutWallActivatedChanged, &m_vaxo,
                &VaxoProcess::onShutWallActiveFlagChanged);
        connect(m_firewall, &FireWallController::shutWallActivatedChanged, this,
                [](bool on) { print("signal", "shutWallActivatedChanged " + boolToString(on)); });
        connect(m_firewall, &FireWallController::shutWallStopForced, this,
                [] { print("signal", "shutWallStopForced"); });
        connect(m_firewall, &FireWallController::shutwallState, this,
                [](const QString& text) { print("signal", "shutwallState " + text); });
    }

    void firewall(const QString& operation, const QString& argument)
    {
        if (operation == "forceDeactivate")
            m_firewall->forceDeactivate();
        else if (operation == "deactivateAndWait") {
            QElapsedTimer took;
            took.start();
            const bool ok = m_firewall->deactivateAndWait(argument.isEmpty() ? 10000 : argument.toInt());
            print("result", "deactivateAndWait " + boolToString(ok) + ' ' + QString::number(took.elapsed()));
        } else if (operation == "keepProtection")
            m_firewall->keepProtection();
        else if (operation == "cancelKeepProtection")
            m_firewall->cancelKeepProtection();
        else if (operation == "forceStop")
            m_firewall->forceStop();
        else if (operation == "activateShutWall")
            m_firewall->activateShutWall();
        else if (operation == "updateShutWall")
            m_firewall->updateShutWall();
        else if (operation == "deactivateShutWall")
            m_firewall->deactivateShutWall();
        else if (operation == "setFiringAllowed")
            m_firewall->setFiringAllowed(argument == "1");
        else if (operation == "repeatWindow")
            m_firewall->setRepeatWindow(argument.toInt());
        else if (operation == "query")
            print("fw", QStringLiteral("activated=%1 fired=%2 firedTimestamp=%3")
                                .arg(boolToString(m_firewall->isShutWallActivated()),
                                     boolToString(m_firewall->isFired()))
                                .arg(m_firewall->firedTimestamp()));
        else
            print("error", "unknown fw operation: " + operation);
    }

    // As the application wires the route control.
    void makeRoute()
    {
        auto* route = new Route(&m_vaxo, m_channel, m_channel);
        connect(&m_vaxo, &VaxoProcess::nativeStateChanged, route, &Route::onNativeVaxoStateChanged);
        connect(route, &Route::routeProcessFinished, this,
                [](bool ok) { print("signal", "routeProcessFinished " + boolToString(ok)); });
    }

    void ipv6(const QString& operation, const QString& argument)
    {
        if (operation == "new")
            m_ipv6 = std::make_unique<Ipv6BindingControl>(m_channel, argument);
        else if (operation == "keepOnExit")
            Ipv6BindingControl::setKeepOnExit(true);
        else if (!m_ipv6)
            print("error", "no binding control");
        else if (operation == "tool")
            m_ipv6->setNvspbindPath(argument);
        else if (operation == "disable")
            m_ipv6->disableIpv6();
        else if (operation == "enable")
            m_ipv6->enableIpv6();
        else if (operation == "restore")
            m_ipv6->restore();
        else if (operation == "delete")
            m_ipv6.reset();
        else if (operation == "read") {
            const Ipv6BindingControl::Bindings bindings = m_ipv6->readBindings();
            print("bindings", Ipv6BindingControl::bindingList(bindings));
        } else
            print("error", "unknown ipv6 operation: " + operation);
    }

    DriverIo::StdinLines m_lines;
    Settings m_settings { [] { return false; } };
    VaxoProcess m_vaxo { &m_settings };
    QPointer<DaemonProxyIPC> m_channel;
    QPointer<FireWallController> m_firewall;
    std::unique_ptr<Ipv6BindingControl> m_ipv6;
};

} // namespace

int main(int argc, char** argv)
{
    DriverIo::clock().start();
    qInstallMessageHandler(DriverIo::logHandler);
    QCoreApplication app(argc, argv);
    int code = 0;
    {
        Driver driver;
        print("ready", QString());
        code = app.exec();
    }
    print("exit", QString::number(code));
    return code;
}
