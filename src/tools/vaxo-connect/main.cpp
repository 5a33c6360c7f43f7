// vaxo-connect: connects through the service with the tunnel driver, prints every state, and
// disconnects. Output lines: "<ms since start> <kind> <text>" on standard output; the program's
// own log goes to standard error.
//
//   vaxo-connect --server IP --port N [--port N ...] --user NAME --password-file FILE
//                [--tcp] [--maintenance] [--tunnel-log FILE]
//                [--hold-ms N] [--disconnect-on WORD] [--timeout-ms N] [--commands]
//
// Without --hold-ms it stays connected until a line (or end of input) on standard input, SIGINT
// or SIGTERM. --disconnect-on presses disconnect as soon as the driver reports that state word.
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
#include "app/networkapi.h"

#include "vaxo/settings.h"
#include "vaxo/statistic.h"
#include "vaxo/tunnelconnection.h"
#include "vaxo/vaxoprocess.h"
#include "vaxo/wireguardprovider.h"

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
#include <unistd.h>

using Vaxon::NetworkApi;
using Vaxon::Utils::DaemonProxyIPC;
using Vaxon::Utils::RemoteProcess;
using Vaxon::Vaxo::Ping;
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
    const QByteArray line = QByteArray::number(g_clock.elapsed()) + ' ' + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
}

void onSignal(int)
{
    const char byte = 1;
    (void)!::write(g_signalPipe[1], &byte, 1);
}

// The traffic of the last hour and of the last ten minutes, as the statistics page shows them.
void printStatistics(const Statistic& statistic)
{
    const QVariantMap hour = statistic.oneHourTraffic();
    print("traffic", QStringLiteral("%1 %2").arg(hour.value("input").toLongLong()).arg(hour.value("output").toLongLong()));
    qint64 received = 0;
    qint64 sent = 0;
    const QVariantMap speed = statistic.latest10MinSpeed();
    for (const QVariant& value : speed.value("input").toList())
        received += value.toLongLong();
    for (const QVariant& value : speed.value("output").toList())
        sent += value.toLongLong();
    print("speed-history", QStringLiteral("%1 %2").arg(received).arg(sent));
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
    bool wireguard = false;
    QString wireguardKey;
    Ping::Timing pingTiming;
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
                        { "commands", "Connect, disconnect and send kill-switch requests as told on standard input." },
                        { "wireguard", "Connect through WireGuard with a key registered at the web API." },
                        { "wireguard-key", "The server's WireGuard public key.", "key" },
                        { "echo-timeout-ms", "The reconnect watch's echo timeout.", "ms" },
                        { "network-timeout-ms", "The reconnect watch's network timeout.", "ms" } });
    parser.process(app);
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
    options.wireguard = parser.isSet("wireguard");
    options.wireguardKey = parser.value("wireguard-key");
    if (parser.isSet("echo-timeout-ms"))
        options.pingTiming.echoTimeoutMs = parser.value("echo-timeout-ms").toInt();
    if (parser.isSet("network-timeout-ms"))
        options.pingTiming.networkTimeoutMs = parser.value("network-timeout-ms").toInt();

    // The password never travels on the command line, where every user could read it.
    QFile passwordFile(parser.value("password-file"));
    if (options.server.isEmpty() || options.ports.isEmpty() || options.user.isEmpty()
        || !passwordFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vaxo-connect: --server, --port, --user and a readable --password-file are needed\n");
        return false;
    }
    if (options.wireguard && options.wireguardKey.isEmpty()) {
        std::fprintf(stderr, "vaxo-connect: --wireguard needs the server's --wireguard-key\n");
        return false;
    }
    options.password = QString::fromUtf8(passwordFile.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return true;
}

class Session : public QObject {
public:
    Session(const Options& options, Settings* settings, Statistic* statistic)
        : m_options(options)
        , m_settings(settings)
        , m_vaxo(settings)
        , m_signals(g_signalPipe[0], QSocketNotifier::Read)
        , m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        m_vaxo.setTunnelLogPathSource([this] { return m_options.tunnelLog; });
        m_vaxo.setTcp(options.tcp);
        m_vaxo.setPingTiming(options.pingTiming);
        watchStatistics(statistic);
        if (options.wireguard)
            prepareWireGuard();
        connect(&m_vaxo, &VaxoProcess::stateChanged, this, &Session::onState);
        connect(&m_vaxo, &VaxoProcess::monitorLogChanged, this, [](const QString& code) { print("monitor", code); });
        connect(&m_vaxo, &VaxoProcess::internalIpChanged, this, [](const QString& ip) { print("internal-ip", ip); });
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
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, [this] { disconnectNow("timeout"); });

        m_channel = new DaemonProxyIPC(this);
        connect(m_channel, &DaemonProxyIPC::initialConnectionStatusChanged, this, &Session::onChannelReady);
    }

    int exitCode() const { return m_connected && m_vaxo.nativeState() == VaxoProcess::Stopped ? 0 : 1; }

private:
    // As the application wires it: the statistics follow every manager the driver makes.
    void watchStatistics(Statistic* statistic)
    {
        m_statistic = statistic;
        connect(&m_vaxo, &VaxoProcess::managerCreated, statistic, &Statistic::onVaxoManager);
        connect(statistic, &Statistic::currentSpeed, this, [](uint down, uint up) {
            print("speed", QStringLiteral("%1 %2").arg(down).arg(up));
        });
        connect(&m_vaxo, &VaxoProcess::routeGatewayChanged, this, [](const QString& ip) { print("route-gateway", ip); });
    }

    // As the application does for WireGuard: the key provider's requests go to the web API, and
    // its answers back to the driver.
    void prepareWireGuard()
    {
        m_settings->setWireguardUse(true);
        m_api = new NetworkApi(this);
        connect(&m_vaxo, &VaxoProcess::updateKey, this, [this](uint32_t id, const QString& key) {
            print("key", QStringLiteral("register %1").arg(id));
            if (id != 0)
                m_api->requestWireguardKeyUpdate(m_options.user, m_options.password, id, key);
            else
                m_api->requestWireguardKeyAdd(m_options.user, m_options.password, key);
        });
        connect(m_api, &NetworkApi::requestWireguardKeyAddFinished, this,
                [this](bool success, int code, uint32_t id, const QString& ipv4, const QString& ipv6) {
                    print("key", QStringLiteral("%1 %2 %3").arg(success ? "registered" : "refused").arg(code).arg(id));
                    m_vaxo.setKeyInfo(success, code, id, ipv4, ipv6, 0);
                    if (m_waitingForKey && success && m_vaxo.isProviderReady()) {
                        m_waitingForKey = false;
                        connectNow();
                    }
                });
        connect(&m_vaxo, &VaxoProcess::showVPNInfo, this, [](const QString& text) { print("info", text); });
    }

    void onChannelReady()
    {
        if (!m_channel->hasConnection()) {
            print("error", "the service cannot be reached");
            QCoreApplication::exit(2);
            return;
        }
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
        if (m_options.wireguard && !m_keyAsked) {
            // A fresh key first, registered with the account; the connection follows its answer.
            m_keyAsked = true;
            m_waitingForKey = true;
            m_timeout.start(m_options.timeoutMs);
            m_vaxo.onPrepareWireguard(QStringList());
            return;
        }
        print("connect", m_options.server);
        m_timeout.start(m_options.timeoutMs);
        QList<int> wireguardPorts;
        for (const QVariant& port : m_options.ports)
            wireguardPorts << port.toInt();
        if (!m_vaxo.start(m_options.server, m_options.ports, m_options.user, m_options.password, false,
                          m_options.maintenance, m_options.wireguard, m_options.wireguardKey, wireguardPorts))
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
            if (word == QLatin1String("connect"))
                connectNow();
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
        if (!m_vaxo.stop())
            QCoreApplication::exit(exitCode());
    }

    void onState(const QString& word)
    {
        print("state", word);
        if (word == m_options.disconnectOn)
            QTimer::singleShot(0, this, [this] { disconnectNow("disconnect-on"); });
        if (word == QLatin1String("connected")) {
            m_connected = true;
            m_timeout.stop();
            m_statistic->startSpeedPolling(2);
            const auto& connection = Vaxon::Vaxo::Tunnel::Connection::instance();
            print("dns", connection.dnsIPv4List().join(QLatin1Char(',')));
            if (m_options.holdMs >= 0)
                QTimer::singleShot(m_options.holdMs, this, [this] { disconnectNow("hold"); });
        } else if (word == QLatin1String("stopped")) {
            m_statistic->stopSpeedPolling();
            if (!m_options.commands || m_quitWhenStopped)
                QCoreApplication::exit(exitCode());
        } else if (word == QLatin1String("error")) {
            // OpenVPN's own end usually follows an error; without it there is nothing to wait for.
            finishSoon();
        }
    }

    void disconnectNow(const char* why)
    {
        print("disconnect", QString::fromLatin1(why));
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
    Settings* m_settings = nullptr;
    VaxoProcess m_vaxo;
    Statistic* m_statistic = nullptr;
    NetworkApi* m_api = nullptr;
    bool m_keyAsked = false;
    bool m_waitingForKey = false;
    DaemonProxyIPC* m_channel = nullptr;
    QSocketNotifier m_signals;
    QSocketNotifier m_input;
    QTimer m_timeout;
    bool m_connected = false;
    bool m_quitWhenStopped = false;
    QByteArray m_pendingInput;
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
    printStatistics(statistic);
    print("exit", QString::number(code));
    return code;
}
