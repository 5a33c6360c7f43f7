/*
 * Runs a DnsKeeper around one connection and works out from the program's own log when the DNS
 * restore after a disconnect has been answered. The keeper exists once the channel is ready and is
 * enabled before each connect. The message handler passes log lines to the static watchLog, which
 * finds the guard through s_instance, so one guard at a time can be served. A restore counts only
 * after onDisconnecting, and its answer releases the callback left with whenRestored.
 */
#include "dns_guard.h"

#include "vaxo/dnskeeper_win/dnskeeper.h"
#include "vaxo/vaxoprocess.h"

#include "utils/daemonproxybase.h"

#include <QCommandLineParser>
#include <QTimer>

using Vaxon::Vaxo::DnsKeeper;
using Vaxon::Vaxo::VaxoProcess;

DnsGuard* DnsGuard::s_instance = nullptr;

void DnsGuardOptions::addTo(QCommandLineParser& parser)
{
    parser.addOptions({ { "dns-guard", "Run the DNS-leak guard around the connection." },
                        { "dns-guard-tick-ms", "The guard's check interval.", "ms" },
                        { "dns-guard-resend-ms", "The guard's wait before it repeats an unanswered fix.", "ms" } });
}

DnsGuardOptions DnsGuardOptions::from(const QCommandLineParser& parser)
{
    DnsGuardOptions options;
    options.enabled = parser.isSet("dns-guard");
    options.tickMs = parser.isSet("dns-guard-tick-ms") ? parser.value("dns-guard-tick-ms").toInt()
                                                        : DnsKeeper::kTickIntervalMs;
    options.resendMs = parser.isSet("dns-guard-resend-ms") ? parser.value("dns-guard-resend-ms").toInt()
                                                            : DnsKeeper::kResendMs;
    return options;
}

DnsGuard::DnsGuard(const DnsGuardOptions& options, VaxoProcess* vaxo, Print print)
    : m_options(options), m_vaxo(vaxo), m_print(std::move(print))
{
    s_instance = this;
}

DnsGuard::~DnsGuard()
{
    s_instance = nullptr;
}

void DnsGuard::onChannelReady(Vaxon::Utils::DaemonProxyBase* channel)
{
    // The channel is also the keeper's parent, as in the application.
    m_keeper = new DnsKeeper(channel, channel, m_options.tickMs, m_options.resendMs);
    m_keeper->readCurrentDns();
    connect(m_keeper, &DnsKeeper::dnsProcessFinished, this,
            [this](bool ok) { m_print("dns-guard", ok ? QStringLiteral("true") : QStringLiteral("false")); });
    connect(m_vaxo, &VaxoProcess::nativeStateChanged, m_keeper, &DnsKeeper::onNativeVaxoStateChanged);
    connect(m_vaxo, &VaxoProcess::dnsIPv6Pushed, m_keeper, &DnsKeeper::onDnsIPv6Pushed);
}

void DnsGuard::beforeConnect()
{
    // Until onChannelReady has run there is no keeper, and the call does nothing.
    if (m_keeper)
        m_keeper->setEnable(true);
}

void DnsGuard::onDisconnecting()
{
    m_disconnecting = true;
}

void DnsGuard::whenRestored(std::function<void()> done, int timeoutMs)
{
    // The answer may have come before anyone waits; then done runs at once, inside this call.
    if (m_restoreAnswered) {
        done();
        return;
    }
    m_restored = std::move(done);
    // Timeout and answer both take the callback out with exchange, so whichever comes second finds
    // it empty and done runs once.
    QTimer::singleShot(timeoutMs, this, [this] {
        if (auto restored = std::exchange(m_restored, nullptr))
            restored();
    });
}

void DnsGuard::onRestoreAnswered(const QString& code)
{
    // Resets answered before the disconnect are not the one to wait for.
    if (!m_disconnecting)
        return;
    m_restoreAnswered = true;
    m_print("dns-restore", code);
    // This runs inside the log handler, so the callback is left to the event loop.
    if (auto restored = std::exchange(m_restored, nullptr))
        QTimer::singleShot(0, this, restored);
}

void DnsGuard::watchLog(const QString& message)
{
    static const QString sent = QStringLiteral("DaemonProxyBase: Send command: ");
    static const QString received = QStringLiteral("DaemonProxyBase: Receive: ");
    DnsGuard* guard = s_instance;
    if (guard == nullptr)
        return;
    // A sent "7,setdns ...$reset:" stores "7"; a later reset replaces it.
    // "7,setdns...::FINISHED::0" then reports code "0". The comma after the number keeps 7 from
    // matching 70.
    if (message.startsWith(sent) && message.contains(QLatin1String(",setdns "))
        && message.endsWith(QLatin1String("$reset:"))) {
        guard->m_restoreId = message.mid(sent.size()).section(QLatin1Char(','), 0, 0);
    } else if (!guard->m_restoreId.isEmpty() && message.startsWith(received + guard->m_restoreId + QStringLiteral(",setdns"))
               && message.contains(QLatin1String("::FINISHED::"))) {
        guard->onRestoreAnswered(message.section(QLatin1String("::"), -1));
    }
}
