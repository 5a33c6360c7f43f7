#include "utils/daemonproxybase.h"

#include "utils/message.h"

#include <QDebug>
#include <QTimer>

namespace Vaxon {
namespace Utils {

namespace {

bool holds(const QString& text, const char* keyword)
{
    return text.contains(QLatin1String(keyword), Qt::CaseSensitive);
}

bool isIPv4Firewall(const QString& cmd)
{
    return holds(cmd, "firewall") && holds(cmd, "ipv4");
}

bool isIPv6Firewall(const QString& cmd)
{
    return holds(cmd, "firewall") && holds(cmd, "ipv6");
}

} // namespace

DaemonProxyBase::DaemonProxyBase(QObject* parent) : QObject(parent) {}

DaemonProxyBase::~DaemonProxyBase() = default;

void DaemonProxyBase::start()
{
    if (m_checkTimer) {
        m_checkTimer->stop();
        m_checkTimer->deleteLater();
    }
    m_checkTimer = new QTimer(this);
    connect(m_checkTimer, &QTimer::timeout, this, &DaemonProxyBase::checkConnectionTimer);
    m_connected = false;
    // Armed before the first attempt, which blocks for about 3 s when the service is away, so
    // that the application hears from the channel 5 s after the start as promised.
    QTimer::singleShot(m_checkIntervalMs, this, &DaemonProxyBase::sendInitialConnectionStatus);
    m_checkTimer->start(m_checkIntervalMs);
    // Last: the channel may be gone when the pipe client's nested wait returns.
    openConnection();
}

void DaemonProxyBase::sendInitialConnectionStatus()
{
    if (m_initialStatusReported)
        return;
    m_initialStatusReported = true;
    emit initialConnectionStatusChanged();
}

void DaemonProxyBase::checkConnectionTimer()
{
    if (!m_checkTimer || !m_checkTimer->isActive() || m_connected)
        return;
    qDebug() << "DaemonProxyBase: Connection to vaxo-daemon is not valid, reconnection...";
    reconnect();
}

void DaemonProxyBase::abortConnection()
{
    if (!m_connected)
        return;
    closeConnection();
    m_connected = false;
}

void DaemonProxyBase::emergencyQuit()
{
    qDebug() << "DaemonProxyBase: Emergency quit";
    disconnectAll();
    if (m_checkTimer)
        m_checkTimer->stop();
    if (m_connected) {
        closeConnection();
        m_connected = false;
    }
}

void DaemonProxyBase::onConnected()
{
    qDebug() << "DaemonProxyBase: Connected to vaxo-daemon";
    // This notice is queued: the link may have ended meanwhile, and its disconnect notice,
    // coming first, found the channel not yet connected. Taken as connected now, the channel
    // would never reconnect and would write into the void for the rest of the run.
    if (!isConnected()) {
        qCritical() << "DaemonProxyBase: Connection with daemon lost";
        emit disconnect();
        return;
    }
    m_connected = true;
    connectMessageSignal();

    if (!m_setupSent) {
        writeCommand(QStringLiteral("setup init"));
        m_setupSent = true;
    }
    releaseHeldCommands();
    while (!m_storedCommands.isEmpty()) {
        qDebug().noquote() << "DaemonProxyBase: Send stored data:" << m_storedCommands.first();
        writeCommand(m_storedCommands.takeFirst());
    }
    sendInitialConnectionStatus();
    // From here rather than straight from the transport's notice: a link that ended before
    // this notice arrived is not announced as connected.
    emit connected();
}

void DaemonProxyBase::releaseHeldCommands()
{
    // The replies that would release these went to the lost connection and may never come;
    // waiting for them would keep the user from connecting for the rest of the run.
    m_firewallPending = false;
    m_killPending = false;
    const QString firewall = m_heldFirewallCommand;
    const QString start = m_heldStartCommand;
    const auto sendFirewall = [this, &firewall] {
        if (firewall.isEmpty())
            return;
        qDebug().noquote() << "DaemonProxyBase: Send buffered Firewall command:" << firewall;
        sendCommand(firewall);
    };
    const auto sendStart = [this, &start] {
        if (start.isEmpty())
            return;
        qDebug().noquote() << "DaemonProxyBase: Send buffered start vaxo command:" << start;
        sendCommand(start);
    };
    if (m_firewallHeldFirst) {
        sendFirewall();
        sendStart();
    } else {
        sendStart();
        sendFirewall();
    }
}

std::uint64_t DaemonProxyBase::writeCommand(const QString& cmd)
{
    ++m_commandCounter;
    const QString line = QString::number(m_commandCounter) + QLatin1Char(',') + cmd;
    qDebug().noquote() << "DaemonProxyBase: Send command:" << line;
    // Before the write: a reply must never find its request unnumbered.
    emit commandWritten(m_commandCounter, cmd);
    return write(line);
}

void DaemonProxyBase::sendCommand(QString cmd)
{
    if (cmd.isEmpty()) {
        qDebug() << "DaemonProxyBase: Command is empty, skipping";
        return;
    }
    if (!m_connected || !isConnected()) {
        qDebug().noquote() << "DaemonProxyBase: Connection not available. Store:" << cmd;
        m_storedCommands.append(cmd);
        return;
    }
    if (m_firewallPending && isIPv6Firewall(cmd)) {
        qDebug() << "DaemonProxyBase: Firewall command is buffered";
        if (m_heldStartCommand.isEmpty())
            m_firewallHeldFirst = true;
        m_heldFirewallCommand = cmd;
        return;
    }
    if (m_killPending) {
        if (holds(cmd, "killvaxo")) {
            qDebug() << "DaemonProxyBase: Killvaxo command already sent, skipped";
            return;
        }
        if (holds(cmd, "startvaxo")) {
            qDebug() << "DaemonProxyBase: Startvaxo command is buffered";
            if (m_heldFirewallCommand.isEmpty())
                m_firewallHeldFirst = false;
            m_heldStartCommand = cmd;
            return;
        }
    }

    writeCommand(cmd);

    if (isIPv6Firewall(cmd))
        m_heldFirewallCommand.clear();
    else if (isIPv4Firewall(cmd))
        m_firewallPending = true;
    if (holds(cmd, "startvaxo"))
        m_heldStartCommand.clear();
    else if (holds(cmd, "killvaxo"))
        m_killPending = true;
}

void DaemonProxyBase::onTextMessageReceived(const QString& message)
{
    qDebug().noquote() << "DaemonProxyBase: Receive:" << message;

    // Every killvaxo FINISHED reply is passed on, also one that comes when no kill is pending:
    // a kill that was stored while the service was away never set the flag, and its end must
    // still reach the tunnel driver.
    const bool finished = holds(message, "FINISHED");
    if (holds(message, "firewall-ipv4") && finished) {
        m_firewallPending = false;
        if (!m_heldFirewallCommand.isEmpty()) {
            qDebug().noquote() << "DaemonProxyBase: Send buffered Firewall command:" << m_heldFirewallCommand;
            sendCommand(m_heldFirewallCommand);
        }
    }
    if (holds(message, "killvaxo") && finished) {
        m_killPending = false;
        if (!m_heldStartCommand.isEmpty()) {
            qDebug().noquote() << "DaemonProxyBase: Send buffered start vaxo command:" << m_heldStartCommand;
            sendCommand(m_heldStartCommand);
        }
    } else if (!m_killPending && holds(message, "killvaxo")) {
        qDebug().noquote() << "DaemonProxyBase: Killvaxo reply already got, skipping:" << message;
        return;
    }

    const Message reply = Message::parse(message);
    if (reply.id() != 0) {
        emit processOutput(reply.command(), reply.payload());
        emit numberedReply(reply.id(), reply.command(), reply.payload());
    }
}

} // namespace Utils
} // namespace Vaxon
