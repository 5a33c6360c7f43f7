// vaxo-connect: connects through the service with the tunnel driver, prints every state, and
// disconnects. Output lines: "<ms since start> <kind> <text>" on standard output; the program's
// own log goes to standard error.
//
//   vaxo-connect --server IP --port N [--port N ...] --user NAME --password-file FILE
//                [--tcp] [--maintenance] [--tunnel-log FILE]
//                [--hold-ms N] [--disconnect-on WORD] [--timeout-ms N]
//                [--dns-guard [--dns-guard-tick-ms N] [--dns-guard-resend-ms N]]
//
// Without --hold-ms it stays connected until a line (or end of input) on standard input, SIGINT
// or SIGTERM. --disconnect-on presses disconnect as soon as the driver reports that state word.
// --dns-guard runs the DNS-leak guard around the connection as the application does, switched
// on before the connect request; it prints "dns-guard <true|false>" for each result it reports,
// and after a disconnect the program waits (at most 10 s) for the restore's reply.
// Exit code: 0 when it connected and ended in "stopped", 1 when it did not connect, 2 on bad use
// or when the service cannot be reached.
#include "vaxo/dnskeeper_win/dnskeeper.h"
#include "vaxo/settings.h"
#include "vaxo/tunnelconnection.h"
#include "vaxo/vaxoprocess.h"

#include "utils/daemonproxyipc.h"
#include "utils/utils.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>

#include <csignal>
#include <functional>
#include <cstdio>
#include <unistd.h>

using Vaxon::Utils::DaemonProxyIPC;
using Vaxon::Vaxo::DnsKeeper;
using Vaxon::Vaxo::Settings;
using Vaxon::Vaxo::VaxoProcess;

namespace {

QElapsedTimer g_clock;
int g_signalPipe[2] = { -1, -1 };
// The DNS guard's restore request is known by its number, which only the channel's log shows;
// its FINISHED reply (the exit code) goes to g_onRestoreAnswered.
QString g_restoreId;
std::function<void(const QString&)> g_onRestoreAnswered;

void print(const QString& kind, const QString& text)
{
    const QByteArray line = QByteArray::number(g_clock.elapsed()) + ' ' + kind.toUtf8() + ' ' + text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stdout);
    std::fflush(stdout);
}

void watchRestore(const QString& message)
{
    static const QString sent = QStringLiteral("DaemonProxyBase: Send command: ");
    static const QString received = QStringLiteral("DaemonProxyBase: Receive: ");
    if (message.startsWith(sent) && message.contains(QLatin1String(",setdns ")) && message.endsWith(QLatin1String("$reset:"))) {
        g_restoreId = message.mid(sent.size()).section(QLatin1Char(','), 0, 0);
    } else if (!g_restoreId.isEmpty() && message.startsWith(received + g_restoreId + QStringLiteral(",setdns"))
               && message.contains(QLatin1String("::FINISHED::")) && g_onRestoreAnswered) {
        g_onRestoreAnswered(message.section(QLatin1String("::"), -1));
    }
}

void logToStandardError(QtMsgType, const QMessageLogContext&, const QString& message)
{
    watchRestore(message);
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
    bool dnsGuard = false;
    int dnsGuardTickMs = DnsKeeper::kTickIntervalMs;
    int dnsGuardResendMs = DnsKeeper::kResendMs;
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
                        { "dns-guard", "Run the DNS-leak guard around the connection." },
                        { "dns-guard-tick-ms", "The guard's check interval.", "ms" },
                        { "dns-guard-resend-ms", "The guard's wait before it repeats an unanswered fix.", "ms" } });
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
    if (parser.isSet("timeout-ms"))
        options.timeoutMs = parser.value("timeout-ms").toInt();
    options.dnsGuard = parser.isSet("dns-guard");
    if (parser.isSet("dns-guard-tick-ms"))
        options.dnsGuardTickMs = parser.value("dns-guard-tick-ms").toInt();
    if (parser.isSet("dns-guard-resend-ms"))
        options.dnsGuardResendMs = parser.value("dns-guard-resend-ms").toInt();

    // The password never travels on the command line, where every user could read it.
    QFile passwordFile(parser.value("password-file"));
    if (options.server.isEmpty() || options.ports.isEmpty() || options.user.isEmpty()
        || !passwordFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vaxo-connect: --server, --port, --user and a readable --password-file are needed\n");
        return false;
    }
    options.password = QString::fromUtf8(passwordFile.readLine()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return true;
}

class Session : public QObject {
public:
    Session(const Options& options, Settings* settings)
        : m_options(options)
        , m_vaxo(settings)
        , m_signals(g_signalPipe[0], QSocketNotifier::Read)
        , m_input(STDIN_FILENO, QSocketNotifier::Read)
    {
        m_vaxo.setTunnelLogPathSource([this] { return m_options.tunnelLog; });
        m_vaxo.setTcp(options.tcp);
        connect(&m_vaxo, &VaxoProcess::stateChanged, this, &Session::onState);
        connect(&m_vaxo, &VaxoProcess::monitorLogChanged, this, [](const QString& code) { print("monitor", code); });
        connect(&m_vaxo, &VaxoProcess::internalIpChanged, this, [](const QString& ip) { print("internal-ip", ip); });
        connect(&m_vaxo, &VaxoProcess::deviceOpened, this, [](const QString& id) { print("device", id); });
        connect(&m_vaxo, &VaxoProcess::serverIpChanged, this, [](const QString& ip) { print("server-ip", ip); });
        connect(&m_signals, &QSocketNotifier::activated, this, [this] {
            char byte;
            (void)!::read(g_signalPipe[0], &byte, 1);
            disconnectNow("signal");
        });
        m_input.setEnabled(options.holdMs < 0);
        connect(&m_input, &QSocketNotifier::activated, this, [this] {
            char chunk[256];
            (void)!::read(STDIN_FILENO, chunk, sizeof chunk);
            m_input.setEnabled(false);
            disconnectNow("input");
        });
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, [this] { disconnectNow("timeout"); });

        m_channel = new DaemonProxyIPC(this);
        connect(m_channel, &DaemonProxyIPC::initialConnectionStatusChanged, this, &Session::onChannelReady);
    }

    ~Session() override { g_onRestoreAnswered = nullptr; }

    int exitCode() const { return m_connected && m_vaxo.nativeState() == VaxoProcess::Stopped ? 0 : 1; }

private:
    void onChannelReady()
    {
        if (!m_channel->hasConnection()) {
            print("error", "the service cannot be reached");
            QCoreApplication::exit(2);
            return;
        }
        if (m_options.dnsGuard)
            startDnsGuard();
        m_vaxo.setDaemonProxy(m_channel);
        // After the driver's own clean-up request for a WireGuard tunnel of an earlier run.
        QTimer::singleShot(600, this, [this] {
            print("connect", m_options.server);
            if (m_dnsKeeper)
                m_dnsKeeper->setEnable(true);
            m_timeout.start(m_options.timeoutMs);
            if (!m_vaxo.start(m_options.server, m_options.ports, m_options.user, m_options.password, false,
                              m_options.maintenance, false, QString(), {}))
                finishSoon();
        });
    }

    void onState(const QString& word)
    {
        print("state", word);
        if (word == m_options.disconnectOn)
            QTimer::singleShot(0, this, [this] { disconnectNow("disconnect-on"); });
        if (word == QLatin1String("connected")) {
            m_connected = true;
            m_timeout.stop();
            const auto& connection = Vaxon::Vaxo::Tunnel::Connection::instance();
            print("dns", connection.dnsIPv4List().join(QLatin1Char(',')));
            if (m_options.holdMs >= 0)
                QTimer::singleShot(m_options.holdMs, this, [this] { disconnectNow("hold"); });
        } else if (word == QLatin1String("stopped")) {
            m_stopped = true;
            if (m_dnsKeeper && m_connected && !m_restoreAnswered)
                QTimer::singleShot(10000, this, [this] { QCoreApplication::exit(exitCode()); });
            else
                QCoreApplication::exit(exitCode());
        } else if (word == QLatin1String("error")) {
            // OpenVPN's own end usually follows an error; without it there is nothing to wait for.
            finishSoon();
        }
    }

    // As the application wires it: created on the service's first answer, told the current DNS,
    // and fed the driver's states and the pushed IPv6 DNS flag.
    void startDnsGuard()
    {
        m_dnsKeeper = new DnsKeeper(m_channel, m_channel, m_options.dnsGuardTickMs, m_options.dnsGuardResendMs);
        m_dnsKeeper->readCurrentDns();
        connect(m_dnsKeeper, &DnsKeeper::dnsProcessFinished, this,
                [](bool ok) { print("dns-guard", ok ? QStringLiteral("true") : QStringLiteral("false")); });
        connect(&m_vaxo, &VaxoProcess::nativeStateChanged, m_dnsKeeper, &DnsKeeper::onNativeVaxoStateChanged);
        connect(&m_vaxo, &VaxoProcess::dnsIPv6Pushed, m_dnsKeeper, &DnsKeeper::onDnsIPv6Pushed);
        // The restore goes out when the watch ends; its reply says the user's DNS is back.
        g_onRestoreAnswered = [this](const QString& code) {
            if (!m_disconnecting)
                return;
            m_restoreAnswered = true;
            print("dns-restore", code);
            if (m_stopped)
                QTimer::singleShot(0, this, [this] { QCoreApplication::exit(exitCode()); });
        };
    }

    void disconnectNow(const char* why)
    {
        m_disconnecting = true;
        print("disconnect", QString::fromLatin1(why));
        if (!m_vaxo.stop())
            finishSoon();
    }

    void finishSoon()
    {
        QTimer::singleShot(10000, this, [this] { QCoreApplication::exit(exitCode()); });
    }

    Options m_options;
    VaxoProcess m_vaxo;
    DaemonProxyIPC* m_channel = nullptr;
    QSocketNotifier m_signals;
    QSocketNotifier m_input;
    QTimer m_timeout;
    bool m_connected = false;
    DnsKeeper* m_dnsKeeper = nullptr;
    bool m_disconnecting = false;
    bool m_stopped = false;
    bool m_restoreAnswered = false;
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
    Session session(options, &settings);
    const int code = app.exec();
    print("exit", QString::number(code));
    return code;
}
