/*
 * Turns status datagrams from the local WireGuard controller into VPN manager signals. start binds
 * a loopback UDP socket; readPendingDatagrams drains it, drops what root did not send and passes
 * the rest to handleLine, which picks the handling by the marker in the text. The device name and
 * the default gateway wait in members until a byte count arrives and are then announced once,
 * ahead of the count. createPasswordFile must have run by then for that gateway to be known.
 * shutdownTunnel, softReset and onCommand have nothing to act on here.
 */
#include "vaxo/wireguardmanager.h"

#include "vaxo/tunnelparser.h"

#include "platform/route_table.h"
#include "platform/udp_link.h"

#include <QDebug>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

namespace Vaxon {
namespace Vaxo {

namespace {

bool isValidDnsIPv6(const QHostAddress& address)
{
    return !address.isNull() && address.protocol() == QAbstractSocket::IPv6Protocol;
}

// The storage starts zeroed, so fields not set here, such as the IPv6 scope, stay 0. Qt gives the
// IPv4 number and the port in host order, hence htonl and htons; the IPv6 bytes are in network
// order already and are copied as they are.
sockaddr_storage socketAddress(const QHostAddress& address, quint16 port)
{
    sockaddr_storage storage {};
    bool isIPv4 = false;
    const quint32 v4 = address.toIPv4Address(&isIPv4);
    if (isIPv4) {
        auto& in = reinterpret_cast<sockaddr_in&>(storage);
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(v4);
        in.sin_port = htons(port);
    } else {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(storage);
        in6.sin6_family = AF_INET6;
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        std::memcpy(&in6.sin6_addr, v6.c, sizeof in6.sin6_addr);
        in6.sin6_port = htons(port);
    }
    return storage;
}

} // namespace

WireGuardManager::WireGuardManager(const QString& userName, const QString& password, QObject* parent,
                                   quint16 statusPort)
    : VpnManagerBase(QByteArray(), 0, userName, password, parent)
    , m_statusPort(statusPort)
{
    // One usable IPv6 server of the two is enough for true. With this as the context object, Qt
    // drops the connection when the manager is destroyed, although the parser singleton lives on.
    connect(&Tunnel::Parser::instance(), &Tunnel::Parser::dnsIPv6Pushed, this, [this](const Tunnel::DNS& dns) {
        emit dnsIPv6Pushed(isValidDnsIPv6(dns.ipv6Primary) || isValidDnsIPv6(dns.ipv6Secondary));
    });
}

WireGuardManager::~WireGuardManager() = default;

void WireGuardManager::start()
{
    // This signal goes out before the bind, and a failed bind is only logged: neither signal of
    // this method tells a receiver that the port was obtained.
    emit listenStarted();
    qDebug().noquote() << "WireGuardManager: Listening server started";
    m_socket = std::make_shared<QUdpSocket>();
    // Exclusively: a socket that shares the address lets any local user bind it too and take the
    // status lines (the kernel hands a datagram to one of the sharers).
    if (!m_socket->bind(QHostAddress(QHostAddress::LocalHost), m_statusPort, QUdpSocket::DontShareAddress))
        qDebug().noquote() << "WireGuardManager: Cannot listen for status lines:" << m_socket->errorString();
    connect(m_socket.get(), &QUdpSocket::readyRead, this, &WireGuardManager::readPendingDatagrams);
    emit bytecountActivated();
}

void WireGuardManager::createPasswordFile()
{
    m_passwordFilePath = QStringLiteral("no-need");
    // The lookup belongs before the tunnel's routes exist, since a later one could find the tunnel
    // itself. The result waits in m_routeGateway for the first byte count.
    m_routeGateway = QString::fromStdString(platform::bestRouteGateway(kGatewayProbeAddress));
}

// The false result tells the caller that no shutdown was started from here; socketMissing may be
// null.
bool WireGuardManager::shutdownTunnel(bool* socketMissing)
{
    if (socketMissing)
        *socketMissing = false;
    return false;
}

bool WireGuardManager::softReset(bool tcp)
{
    Q_UNUSED(tcp)
    return false;
}

void WireGuardManager::onCommand(QString command)
{
    Q_UNUSED(command)
}

void WireGuardManager::stopListening()
{
    // This drops only the member's reference. A readPendingDatagrams call further up the stack
    // holds its own, so the socket is destroyed when that call returns.
    m_socket.reset();
}

void WireGuardManager::readRemaining(int timeoutMs)
{
    Q_UNUSED(timeoutMs)
    // Datagrams the controller sent before it ended are in the socket's queue already.
    readPendingDatagrams();
}

void WireGuardManager::readPendingDatagrams()
{
    // The socket may go while a line is handled (a receiver stops listening).
    const std::shared_ptr<QUdpSocket> socket = m_socket;
    while (socket && socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (!datagram.isValid())
            break;
        // Anyone on this machine can send to the port; only the service's controller (root) is
        // believed, as only root's OpenVPN is on the management line.
        const sockaddr_storage sender = socketAddress(datagram.senderAddress(), quint16(datagram.senderPort()));
        // The check needs both ends of the datagram; the receiving end is the address that start
        // binds.
        const sockaddr_storage receiver = socketAddress(QHostAddress(QHostAddress::LocalHost), m_statusPort);
        if (!platform::isDatagramFromRoot(sender, receiver)) {
            qWarning().noquote() << "WireGuardManager: Refused a status datagram from"
                                 << datagram.senderAddress().toString() + QLatin1Char(':')
                                            + QString::number(datagram.senderPort())
                                 << "that root did not send";
            // A refused datagram is skipped without ending the loop, so a stranger's packet does
            // not hold back genuine lines queued behind it.
            continue;
        }
        // A datagram is handled as one line; nothing splits it at line breaks.
        handleLine(QString::fromUtf8(datagram.data()));
    }
}

void WireGuardManager::reportState(State state)
{
    // The state is kept (without the base's log line) so that a driver that learns of the
    // tunnel program's start only after the first lines still finds it.
    m_state = state;
    emit stateChanged(state);
}

// The first matching test wins, so the order matters: a line with both PUSH_REPLY and
// ROUTE_GATEWAY goes to the parser and not to routeGatewayHandler. The first three markers must
// open the line, the others may stand anywhere in it.
void WireGuardManager::handleLine(const QString& line)
{
    if (line.startsWith(QLatin1String(">BYTECOUNT:"))) {
        bytecountHandler(line);
    } else if (line.startsWith(QLatin1String(">CONNECTED:"))) {
        qDebug().noquote() << "WireguardManager: Received CONNECTED state";
        // A name left from an earlier tunnel must not be announced for this one, so the device
        // name has to arrive after the connected line.
        m_deviceName.clear();
        reportState(TunnelUp);
    } else if (line.startsWith(QLatin1String(">DISCONNECTED:"))) {
        qDebug().noquote() << "WireguardManager: Received DISCONNECTED state";
        reportState(TunnelDown);
    } else if (line.contains(QLatin1String("PUSH_REPLY"))) {
        Tunnel::Parser::instance().setPushLog(line);
    } else if (line.contains(QLatin1String(">ERROR:"))) {
        qDebug().noquote() << "WireguardManager: Received ERROR state";
        reportState(TunnelError);
    } else if (line.contains(QLatin1String(">DEVNAME:"))) {
        const QStringList parts = line.split(QStringLiteral(">DEVNAME:"), Qt::SkipEmptyParts);
        if (!parts.isEmpty())
            m_deviceName = parts.first();
    } else if (line.contains(QLatin1String("ROUTE_GATEWAY"))) {
        routeGatewayHandler(line);
    }
}

void WireGuardManager::bytecountHandler(const QString& line)
{
    // Copying and clearing before the signal makes the announcement happen once, even if a
    // receiver causes another line to be handled meanwhile. The gateway below follows the same
    // pattern.
    if (!m_deviceName.isEmpty()) {
        const QString device = m_deviceName;
        m_deviceName.clear();
        emit deviceOpened(device);
    }
    if (!m_routeGateway.isEmpty()) {
        const QString gateway = m_routeGateway;
        m_routeGateway.clear();
        emit assignRouteGateway(gateway);
        qDebug().noquote() << "DefaultGateway: " + gateway;
    }
    // For ">BYTECOUNT:1024,2048" the split leaves "1024,2048", and the signal carries 1024 and
    // 2048. A repeated marker is logged and the first part used; a body without exactly two fields
    // is dropped.
    const QStringList parts = line.split(QStringLiteral(">BYTECOUNT:"), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        qDebug().noquote() << "WireguardManager: bytecountHandler: Wrong message format:" << ">BYTECOUNT:"
                           << "was not found.";
        return;
    }
    if (parts.size() > 1)
        qDebug().noquote() << "WireguardManager: bytecountHandler: Wrong message format:" << ">BYTECOUNT:"
                           << "appeared more than once:" << parts.size();
    const QStringList fields = parts.first().split(QLatin1Char(','));
    if (fields.size() != 2) {
        qDebug().noquote() << "WireguardManager: Bytecount handler: Unexpected message format: Message body:"
                           << fields;
        return;
    }
    emit bytecount(fields.at(0).trimmed().toLongLong(), fields.at(1).trimmed().toLongLong());
}

void WireGuardManager::routeGatewayHandler(const QString& line)
{
    bool found = false;
    for (const QString& piece : line.split(QLatin1Char(','))) {
        if (!piece.contains(QLatin1String("ROUTE_GATEWAY")))
            continue;
        const QStringList words = piece.split(QLatin1Char(' '));
        if (words.size() < 2)
            continue;
        emit assignRouteGateway(words.at(1).section(QLatin1Char('/'), 0, 0));
        found = true;
    }
    if (!found)
        qDebug().noquote() << QStringLiteral("Internal error: can't parse '%1' line").arg("ROUTE_GATEWAY");
}

} // namespace Vaxo
} // namespace Vaxon
