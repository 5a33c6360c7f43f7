/*
 * Holds the management dialogue with an OpenVPN process: it listens on the IPv6 loopback address,
 * takes one connection from a root-owned peer and turns the lines it reads into signals and state
 * changes. onReadyRead() cuts the input into lines, dispatch() picks a handler by prefix, and
 * answers go back over the same socket. createPasswordFile() has to run before OpenVPN connects,
 * since its password also answers the prompt. m_stopping marks an end that was asked for, so that
 * onError() does not report it as a failure; m_awaitedAnswer ties an "ERROR:" line to the
 * credential sent last.
 */
#include "vaxo/openvpnmanager.h"

#include "vaxo/tunnelconnection.h"
#include "vaxo/tunnelparser.h"

#include "utils/temporaryfile.h"

#include "platform/tcp_link.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QThread>

namespace Vaxon {
namespace Vaxo {

namespace {

const char kPasswordAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kPasswordLength = 64;
constexpr quint8 kMaxConnectRetries = 10;

QString makeManagementPassword()
{
    // sizeof counts the ending zero, hence 63 - 1 = 62 characters. The limit is 256 / 62 * 62 =
    // 248: byte 247 gives index 61, the '9', while 248 to 255 are drawn again, since modulo 62
    // they would favour the first eight characters.
    constexpr quint32 alphabetSize = sizeof kPasswordAlphabet - 1;
    // Whole multiples of the alphabet only, so that every character is equally likely.
    constexpr quint32 limit = 256 / alphabetSize * alphabetSize;
    QString password;
    while (password.size() < kPasswordLength) {
        const quint32 byte = QRandomGenerator::system()->generate() & 0xffu;
        if (byte < limit)
            password += QLatin1Char(kPasswordAlphabet[byte % alphabetSize]);
    }
    return password;
}

// A line break (or any other control character) would let a value start a new command.
bool holdsControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        // Tabs are refused along with line breaks; characters from 0x80 up pass.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// The message field of a ">LOG:" record, or the empty text.
QString logMessage(const QString& line)
{
    // ">LOG:100,I,Initialization Sequence Completed" gives the three fields "100", "I" and the
    // message. A message with a comma of its own is returned up to that comma, which is why
    // logHandler() searches the whole line for most of its cases.
    const QStringList parts = line.split(QStringLiteral(">LOG:"), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        qDebug().noquote() << "LogParser: Wrong message format:" << ">LOG:" << "was not found.";
        return QString();
    }
    if (parts.size() > 1)
        qDebug().noquote() << "LogParser: Wrong message format:" << ">LOG:" << "appeared more than once:"
                           << parts.size();
    const QStringList fields = parts.first().split(QLatin1Char(','));
    if (fields.size() < 3) {
        qWarning().noquote() << "LogParser: Unexpected log message format: Unsupported number of fields. Expected"
                             << "number is 3. Received number:" << fields.size();
        return QString();
    }
    return fields.at(2);
}

} // namespace

// Static, so that a manager made for the next attempt still knows how recent the last hold was.
QDateTime OpenVpnManager::s_lastHoldRequest;

OpenVpnManager::OpenVpnManager(const QString& userName, const QString& password, QObject* parent, quint16 port)
    : VpnManagerBase(QByteArrayLiteral("::1"), port, userName, password, parent)
    , m_server(new QTcpServer(this))
{
    // One hold gets one release: the timer must not repeat the commands.
    m_releaseTimer.setSingleShot(true);
    connect(&m_releaseTimer, &QTimer::timeout, this, &OpenVpnManager::onReleaseSuccessReply);
    connect(m_server, &QTcpServer::acceptError, this, &OpenVpnManager::onAcceptError);
    connect(m_server, &QTcpServer::newConnection, this, &OpenVpnManager::onNewConnection);
}

OpenVpnManager::~OpenVpnManager() = default;

quint16 OpenVpnManager::listeningPort() const
{
    // With port 0 the system picks a free port, which only the listening server knows. Before
    // start(), and again once the server has closed, this is the configured number.
    return m_server->isListening() ? m_server->serverPort() : m_port;
}

QString OpenVpnManager::quotedPassword(const QString& password)
{
    QString escaped = password;
    // Backslashes go first; done second, this would double the ones added for the quotes. Example:
    // a"b\c becomes a"b\\c, then a\"b\\c, and then gets its outer quotes.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString OpenVpnManager::quotedUserName(const QString& userName)
{
    // Always quoted: OpenVPN reads a bare word that starts with '#' or ';' as a comment.
    return quotedPassword(userName);
}

void OpenVpnManager::start()
{
    m_server->setMaxPendingConnections(1);
    const QHostAddress host(QString::fromLatin1(m_host));
    if (m_server->listen(host, m_port)) {
        qDebug().noquote() << "OpenVpnManager: Listening for incoming connection on" << host.toString()
                           << m_server->serverPort();
        // Emitted only when the port is open, so OpenVPN can be started on this signal and will
        // find a listener.
        emit listenStarted();
    } else {
        qCritical().noquote() << "OpenVpnManager: Start: server listen error:" << host.toString() << m_port
                              << m_server->serverError() << m_server->errorString();
    }
    qDebug().noquote() << "OpenVpnManager: Listening server started";
}

void OpenVpnManager::onAcceptError(QAbstractSocket::SocketError socketError)
{
    qDebug().noquote() << "OpenVpnManager: acceptError:" << socketError << m_server->errorString();
}

void OpenVpnManager::createPasswordFile()
{
    // Each call makes a new password and replaces the one onReadyRead() answers with, so an
    // OpenVPN started with an earlier file would no longer be answered correctly.
    m_managementPassword = makeManagementPassword();
    auto file = std::make_unique<TemporaryFile>();
    if (!file->open()) {
        qCritical().noquote() << "OpenVpnManager: Cannot open file for writing!";
        return;
    }
    QTextStream stream(file.get());
    stream << m_managementPassword << '\n';
    stream.flush();
    // The text passes two buffers, the stream's and the file's. Both are flushed and checked
    // before the path is published, so a half-written file does not become the current one.
    if (stream.status() != QTextStream::Ok || !file->flush()) {
        qCritical().noquote() << "OpenVpnManager: Cannot write the password file:" << file->errorString();
        return;
    }
    file->close();
    m_passwordFilePath = file->fileName();
    // The member owns the file object until removePasswordFile() or the next successful call lets
    // it go.
    m_passwordFile = std::move(file);
}

void OpenVpnManager::removePasswordFile()
{
    m_passwordFile.reset();
}

void OpenVpnManager::readRemaining(int timeoutMs)
{
    if (!m_socket)
        return;
    // What the toolkit took in already, whose readyRead may not have been delivered yet.
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
    // OpenVPN is gone: all it said, and the line's end, is in the socket already, unless a copy
    // of its socket left in some other process keeps the line open. Nothing more will come from
    // OpenVPN then, so only what is there is read; the GUI waits for nothing.
    const QScopedValueRollback<bool> readingRemaining(m_readingRemaining, true);
    // A zero wait returns at once, but the loop goes on as long as more data is found; the clock
    // bounds that.
    QElapsedTimer reading;
    reading.start();
    // The body is empty because waitForReadyRead() emits readyRead, which runs onReadyRead(). The
    // socket pointer is tested on every turn, since the disconnected handler clears it when the
    // line ends.
    while (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && reading.elapsed() < timeoutMs
           && m_socket->waitForReadyRead(0)) {
    }
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        qWarning().noquote() << "OpenVpnManager: The management line is still open after OpenVPN ended";
}

bool OpenVpnManager::peerIsRoot(QTcpSocket* socket) const
{
    // An owner that cannot be determined refuses the peer just as a wrong one does; 0 is root's
    // user id.
    const auto owner = platform::tcpPeerSocketOwner(static_cast<int>(socket->socketDescriptor()));
    return owner && *owner == 0;
}

void OpenVpnManager::onNewConnection()
{
    while (QTcpSocket* candidate = m_server->nextPendingConnection()) {
        // Only the OpenVPN the service started (root) may hear the management and account
        // passwords; a local user who connects first is shut out before anything is sent.
        if (m_socket || !peerIsRoot(candidate)) {
            qWarning().noquote() << "OpenVpnManager: Refused a management connection from"
                                 << candidate->peerAddress().toString() << candidate->peerPort()
                                 << (m_socket ? "(already served)" : "(not the service's OpenVPN)");
            // abort() drops the link at once, without waiting for unsent data.
            candidate->abort();
            candidate->deleteLater();
            continue;
        }
        // A new link starts with a clean flag: left over from the last shutdown, it would make
        // onError() swallow real failures.
        m_stopping = false;
        qDebug().noquote() << "OpenVpnManager: New connection";
        m_socket = candidate;
        // One OpenVPN is served per start(); with the port closed, a further attempt needs start()
        // again.
        m_server->close();
        // The dialogue is short lines, each waiting for the other side's answer: neither our
        // lines nor the acknowledgements of OpenVPN's may be held back (about 40 ms each time).
        candidate->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        platform::acknowledgePromptly(static_cast<int>(candidate->socketDescriptor()));
        // The socket is the sender, so it is deleted later. The comparison keeps the end of an old
        // socket from clearing the pointer to a newer one.
        connect(candidate, &QTcpSocket::disconnected, this, [this, candidate] {
            candidate->deleteLater();
            if (m_socket == candidate)
                m_socket = nullptr;
        });
        connect(candidate, &QTcpSocket::connected, this,
                [candidate] { qDebug() << "OpenVpnManager: QTcpSocket::connected:" << candidate; });
        connect(candidate, &QTcpSocket::readyRead, this, &OpenVpnManager::onReadyRead);
        connect(candidate, &QTcpSocket::errorOccurred, this, &OpenVpnManager::onError);
        // Bytes that came with the connection do not raise readyRead again.
        if (candidate->bytesAvailable() > 0)
            onReadyRead();
    }
}

void OpenVpnManager::onReadyRead()
{
    if (!m_socket)
        return;
    // OpenVPN writes its answers line by line; each waits for our acknowledgement of the last.
    platform::acknowledgePromptly(static_cast<int>(m_socket->socketDescriptor()));
    if (!m_socket->canReadLine()) {
        // The password prompt comes without a line end, so canReadLine() cannot announce it.
        // peek() leaves the bytes in place, so the start of an ordinary line is still there when
        // its rest arrives.
        if (m_socket->peek(m_socket->bytesAvailable()) == "ENTER PASSWORD:") {
            m_socket->readAll();
            const QByteArray answer = (m_managementPassword + QStringLiteral("\r\n")).toUtf8();
            const bool sent = m_socket->write(answer) == answer.size();
            qDebug().noquote() << "OpenVpnManager: Sent initial data:" << (sent ? "true" : "false");
            return;
        }
        // A line cut across two reads stays buffered until its end arrives.
        qDebug().noquote() << "OpenVpnManager: onReadyRead: readyRead was emited, but can't read line:"
                           << m_socket->error() << m_socket->errorString();
        return;
    }
    // A handler may close the link, as a failed verification does, and the pointer may then be
    // null; hence the test before every line.
    while (m_socket && m_socket->canReadLine()) {
        QByteArray raw = m_socket->readLine();
        // Both "\r\n" and a bare "\n" are taken off, because handlers compare whole message texts.
        raw.replace("\r\n", "");
        if (raw.endsWith('\n'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        // Listeners get the line before its handler runs, thus ahead of the signals and state
        // changes it causes.
        emit lineReaded(line);
        dispatch(line);
    }
}

void OpenVpnManager::dispatch(const QString& line)
{
    // The first matching prefix wins, and a line that matches none is ignored here. "ERROR:"
    // counts only while a credential is unanswered, so an error reply to another command does not
    // end the attempt.
    if (line.startsWith(QLatin1String(">LOG:"))) {
        qDebug().noquote() << "OpenVpnManager: Log   record:" << line;
        logHandler(line);
    } else if (line.startsWith(QLatin1String(">STATE:"))) {
        qDebug().noquote() << "OpenVpnManager: State record:" << line;
        stateHandler(line);
    } else if (line.startsWith(QLatin1String("SUCCESS: bytecount interval changed"))) {
        qDebug().noquote() << "OpenVpnManager: Bytecount interval successfully activated";
        emit bytecountActivated();
    } else if (line.startsWith(QLatin1String(">BYTECOUNT:"))) {
        bytecountHandler(line);
    } else if (line.startsWith(QLatin1String(">INFO:OpenVPN Management Interface"))) {
        qDebug().noquote() << "OpenVpnManager: WELCOME:" << line;
    } else if (line.startsWith(QLatin1String(">HOLD:Waiting for hold release"))) {
        qDebug().noquote() << "OpenVpnManager: HOLD_RELEASE_SUCCESS:" << line;
        holdRelease();
    } else if (line.startsWith(QLatin1String(">PASSWORD:Need 'Auth' username/password"))) {
        qDebug().noquote() << "OpenVpnManager:" << line;
        sendUserName();
    } else if (line.startsWith(QLatin1String("SUCCESS: 'Auth' username entered"))) {
        qDebug().noquote() << "OpenVpnManager:" << line;
        m_awaitedAnswer = CredentialAnswer::None;
        // The password waits for the answer to the user name, so that a refusal can be assigned to
        // the right one of the two.
        sendPassword();
    } else if (line.startsWith(QLatin1String("SUCCESS: 'Auth' password entered"))) {
        m_awaitedAnswer = CredentialAnswer::None;
    } else if (line.startsWith(QLatin1String("ERROR:")) && m_awaitedAnswer != CredentialAnswer::None) {
        onCredentialRefused(line);
    } else if (line.startsWith(QLatin1String(">PASSWORD:Verification Failed"))) {
        qDebug().noquote() << "OpenVpnManager:" << line;
        setState(TunnelError);
        sendCommand(QStringLiteral("exit"), false);
        if (m_socket)
            m_socket->close();
    } else if (line.startsWith(QLatin1String("SUCCESS: real-time log notification set to ON"))) {
        qDebug().noquote() << "OpenVpnManager: LOG_ON_SUCCESS:" << line;
    }
}

void OpenVpnManager::sendUserName()
{
    // Both values are checked before the first is sent; otherwise a password that cannot be sent
    // would leave OpenVPN waiting halfway through the login.
    if (holdsControlCharacter(m_accountUserName) || holdsControlCharacter(m_accountPassword)) {
        qCritical().noquote() << "OpenVpnManager: The account credentials hold a line break; they are not sent";
        setState(TunnelError);
        sendCommand(QStringLiteral("exit"), false);
        return;
    }
    m_socket->write((QStringLiteral("username 'Auth' %1").arg(quotedUserName(m_accountUserName)) + QLatin1Char('\n'))
                            .toUtf8());
    // Set right after the write, so that the next "ERROR:" line is read as the refusal of the user
    // name.
    m_awaitedAnswer = CredentialAnswer::UserName;
    qDebug().noquote() << "OpenVpnManager: Username was entered by user";
}

void OpenVpnManager::sendPassword()
{
    if (holdsControlCharacter(m_accountPassword))
        return;
    m_socket->write((QStringLiteral("password 'Auth' ") + quotedPassword(m_accountPassword) + QLatin1Char('\n'))
                            .toUtf8());
    m_awaitedAnswer = CredentialAnswer::Password;
    qDebug().noquote() << "OpenVpnManager: Password was entered by user";
}

void OpenVpnManager::onCredentialRefused(const QString& line)
{
    // OpenVPN keeps waiting for credentials it can take; without an end here the attempt would
    // hang in its login for good.
    const bool userName = m_awaitedAnswer == CredentialAnswer::UserName;
    // Cleared after the copy above was taken: an "ERROR:" reply to the signal sent below must not
    // count as a second refusal.
    m_awaitedAnswer = CredentialAnswer::None;
    qCritical().noquote() << (userName ? "OpenVpnManager: OpenVPN did not take the user name:"
                                       : "OpenVpnManager: OpenVPN did not take the password:")
                          << line;
    // Its leaving is then the end we asked for, not a failure of the management link.
    m_stopping = true;
    setState(TunnelError);
    sendCommand(QStringLiteral("signal SIGTERM"), false);
}

void OpenVpnManager::holdRelease()
{
    const QDateTime now = QDateTime::currentDateTime();
    // Without an earlier hold, 1000 seconds stands for "long ago". secsTo() counts whole seconds,
    // so holds 2.9 seconds apart are compared as 2000 ms.
    const qint64 secs = s_lastHoldRequest.isNull() ? 1000 : s_lastHoldRequest.secsTo(now);
    // Holds in quick succession mean OpenVPN keeps restarting; the delay slows that cycle down.
    // Starting a running timer restarts it, so two such holds still give one release.
    if (secs * 1000 <= kReleaseDelayMs)
        m_releaseTimer.start(kReleaseDelayMs);
    else
        onReleaseSuccessReply();
    // Recorded for delayed holds as well, so the gap is measured from one hold to the next and not
    // from the last release.
    s_lastHoldRequest = now;
}

void OpenVpnManager::onReleaseSuccessReply()
{
    // The order matters: state, log and byte count reports are switched on while OpenVPN is still
    // held, and "hold release" comes last, so that the lines of the start itself are reported too.
    // "bytecount 1" asks for the totals every second.
    for (const char* command : { "state on", "state", "log on", "bytecount 1", "hold release" })
        sendCommand(QString::fromLatin1(command), false);
}

void OpenVpnManager::logHandler(const QString& line)
{
    // The cases below are tried in turn and each returns, so a pushed options line that also
    // contains a later keyword is handled here alone.
    if (line.contains(QLatin1String("PUSH:"))) {
        // The parser must get the line before the shared connection is read.
        Tunnel::Parser::instance().setPushLog(line);
        const Tunnel::Connection& connection = Tunnel::Connection::instance();
        if (connection.valid()) {
            // An empty text tells the receiver that the connection is valid but has no address of
            // this family; the error signals are for a connection that is not valid.
            emit assignIpV4(connection.hasLocalIPv4() ? connection.localIPv4() : QString());
            emit assignIpV6(connection.hasLocalIPv6() ? connection.localIPv6() : QString());
        } else {
            emit assignIpError();
            emit assignIpV6Error();
        }
        emit dnsIPv6Pushed(connection.hasDnsIPv6());
        return;
    }
    if (line.contains(QLatin1String("UDPv4:")) && line.contains(QLatin1String("code=49"))) {
        qDebug().noquote() << "OpenVpnManager: Can't assign requested address";
        emit assignIpError();
        return;
    }
    const QString message = logMessage(line);
    // This message is what sets TunnelUp; the CONNECTED state record is merely logged by
    // stateHandler(). The text must match exactly, so a longer message with the same beginning
    // does not count.
    if (message == QLatin1String("Initialization Sequence Completed")) {
        qDebug().noquote() << "OpenVpnManager: logHandler:" << "Initialization Sequence Completed";
        setState(TunnelUp);
        return;
    }
    if (line.contains(QLatin1String("ROUTE_GATEWAY"))) {
        bool found = false;
        for (const QString& field : line.split(QLatin1Char(','))) {
            if (!field.contains(QLatin1String("ROUTE_GATEWAY")))
                continue;
            const QStringList words = field.split(QLatin1Char(' '));
            if (words.size() >= 2) {
                // "ROUTE_GATEWAY gateway/mask IFACE=eth0" splits at the spaces into three words;
                // the second, cut at the slash, leaves "gateway".
                emit assignRouteGateway(words.at(1).section(QLatin1Char('/'), 0, 0));
                found = true;
            }
        }
        if (!found)
            qDebug().noquote() << QStringLiteral("Internal error: can't parse '%1' line").arg("ROUTE_GATEWAY");
        return;
    }
    if (line.contains(QLatin1String("opened"))
        && (line.contains(QLatin1String("wintun")) || line.contains(QLatin1String("tap-windows")))) {
        for (const QString& field : line.split(QLatin1Char(','))) {
            const int open = field.indexOf(QLatin1Char('['));
            if (open < 0)
                continue;
            const int close = field.indexOf(QLatin1Char(']'), open + 1);
            // For "device [Ethernet 2] opened" the brackets are at 7 and 18, so 18 - 7 - 1 = 10
            // characters from position 8 give "Ethernet 2". Without a closing bracket, -1 takes
            // the rest of the field.
            emit deviceOpened(field.mid(open + 1, close < 0 ? -1 : close - open - 1));
        }
        return;
    }
    // Linux names the device in the message itself: "TUN/TAP device tun0 opened".
    static const QRegularExpression linuxDevice(QStringLiteral("^TUN/TAP device (\\S+) opened$"));
    const QRegularExpressionMatch device = linuxDevice.match(message);
    if (device.hasMatch())
        emit deviceOpened(device.captured(1));
}

void OpenVpnManager::stateHandler(const QString& line)
{
    if (line.contains(QLatin1String(",ASSIGN_IP,"))) {
        // The record looks like ">STATE:100,ASSIGN_IP,,ADDRESS,,,,": the empty description gives
        // the first ",,", and the empty fields after the address give the ",,,,". The second
        // search starts behind the first find, so the address lies between the two.
        const int start = line.indexOf(QLatin1String(",,"));
        const int end = line.indexOf(QLatin1String(",,,,"), start + 2);
        if (start < 0 || end < 0) {
            qWarning().noquote() << "OpenVpnManager: stateHandler: STATE_ASSIGN_IP error: Can't parse OpenVPN process"
                                 << "state:" << line;
            return;
        }
        const QString address = line.mid(start + 2, end - start - 2);
        if (QHostAddress(address).isNull())
            qWarning().noquote() << "OpenVpnManager: stateHandler: STATE_ASSIGN_IP error: Can't validate IPv4"
                                 << "address:" << address;
        else
            emit assignIpV4(address);
    } else if (line.contains(QLatin1String("CONNECTED,SUCCESS"))) {
        qWarning().noquote() << "OpenVpnManager: stateHandler: State connected not supported anymore:"
                             << "CONNECTED,SUCCESS";
    } else if (line.contains(QLatin1String(",RECONNECTING,"))) {
        // OpenVPN is still running and tries again by itself, so this is a state of its own and
        // not an error.
        setState(TunnelReconnecting);
    } else if (line.contains(QLatin1String("ERROR:"))) {
        setState(TunnelError);
        qWarning().noquote() << "OpenVpnManager: stateHandler: State error: " << line;
    }
}

void OpenVpnManager::bytecountHandler(const QString& line)
{
    const QStringList parts = line.split(QStringLiteral(">BYTECOUNT:"), Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        qDebug().noquote() << "OpenVpnManager: bytecountHandler: Wrong message format:" << ">BYTECOUNT:"
                           << "was not found.";
        return;
    }
    if (parts.size() > 1)
        qDebug().noquote() << "OpenVpnManager: bytecountHandler: Wrong message format:" << ">BYTECOUNT:"
                           << "appeared more than once:" << parts.size();
    const QStringList fields = parts.first().split(QLatin1Char(','));
    // ">BYTECOUNT:1200,3400" gives two fields and is reported as 1200 bytes received and 3400
    // sent, the order OpenVPN uses. The 64-bit conversion leaves room for totals beyond 4 GB.
    if (fields.size() != 2) {
        qDebug().noquote() << "OpenVpnManager: Bytecount handler: Unexpected message format: Message body:" << fields;
        return;
    }
    emit bytecount(fields.at(0).toLongLong(), fields.at(1).toLongLong());
}

void OpenVpnManager::onCommand(QString command)
{
    if (!m_socket) {
        qDebug().noquote() << "OpenVpnManager: onCommand: Skip command" << command
                           << ": Socket or Management Interface is not ready...";
        return;
    }
    // Commands from outside pass only while the tunnel is up; at other times they are logged and
    // dropped, not queued. The class's own dialogue calls sendCommand() directly, because it has
    // to talk before that.
    if (m_state == TunnelUp && m_socket->isOpen() && m_socket->isWritable()) {
        sendCommand(command, false);
        return;
    }
    qCritical().noquote() << "OpenVpnManager: onCommand: Unable to send command" << command;
    qCritical().noquote() << "Dump socket status: Error/ErrorString/State:" << m_socket->error()
                          << m_socket->errorString() << m_socket->state();
}

void OpenVpnManager::sendCommand(const QString& command, bool wait)
{
    if (!m_socket)
        return;
    if (command.isEmpty())
        qDebug().noquote() << "OpenVpnManager: (Management Interface) sendCommand: The command that about to send is"
                           << "empty";
    if (!m_socket->isOpen() || !m_socket->isWritable())
        qDebug().noquote() << "OpenVpnManager: sendCommand: socket is not open" << m_socket->error()
                           << m_socket->errorString();
    else if (!m_socket->isValid())
        qDebug().noquote() << "OpenVpnManager: sendCommand: socket is not valid" << m_socket->error()
                           << m_socket->errorString();
    QTextStream stream(m_socket.data());
    stream << command << '\n';
    stream.flush();
    // Blocks the calling thread for 20 ms, with no events handled meanwhile. The callers that send
    // a signal to OpenVPN on shutdown or soft reset ask for it.
    if (wait)
        QThread::msleep(20);
}

QString OpenVpnManager::socketStateText() const
{
    QString text;
    // The stream operator prints the name of the enum value and may add a space, which trimmed()
    // removes. A missing socket reads as unconnected.
    QDebug(&text).noquote() << (m_socket ? m_socket->state() : QAbstractSocket::UnconnectedState);
    return text.trimmed();
}

bool OpenVpnManager::shutdownTunnel(bool* socketMissing)
{
    *socketMissing = false;
    // A delayed hold release must not go out to a tunnel that is being shut down.
    m_releaseTimer.stop();
    // Closed first, so that an OpenVPN that starts late finds no listener.
    if (m_server->isListening()) {
        m_server->close();
        qDebug().noquote() << "OpenVpnManager: ShutdownTunnel: listen server closed";
    }
    if (!m_socket) {
        qDebug().noquote() << "OpenVpnManager: ShutdownTunnel: Management Interface socket is null";
        *socketMissing = true;
        // True together with *socketMissing means that the state is down but no SIGTERM was sent:
        // an OpenVPN that is running has not been told to end, and the caller has to see to that.
        m_stopping = true;
        setState(TunnelDown);
        return true;
    }
    qDebug().noquote() << "OpenVpnManager: Attempting to shutdown tunnel, socket state" << socketStateText();
    qDebug().noquote() << "OpenVpnManager: [BEGIN]";
    // The one case that returns false: the socket exists but is not connected, so nothing was
    // sent, and neither the state nor m_stopping is changed.
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        qDebug().noquote() << "OpenVpnManager: Socket state was not connected";
        qDebug().noquote() << "OpenVpnManager: [END]";
        return false;
    }
    qDebug().noquote() << "OpenVpnManager: Send SIGTERM to openvpn";
    sendCommand(QStringLiteral("signal SIGTERM"), true);
    // The stopping flag first: the disconnect may report at once.
    m_stopping = true;
    // disconnectFromHost() writes out what is still buffered before it closes, so the SIGTERM line
    // is not lost; abort() would discard it.
    if (m_socket)
        m_socket->disconnectFromHost();
    setState(TunnelDown);
    qDebug().noquote() << "OpenVpnManager: [END]";
    return true;
}

// Makes the running OpenVPN restart its connection without ending the process. False means that no
// signal was sent, because the socket is missing or not connected. The state and m_stopping stay
// as they are, so the progress arrives through stateHandler() and a failing link is still
// reported.
bool OpenVpnManager::softReset(bool tcp)
{
    if (!m_socket) {
        qDebug().noquote() << "OpenVpnManager: ShutdownTunnel: Management Interface socket is null";
        return false;
    }
    qDebug().noquote() << "OpenVpnManager: Attempting to do software reset, socket state" << socketStateText();
    if (m_server->isListening()) {
        m_server->close();
        qDebug().noquote() << "OpenVpnManager: ShutdownTunnel: listen server closed";
    }
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        qDebug().noquote() << "OpenVpnManager: Socket state was not connected";
        return false;
    }
    qDebug().noquote() << "OpenVpnManager: Send SIGUSR1 to openvpn";
    // SIGUSR1 restarts the connection without reading the configuration again; SIGHUP closes
    // everything and reads it anew.
    sendCommand(QStringLiteral("signal %1").arg(tcp ? "SIGUSR1" : "SIGHUP"), true);
    return true;
}

void OpenVpnManager::stopListening()
{
    // An accepted management connection is not affected; only new ones are shut out.
    m_server->close();
}

void OpenVpnManager::onError(QAbstractSocket::SocketError socketError)
{
    // The read of what an ended OpenVPN left found nothing more: that ends the read, the link
    // did not fail (and the program it would have us stop is gone).
    if (socketError == QAbstractSocket::SocketTimeoutError && m_readingRemaining)
        return;
    qCritical().noquote() << "OpenVpnManager: Can't connect to management interface. Error: " << socketError;
    // After a shutdown that was asked for, the closing of the link is expected: it is logged above
    // but changes no state.
    if (m_stopping)
        return;
    // A refused connection is tried again after one second until the count passes the limit. Any
    // other error, or a refusal after that, ends in ManagementInterfaceError.
    if (socketError == QAbstractSocket::ConnectionRefusedError && m_connectRetryCount <= kMaxConnectRetries) {
        ++m_connectRetryCount;
        QTimer::singleShot(1000, this, &OpenVpnManager::onReconnect);
        return;
    }
    setState(ManagementInterfaceError);
}

} // namespace Vaxo
} // namespace Vaxon
