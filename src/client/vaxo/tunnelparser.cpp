/*
 * Turns the comma-separated lines a tunnel reports into fields of the shared Connection and
 * announces them by signals. A push line is grouped into options by name before its DNS and
 * interface addresses are picked out; the two kinds of state line are read by field position.
 * Addresses are stored before they are announced, so a slot can read them from the Connection.
 * Only a push line changes the Connection's validity.
 */
#include "vaxo/tunnelparser.h"

#include "utils/utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMap>
#include <QStringList>

#include <map>

namespace Vaxon {
namespace Vaxo {
namespace Tunnel {

namespace {

const QString kDnsWord = QStringLiteral("DNS");

// Option name -> all its values, in name order; a repeated option appends to its list.
QMap<QString, QStringList> readOptions(const QString& text)
{
    QMap<QString, QStringList> options;
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString& part : parts) {
        QStringList words = part.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        QString name;
        // A bare word gets the placeholder "exist" as its value; a bare ifconfig therefore gives a
        // null local address, since that text is no address.
        if (words.size() == 1 && words.first() == part) {
            name = part;
            words = QStringList{ QStringLiteral("exist") };
        } else {
            name = words.takeFirst();
        }
        // "dhcp-option DNS A,dhcp-option DNS B" becomes one entry, dhcp-option with the values
        // DNS, A, DNS, B.
        options[name] += words;
    }
    return options;
}

// First a null slot, then the secondary (a later address replaces an earlier secondary).
void placeAddress(QHostAddress& primary, QHostAddress& secondary, const QHostAddress& address)
{
    if (primary.isNull())
        primary = address;
    else
        secondary = address;
}

} // namespace

Parser::Parser()
{
    // Lets queued connections carry these types. The names are spelled as in the signal
    // declarations, because Qt looks them up by that text.
    qRegisterMetaType<Vaxon::Vaxo::Tunnel::DNS>("Vaxon::Vaxo::Tunnel::DNS");
    qRegisterMetaType<Vaxon::Vaxo::Tunnel::CONNECTED>("Vaxon::Vaxo::Tunnel::CONNECTED");
    qRegisterMetaType<Vaxon::Vaxo::Tunnel::CC_ERROR>("Vaxon::Vaxo::Tunnel::CC_ERROR");
}

QString Parser::errorString() const
{
    static const std::map<int, QString> texts = {
        { NoError, QCoreApplication::translate("Parser", "No errors") },
        { ErrorUnknown, QCoreApplication::translate("Parser", "Error unknown") },
    };
    const auto found = texts.find(m_error);
    return found == texts.end() ? QString() : found->second;
}

void Parser::setPushLog(QString pushLog)
{
    Connection& connection = Connection::instance();
    connection.m_pushText = pushLog;
    const bool ok = parsePush(pushLog);
    if (ok) {
        dump();
        if (connection.hasLocalIPv4() || connection.hasLocalIPv6())
            emit localIpPushed(connection.localIPv4(), connection.localIPv6());
        if (connection.hasDnsIPv4())
            emit dnsIPv4Pushed(connection.dns());
        // Unlike the IPv4 signal, this goes out after every good push, even one without an IPv6
        // server, so a receiver has to look at the addresses.
        emit dnsIPv6Pushed(connection.dns());
    } else {
        m_error = ErrorUnknown;
        emit pushReplyParseError(m_error);
    }
    // Comes after the address signals: their directly connected slots still see the previous
    // validity, while those of validChanged find the addresses in place.
    connection.setValid(ok);
    emit pushReplyParsed(ok);
}

bool Parser::parsePush(const QString& text)
{
    // Returns before anything is cleared, so the addresses of an earlier push stay.
    if (!text.contains(QLatin1Char(','))) {
        qDebug().noquote() << QStringLiteral("PUSH: log line") << text << QStringLiteral("could not be parsed");
        return false;
    }

    Connection& connection = Connection::instance();
    // placeAddress() fills the first null slot, so with an old primary left in place a new server
    // would land in the secondary.
    connection.m_dns = DNS();
    connection.m_localIPv6.clear();
    connection.m_localIPv6Second.clear();
    connection.m_localIPv4.clear();
    connection.m_localIPv4Second.clear();
    connection.m_pushText.clear();

    const QMap<QString, QStringList> options = readOptions(text);
    // Options come in name order, dhcp-option ahead of ifconfig and ifconfig-ipv6. A bad DNS entry
    // thus ends the loop before a local address is read, and those stay cleared.
    for (auto option = options.cbegin(); option != options.cend(); ++option) {
        const QStringList& values = option.value();
        if (option.key() == QLatin1String("dhcp-option")) {
            for (const QString& value : values) {
                // The word recurs before each address of a repeated option; any other value must
                // be an address, or the whole push fails.
                if (value == kDnsWord)
                    continue;
                // Strict forms only: these addresses end up in the resolver configuration.
                if (Utils::isValidIPv4(value)) {
                    placeAddress(connection.m_dns.ipv4Primary, connection.m_dns.ipv4Secondary, QHostAddress(value));
                } else if (Utils::isValidIPv6(value)) {
                    placeAddress(connection.m_dns.ipv6Primary, connection.m_dns.ipv6Secondary, QHostAddress(value));
                } else {
                    qWarning().noquote()
                            << QStringLiteral("Parser: PUSH: DNS parse error: Unable to identify IP protocol of the address:")
                            << value;
                    // A failed push leaves nothing half-read behind, not even the servers before it.
                    connection.m_dns = DNS();
                    return false;
                }
            }
        } else if (option.key() == QLatin1String("ifconfig-ipv6")) {
            const QString first = values.value(0);
            if (!first.contains(QLatin1Char('/'))) {
                connection.m_localIPv6 = QHostAddress(first);
                if (values.size() > 1)
                    connection.m_localIPv6Second = QHostAddress(values.at(1));
            } else {
                // The prefix length is cut off, A/64 giving A, because QHostAddress does not parse
                // it and would be null.
                connection.m_localIPv6 = QHostAddress(first.section(QLatin1Char('/'), 0, 0));
            }
        } else if (option.key() == QLatin1String("ifconfig")) {
            connection.m_localIPv4 = QHostAddress(values.value(0));
            if (values.size() > 1)
                connection.m_localIPv4Second = QHostAddress(values.at(1));
        }
    }
    return true;
}

void Parser::dump() const
{
    const Connection& connection = Connection::instance();
    qDebug().noquote() << QStringLiteral("Parser: Dump PUSH-message data");
    if (!connection.localIPv4().isEmpty())
        qDebug().noquote() << QStringLiteral("Parser: Assigned IPv4") << connection.localIPv4();
    if (!connection.localIPv6().isEmpty())
        qDebug().noquote() << QStringLiteral("Parser: Assigned IPv6") << connection.localIPv6();
    if (!connection.dnsIPv4List().isEmpty())
        qDebug().noquote() << QStringLiteral("Parser: IPv4 DNS list:") << connection.dnsIPv4List();
    if (!connection.dnsIPv6List().isEmpty())
        qDebug().noquote() << QStringLiteral("Parser: IPv6 DNS list:") << connection.dnsIPv6List();
}

void Parser::setStateAssignIpLog(QString stateAssignIpLog)
{
    Connection& connection = Connection::instance();
    connection.m_assignIpText = stateAssignIpLog;
    if (!stateAssignIpLog.contains(QLatin1Char(','))) {
        qDebug().noquote() << QStringLiteral("ASSIGN_IP: log line") << stateAssignIpLog
                           << QStringLiteral("could not be parsed");
        return;
    }
    // Empty fields are kept because positions count: "1,ASSIGN_IP,,A,,,,," has A at index 3 and an
    // empty last field.
    const QStringList fields = stateAssignIpLog.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (fields.size() > 3)
        connection.m_assignedIPv4 = QHostAddress(fields.at(3));
    if (!fields.last().isEmpty())
        connection.m_assignedIPv6 = QHostAddress(fields.last());
    if (!connection.m_assignedIPv4.isNull())
        emit ipv4Assigned(connection.m_assignedIPv4.toString());
    if (!connection.m_assignedIPv6.isNull())
        emit ipv6Assigned(connection.m_assignedIPv6.toString());
}

void Parser::setStateConnectedLog(QString stateConnectedLog)
{
    CONNECTED& record = Connection::instance().m_connection;
    record.text = stateConnectedLog;
    // The new text is already stored, but status and addresses keep their earlier values.
    if (!stateConnectedLog.contains(QLatin1Char(','))) {
        if (!stateConnectedLog.isEmpty())
            qDebug().noquote() << QStringLiteral("CONNECTED: log line") << stateConnectedLog
                               << QStringLiteral("could not be parsed");
        return;
    }
    const QStringList fields = stateConnectedLog.split(QLatin1Char(','), Qt::KeepEmptyParts);
    // value() gives an empty string past the end, so a line with fewer than three fields counts as
    // not connected. The addresses of the earlier record remain.
    if (fields.value(1) != QLatin1String("CONNECTED") || fields.value(2) != QLatin1String("SUCCESS")) {
        record.status = CONNECTED::NotConnected;
        return;
    }
    record.status = CONNECTED::Success;
    // "1,CONNECTED,SUCCESS,A,B,1194,,,C" gives local A, server B, port 1194 and local IPv6 C. A
    // missing address becomes null, an unreadable port 0.
    record.localAddress = QHostAddress(fields.value(3));
    record.serverAddress = QHostAddress(fields.value(4));
    record.serverPort = fields.value(5).toInt();
    if (!fields.last().isEmpty())
        record.localIPv6Address = QHostAddress(fields.last());
    emit connected(record);
}

// Sends no signal, so receivers are not told that the data is gone. The code set by a failed push
// is cleared only here.
void Parser::reset()
{
    Connection::instance().reset();
    m_error = NoError;
}

} // namespace Tunnel
} // namespace Vaxo
} // namespace Vaxon
