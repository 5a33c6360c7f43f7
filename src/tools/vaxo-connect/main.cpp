// vaxo-connect: connects through the service with the tunnel driver, prints every state, and
// disconnects. Output lines: "<ms since start> <kind> <text>" on standard output; the program's
// own log goes to standard error.
//
//   vaxo-connect --server IP --port N [--port N ...] --user NAME --password-file FILE
//                [--tcp] [--maintenance] [--tunnel-log FILE]
//                [--hold-ms N] [--disconnect-on WORD] [--timeout-ms N] [--commands]
//                [--kill-switch] [--route-control] [--ipv6-binding] [--ipv6]
//                [--dns-guard [--dns-guard-tick-ms N] [--dns-guard-resend-ms N]]
//
// Without --hold-ms it stays connected until a line (or end of input) on standard input, SIGINT
// or SIGTERM. --disconnect-on presses disconnect as soon as the driver reports that state word.
// --kill-switch, --route-control and --ipv6-binding run the kill-switch controller, the default
// route control and the IPv6 binding control as the application wires them; their reports are
// printed as "killswitch <state text>" and "route-finished <true|false>". --dns-guard runs the
// DNS-leak guard around the connection as the application does; it prints "dns-guard <true|false>"
// for each result the guard reports and "dns-restore <exit code>" for the restore after a
// disconnect, which the program waits for (at most 10 s) before it exits.
//
// With --commands it connects only when told, and standard input carries one command a line, so
// that a test can interleave the connection with other requests on the same service link (the
// service serves one client at a time):
//   connect            starts connecting ("ready" is printed once the service link is up)
//   disconnect         presses disconnect
//   firewall <words>   sends the request as the kill-switch controller does; its end is printed
//                      as "firewall <reply name> <exit code>"
//   quit               disconnects if needed and exits once stopped (so does end of input)
// A "stopped" state does not end the program in this mode.
//
// With --wireguard it connects through WireGuard: it first makes a key pair and registers it with
// the web API (the deployment's address from the client settings), as the application does when
// the user logs in, and connects once the key is registered; --wireguard-key names the server's
// public key. --echo-timeout-ms and --network-timeout-ms shorten the reconnect watch's waits.
//
// Traffic statistics: "speed <down> <up>" every two seconds while connected, and at the end
// "traffic <received> <sent>" (the last hour) and "speed-history <received> <sent>" (the last ten
// minutes); the statistics files are written to the application-data folder when it exits.
//
// Exit code: 0 when it connected and ended in "stopped", 1 when it did not connect, 2 on bad use
// or when the service cannot be reached.
#include "dns_guard.h"
#include "senders.h"
#include "statistics_report.h"
#include "wireguard_keys.h"

#include "vaxo/settings.h"
#include "vaxo/statistic.h"
#include "vaxo/tunnelconnection.h"
#include "vaxo/tunnelparser.h"
#include "vaxo/vaxoprocess.h"

#include "utils/daemonproxyipc.h"
#include "utils/remoteprocess.h"
#include "utils/utils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

using Vaxon::Utils::DaemonProxyIPC;
using Vaxon::Utils::RemoteProcess;
using Vaxon::Vaxo::Settings;
using Vaxon::Vaxo::Statistic;
using Vaxon::Vaxo::VaxoProcess;

namespace {

QElapsedTimer g_clock;
int g_signalPipe[2] = { -1, -1 };

void print(const QString& kind, const QString& text)
{
    const QByteArray line = QByteArray::number(g_clock.elapsed()) + ' ' + kind.toUtf8() + ' ' + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fflush(stdout);
}

void logToStandardError(QtMsgType, const QMessageLogContext&, const QString& message)
{
    DnsGuard::watchLog(message);
    const QByteArray line = QByteArray::number(g_clock.elapsed()) + ' ' + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}

void onSignal(int)
{
    const char byte = 1;
    (void)!::write(g_signalPipe[1], &byte, 1);
}

struct Options {
    QString server;
    QVariantList ports;
    QString user;
    QString password;
    QString tunnelLog;
    bool tcp = false;
    bool maintenance = false;
    int holdMs = -1;
    QString disconnectOn;
    int timeoutMs = 60000;
    bool commands = false;
    SenderOptions senders;
    DnsGuardOptions dnsGuard;
    WireGuardOptions wireguard;
};

bool parse(const QCoreApplication& app, Options& options)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOptions({ { "server", "Server IPv4 address.", "ip" },
                        { "port", "Server port (repeatable).", "port" },
                        { "user", "Account user name.", "name" },
                        { "password-file", "File whose first line is the account password.", "file" },
                        { "tcp", "Connect over TCP." },
                        { "maintenance", "Maintenance mode (no IPv6 from the server)." },
                        { "tunnel-log", "OpenVPN's log file.", "file" },
                        { "hold-ms", "Disconnect this long after connecting.", "ms" },
                        { "disconnect-on", "Disconnect when this state word is reported.", "word" },
                        { "timeout-ms", "Give up when not connected this long after the request.", "ms" },
                        { "commands", "Connect, disconnect and send kill-switch requests as told on standard input." } });
    SenderOptions::addTo(parser);
    DnsGuardOptions::addTo(parser);
    WireGuardOptions::addTo(parser);
    parser.process(app);
    options.senders = SenderOptions::from(parser);
    options.dnsGuard = DnsGuardOptions::from(parser);
    options.server = parser.value("server");
    for (const QString& port : parser.values("port"))
        options.ports << port.toInt();
    options.user = parser.value("user");
    options.tcp = parser.isSet("tcp");
    options.maintenance = parser.isSet("maintenance");
    options.tunnelLog = parser.isSet("tunnel-log") ? parser.value("tunnel-log")
                                                   : QDir(Vaxon::Utils::appDataLocation()).filePath("vaxo-connect.vaxo.log");
    if (parser.isSet("hold-ms"))
        options.holdMs = parser.value("hold-ms").toInt();
    options.disconnectOn = parser.value("disconnect-on");
    options.commands = parser.isSet("commands");
    if (parser.isSet("timeout-ms"))
        options.timeoutMs = parser.value("timeout-ms").toInt();

    // The password never travels on the command line, where every user could read it.
    QFile passwordFile(parser.value("password-file"));
    if (options.server.isEmpty() || options.ports.isEmpty() || options.user.isEmpty()
        || !passwordFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vaxo-connect: --server, --port, --user and a readable --password-file are needed\n");
        return false;
    }
    if (!WireGuardOptions::from(parser, options.wireguard))
        return false;
    options.password = QString::fromUtf8(passwordFile.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return true;
}

class Session : public QObject {
public:
    Session(const Options& options, Settings* settings, Statistic* statistic)
        : m_options(options)
        , m_vaxo(settings)
        , m_signals(g_signalPipe[0], QSocketNotifier::Read)
        , m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        m_vaxo.setTunnelLogPathSource([this] { return m_options.tunnelLog; });
        m_vaxo.setTcp(options.tcp);
        m_vaxo.setPingTiming(options.wireguard.pingTiming);
        m_statistics = std::make_unique<StatisticsReport>(statistic, &m_vaxo, &print);
        if (options.wireguard.enabled)
            m_wireguard = std::make_unique<WireGuardKeys>(&m_vaxo, settings, options.user, options.password, &print);
        connect(&m_vaxo, &VaxoProcess::stateChanged, this, &Session::onState);
        connect(&m_vaxo, &VaxoProcess::monitorLogChanged, this, [](const QString& code) { print("monitor", code); });
        connect(&m_vaxo, &VaxoProcess::internalIpChanged, this, &Session::onInternalIp);
        // WireGuard's pushed settings come after its "connected" (OpenVPN's before it): both
        // the address and the resolvers are told once they are known.
        const auto& parser = Vaxon::Vaxo::Tunnel::Parser::instance();
        connect(&parser, &Vaxon::Vaxo::Tunnel::Parser::localIpPushed, this, [this](const QString& ipv4, const QString&) {
            if (!ipv4.isEmpty())
                onInternalIp(ipv4);
        });
        connect(&parser, &Vaxon::Vaxo::Tunnel::Parser::pushReplyParsed, this, [this](bool ok) {
            m_pushParsed = m_pushParsed || ok;
            showDns();
        });
        connect(&m_vaxo, &VaxoProcess::deviceOpened, this, [](const QString& id) { print("device", id); });
        connect(&m_vaxo, &VaxoProcess::serverIpChanged, this, [](const QString& ip) { print("server-ip", ip); });
        connect(&m_signals, &QSocketNotifier::activated, this, [this] {
            char byte;
            (void)!::read(g_signalPipe[0], &byte, 1);
            if (m_options.commands)
                quit();
            else
                disconnectNow("signal");
        });
        m_input.setEnabled(options.holdMs < 0);
        connect(&m_input, &QSocketNotifier::activated, this, [this] {
            char chunk[256];
            const ssize_t size = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (m_options.commands && size > 0) {
                onInput(QByteArray(chunk, int(size)));
                return;
            }
            m_input.setEnabled(false);
            if (m_options.commands)
                quit();
            else
                disconnectNow("input");
        });
        if (options.dnsGuard.enabled)
            m_dnsGuard = std::make_unique<DnsGuard>(options.dnsGuard, &m_vaxo, &print);
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, [this] { disconnectNow("timeout"); });

        m_channel = new DaemonProxyIPC(this);
        connect(m_channel, &DaemonProxyIPC::initialConnectionStatusChanged, this, &Session::onChannelReady);
        if (options.senders.any()) {
            m_senders = std::make_unique<Senders>(options.senders, &m_vaxo, settings, print);
            m_senders->onChannelCreated(m_channel);
        }
    }

    int exitCode() const { return m_connected && m_vaxo.nativeState() == VaxoProcess::Stopped ? 0 : 1; }

private:
    void onChannelReady()
    {
        if (!m_channel->hasConnection()) {
            print("error", "the service cannot be reached");
            QCoreApplication::exit(2);
            return;
        }
        if (m_senders)
            m_senders->onChannelReady(m_channel);
        if (m_dnsGuard)
            m_dnsGuard->onChannelReady(m_channel);
        m_vaxo.setDaemonProxy(m_channel);
        // After the driver's own clean-up request for a WireGuard tunnel of an earlier run.
        QTimer::singleShot(600, this, [this] {
            if (m_options.commands)
                print("ready", "service");
            else
                connectNow();
        });
    }

    void connectNow()
    {
        // A disconnect (or quit) before the connection began calls it off.
        if (m_calledOff) {
            finishSoon();
            return;
        }
        if (m_wireguard && !m_wireguard->isPrepared()) {
            // A fresh key first, registered with the account; the connection follows its answer.
            m_timeout.start(m_options.timeoutMs);
            m_wireguard->prepare([this] { connectNow(); });
            return;
        }
        print("connect", m_options.server);
        if (m_dnsGuard)
            m_dnsGuard->beforeConnect();
        m_timeout.start(m_options.timeoutMs);
        QList<int> wireguardPorts;
        for (const QVariant& port : m_options.ports)
            wireguardPorts << port.toInt();
        if (!m_vaxo.start(m_options.server, m_options.ports, m_options.user, m_options.password,
                          m_options.senders.ipv6, m_options.maintenance, m_options.wireguard.enabled,
                          m_options.wireguard.serverKey, wireguardPorts))
            finishSoon();
    }

    void onInput(const QByteArray& chunk)
    {
        m_pendingInput += chunk;
        int end;
        while ((end = m_pendingInput.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pendingInput.left(end)).trimmed();
            m_pendingInput.remove(0, end + 1);
            const QString word = line.section(QLatin1Char(' '), 0, 0);
            if (word == QLatin1String("connect")) {
                m_calledOff = false;
                connectNow();
            }
            else if (word == QLatin1String("disconnect"))
                disconnectNow("command");
            else if (word == QLatin1String("firewall"))
                sendFirewall(line);
            else if (word == QLatin1String("quit"))
                quit();
            else if (!line.isEmpty())
                print("error", "unknown command: " + line);
        }
    }

    // As the kill-switch controller sends it: one remote process named by the reply name the
    // service gives the request, fed by the channel's replies.
    void sendFirewall(const QString& request)
    {
        const QString tag = request.contains(QLatin1String("shutwall"))
            ? request.split(QLatin1Char(' ')).mid(0, 4).join(QLatin1Char('-'))
            : request;
        auto* process = new RemoteProcess(tag, this);
        connect(process, &RemoteProcess::executeCommand, m_channel, &DaemonProxyIPC::sendCommand);
        connect(m_channel, &DaemonProxyIPC::processOutput, process, &RemoteProcess::onProcessOutput);
        connect(process, &RemoteProcess::finished, this, [process, tag](int code) {
            print("firewall", tag + ' ' + QString::number(code));
            process->disconnect();
            process->deleteLater();
        });
        connect(process, &RemoteProcess::error, this, [process, tag](int code) {
            print("firewall", tag + " error " + QString::number(code));
            process->disconnect();
            process->deleteLater();
        });
        process->start(request);
    }

    void quit()
    {
        m_quitWhenStopped = true;
        if (m_vaxo.nativeState() == VaxoProcess::Disconnecting)
            return;
        print("disconnect", "quit");
        m_calledOff = true;
        if (m_wireguard)
            m_wireguard->cancel();
        if (!m_vaxo.stop())
            QCoreApplication::exit(exitCode());
    }

    // The driver says the address once a tunnel has it: the engine tells it again for each report
    // that names it, and "None" when the tunnel has ended (the states say that).
    void onInternalIp(const QString& ip)
    {
        if (ip != m_internalIp && ip != QLatin1String("None"))
            print("internal-ip", ip);
        m_internalIp = ip;
    }

    // The resolvers of the connection, once it is connected and its pushed settings are read.
    void showDns()
    {
        if (!m_connectedNow || !m_pushParsed || m_dnsShown)
            return;
        m_dnsShown = true;
        print("dns", Vaxon::Vaxo::Tunnel::Connection::instance().dnsIPv4List().join(QLatin1Char(',')));
    }

    void onState(const QString& word)
    {
        print("state", word);
        if (word == m_options.disconnectOn)
            QTimer::singleShot(0, this, [this] { disconnectNow("disconnect-on"); });
        m_connectedNow = word == QLatin1String("connected");
        if (!m_connectedNow)
            m_dnsShown = false;
        if (word == QLatin1String("prepare") || word == QLatin1String("reconnecting"))
            m_pushParsed = false;
        if (word == QLatin1String("connected")) {
            m_connected = true;
            m_timeout.stop();
            m_statistics->onConnected();
            showDns();
            if (m_options.holdMs >= 0)
                QTimer::singleShot(m_options.holdMs, this, [this] { disconnectNow("hold"); });
        } else if (word == QLatin1String("stopped")) {
            m_statistics->onStopped();
            if (m_options.commands && !m_quitWhenStopped)
                return;
            // The kill switch's answer to the stop comes after it, and the guard's restore of the
            // user's DNS after that.
            const auto done = [this] { QCoreApplication::exit(exitCode()); };
            const auto afterKillSwitch = [this, done] {
                if (m_dnsGuard && m_connected)
                    m_dnsGuard->whenRestored(done);
                else
                    done();
            };
            if (m_senders)
                m_senders->whenSettled(afterKillSwitch);
            else
                afterKillSwitch();
        } else if (word == QLatin1String("error")) {
            // OpenVPN's own end usually follows an error; without it there is nothing to wait for.
            finishSoon();
        }
    }

    void disconnectNow(const char* why)
    {
        if (m_dnsGuard)
            m_dnsGuard->onDisconnecting();
        print("disconnect", QString::fromLatin1(why));
        // A connection still waiting for its key is called off as well.
        m_calledOff = true;
        if (m_wireguard)
            m_wireguard->cancel();
        if (!m_vaxo.stop())
            finishSoon();
    }

    void finishSoon()
    {
        // Told what to do, the program waits to be told to quit.
        if (m_options.commands && !m_quitWhenStopped)
            return;
        QTimer::singleShot(10000, this, [this] { QCoreApplication::exit(exitCode()); });
    }

    Options m_options;
    VaxoProcess m_vaxo;
    DaemonProxyIPC* m_channel = nullptr;
    QSocketNotifier m_signals;
    QSocketNotifier m_input;
    QTimer m_timeout;
    bool m_connected = false;
    bool m_quitWhenStopped = false;
    QString m_internalIp;
    bool m_connectedNow = false;
    bool m_pushParsed = false;
    bool m_dnsShown = false;
    QByteArray m_pendingInput;
    // Last: it goes before the tunnel driver and the channel it uses.
    std::unique_ptr<Senders> m_senders;
    std::unique_ptr<DnsGuard> m_dnsGuard;
    std::unique_ptr<StatisticsReport> m_statistics;
    std::unique_ptr<WireGuardKeys> m_wireguard;
    bool m_calledOff = false;
};

} // namespace

int main(int argc, char** argv)
{
    g_clock.start();
    qInstallMessageHandler(logToStandardError);
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(app, options))
        return 2;
    if (::pipe2(g_signalPipe, O_CLOEXEC) != 0)
        return 2;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    Settings settings([] { return false; });
    Statistic statistic;
    print("statistics", QFileInfo(statistic.speedFilePath()).absolutePath());
    int code = 0;
    {
        Session session(options, &settings, &statistic);
        code = app.exec();
    }
    // After the driver and its tunnel manager are gone, which ends the last session.
    StatisticsReport::printTotals(statistic, &print);
    print("exit", QString::number(code));
    return code;
}
