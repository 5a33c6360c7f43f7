// The pushed-settings parser over real OpenVPN 2.6 lines (captured from a server started with
// "server 10.8.0.0 255.255.255.0", "topology subnet", pushed DNS servers, and once with
// "server-ipv6 fd00:8::/64"), the WireGuard controller's imitation of them, and malformed lines.
#include "vaxo/tunnelconnection.h"
#include "vaxo/tunnelparser.h"

#include "log_capture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Vaxon::Vaxo::Tunnel;

namespace {

// The closing quote follows tun-mtu here, so it does not touch any address the parser reads.
const QString kOpenVpnPush = QStringLiteral(
        ">LOG:1797479693,,PUSH: Received control message: 'PUSH_REPLY,dhcp-option DNS 10.8.0.1,dhcp-option DNS "
        "10.8.0.53,route-gateway 10.8.0.1,topology subnet,ifconfig 10.8.0.2 255.255.255.0,peer-id 0,cipher "
        "AES-256-GCM,protocol-flags cc-exit tls-ekm dyn-tls-crypt,tun-mtu 1500'");
// ifconfig-ipv6 stands before ifconfig in this line, so a search for the bare word "ifconfig"
// would meet the wrong option first.
const QString kOpenVpnPushIPv6 = QStringLiteral(
        ">LOG:1797479699,,PUSH: Received control message: 'PUSH_REPLY,dhcp-option DNS 10.8.0.1,dhcp-option DNS "
        "10.8.0.53,dhcp-option DNS fd00:8::1,tun-ipv6,route-gateway 10.8.0.1,topology subnet,ifconfig-ipv6 "
        "fd00:8::1000/64 fd00:8::1,ifconfig 10.8.0.2 255.255.255.0,peer-id 0,cipher AES-256-GCM,protocol-flags "
        "cc-exit tls-ekm dyn-tls-crypt,tun-mtu 1500'");
// Like the controller's text, this has no closing quote; the cases append their options directly.
const QString kWireGuardPrefix = QStringLiteral(">LOG:1,,PUSH: Received control message: 'PUSH_REPLY,");

// One line and what the connection must hold afterwards. Failing cases expect empty fields,
// because a failed parse clears the earlier values. Local IPv6 addresses are expected in short
// form, DNS servers with all eight groups written out.
struct PushCase {
    const char* name;
    QString line;
    bool ok;
    QString localIPv4;
    QString localIPv6;
    QStringList dnsIPv4;
    QStringList dnsIPv6;
};

class ParserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Parser::instance().reset();
        // The parser and the connection are singletons, and reset() leaves the valid flag alone,
        // so the flag has to be cleared separately for each test.
        Connection::instance().setValid(false);
    }
    Parser& parser = Parser::instance();
    Connection& connection = Connection::instance();
};

} // namespace

TEST_F(ParserTest, PushLinesGiveTheirAddressesAndDnsServers)
{
    const QString dns6 = QStringLiteral("fd00:0008:0000:0000:0000:0000:0000:0001");
    const PushCase cases[] = {
        { "OpenVPN 2.6, IPv4 only", kOpenVpnPush, true, "10.8.0.2", "", { "10.8.0.1", "10.8.0.53" }, {} },
        { "OpenVPN 2.6 with IPv6", kOpenVpnPushIPv6, true, "10.8.0.2", "fd00:8::1000", { "10.8.0.1", "10.8.0.53" },
          { dns6 } },
        { "WireGuard controller",
          kWireGuardPrefix + "dhcp-option DNS 192.0.2.53,dhcp-option DNS 192.0.2.54,ifconfig-ipv6 fd00:64::5 "
                             "fd00:64::5,ifconfig 10.64.0.5 10.64.0.5",
          true, "10.64.0.5", "fd00:64::5", { "192.0.2.53", "192.0.2.54" }, {} },
        { "WireGuard without DNS",
          kWireGuardPrefix + ",ifconfig-ipv6 fd00:64::5 fd00:64::5,ifconfig 10.64.0.5 10.64.0.5", true, "10.64.0.5",
          "fd00:64::5", {}, {} },
        { "WireGuard without IPv6", kWireGuardPrefix + "dhcp-option DNS 192.0.2.53,ifconfig-ipv6  ,ifconfig 10.64.0.5 10.64.0.5",
          true, "10.64.0.5", "", { "192.0.2.53" }, {} },
        { "WireGuard without IPv4", kWireGuardPrefix + "dhcp-option DNS 192.0.2.53,ifconfig-ipv6 fd00:64::5 fd00:64::5,ifconfig  ",
          true, "", "fd00:64::5", { "192.0.2.53" }, {} },
        { "three IPv4 servers: the middle one is lost",
          kWireGuardPrefix + "dhcp-option DNS 10.0.0.1,dhcp-option DNS 10.0.0.2,dhcp-option DNS 10.0.0.3,ifconfig 10.0.0.9 10.0.0.9",
          true, "10.0.0.9", "", { "10.0.0.1", "10.0.0.3" }, {} },
        { "IPv6 with prefix length", kWireGuardPrefix + "ifconfig-ipv6 fd00::5/64 fd00::1", true, "", "fd00::5", {}, {} },
        { "DNS servers of both families",
          kWireGuardPrefix + "dhcp-option DNS fd00::53,dhcp-option DNS 10.0.0.1,dhcp-option DNS fe80::1,dhcp-option DNS fd00::54",
          true, "", "", { "10.0.0.1" },
          { "fd00:0000:0000:0000:0000:0000:0000:0053", "fd00:0000:0000:0000:0000:0000:0000:0054" } },
        { "a pushed DOMAIN fails the whole parse", kOpenVpnPush + ",dhcp-option DOMAIN example.org", false, "", "", {}, {} },
        { "an address of three numbers", kWireGuardPrefix + "dhcp-option DNS 10.8.0,ifconfig 10.0.0.9 10.0.0.9", false, "",
          "", {}, {} },
        { "a hostname as DNS server", kWireGuardPrefix + "dhcp-option DNS dns.example.org", false, "", "", {}, {} },
        { "DNS as the last option keeps the closing quote", kWireGuardPrefix + "ifconfig 10.0.0.9 10.0.0.9,dhcp-option DNS 10.0.0.1'",
          false, "", "", {}, {} },
        { "no comma at all", QStringLiteral("PUSH: Received control message: 'PUSH_REPLY'"), false, "", "", {}, {} },
        { "empty text", QString(), false, "", "", {}, {} },
        { "garbage in ifconfig gives no address", kWireGuardPrefix + "ifconfig 10.0.0.999 x,ifconfig-ipv6 zz::1 y", true,
          "", "", {}, {} },
    };
    for (const PushCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from a parsed line each time so that a failure must also clear what was there.
        parser.setPushLog(kOpenVpnPushIPv6);
        // Without a valid record beforehand, the checks after a failing line could not show that
        // anything was cleared.
        ASSERT_TRUE(connection.valid());
        // The spies are created after the preparing push so that they count only the signals of
        // the line under test.
        QSignalSpy parsed(&parser, &Parser::pushReplyParsed);
        QSignalSpy parseError(&parser, &Parser::pushReplyParseError);
        QSignalSpy dns4(&parser, &Parser::dnsIPv4Pushed);
        QSignalSpy dns6(&parser, &Parser::dnsIPv6Pushed);
        QSignalSpy local(&parser, &Parser::localIpPushed);

        parser.setPushLog(c.line);

        // This signal comes exactly once per line, for failures too; its argument carries the
        // outcome.
        ASSERT_EQ(parsed.count(), 1);
        EXPECT_EQ(parsed.at(0).at(0).toBool(), c.ok);
        EXPECT_EQ(connection.valid(), c.ok);
        EXPECT_EQ(parseError.count(), c.ok ? 0 : 1);
        // The DNS signals follow different rules: the IPv6 one comes with every successful parse,
        // even without an IPv6 server, the IPv4 one only when there is an IPv4 server.
        EXPECT_EQ(dns6.count(), c.ok ? 1 : 0);
        EXPECT_EQ(dns4.count(), c.ok && !c.dnsIPv4.isEmpty() ? 1 : 0);
        const bool hasLocal = !c.localIPv4.isEmpty() || !c.localIPv6.isEmpty();
        // One signal covers both families, so a single local address of either kind is enough.
        EXPECT_EQ(local.count(), c.ok && hasLocal ? 1 : 0);
        // The two lines without a comma are judged only by their signals, the valid flag and the
        // error text.
        if (c.line.contains(QLatin1Char(','))) {
            EXPECT_EQ(connection.localIPv4(), c.localIPv4);
            EXPECT_EQ(connection.localIPv6(), c.localIPv6);
            EXPECT_EQ(connection.dnsIPv4List(), c.dnsIPv4);
            EXPECT_EQ(connection.dnsIPv6List(), c.dnsIPv6);
            EXPECT_EQ(connection.hasDnsIPv4(), !c.dnsIPv4.isEmpty());
            EXPECT_EQ(connection.hasDnsIPv6(), !c.dnsIPv6.isEmpty());
            EXPECT_TRUE(connection.pushText().isEmpty());
        }
        if (!c.ok) {
            EXPECT_EQ(parser.errorString(), QStringLiteral("Error unknown"));
        }
        // The error stays set until reset, so without this call one failing case would let the
        // error check of a later one pass by itself.
        parser.reset();
    }
}

TEST_F(ParserTest, ParsedPushKeepsSecondValuesAndSignalsTheRecord)
{
    QSignalSpy local(&parser, &Parser::localIpPushed);
    QSignalSpy dns4(&parser, &Parser::dnsIPv4Pushed);
    QSignalSpy valid(&connection, &Connection::validChanged);
    LogCapture log;
    parser.setPushLog(kOpenVpnPushIPv6);
    // The second value of ifconfig is kept as an address as well, here the netmask.
    EXPECT_EQ(connection.localIPv4Second(), QHostAddress(QStringLiteral("255.255.255.0")));
    EXPECT_EQ(connection.localIPv6Second(), QHostAddress());
    ASSERT_EQ(local.count(), 1);
    // The IPv4 address comes first; the prefix length /64 has been cut from the IPv6 one.
    EXPECT_EQ(local.at(0), (QVariantList{ "10.8.0.2", "fd00:8::1000" }));
    ASSERT_EQ(dns4.count(), 1);
    // The signal carries one record with the servers of both families. With a single IPv6 server,
    // the second IPv6 place stays null.
    const DNS dns = dns4.at(0).at(0).value<DNS>();
    EXPECT_EQ(dns.ipv4Primary, QHostAddress(QStringLiteral("10.8.0.1")));
    EXPECT_EQ(dns.ipv4Secondary, QHostAddress(QStringLiteral("10.8.0.53")));
    EXPECT_EQ(dns.ipv6Primary, QHostAddress(QStringLiteral("fd00:8::1")));
    EXPECT_TRUE(dns.ipv6Secondary.isNull());
    // SetUp cleared the flag, so this push is a real change from false to true.
    EXPECT_EQ(valid.count(), 1);
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Parser: Dump PUSH-message data")));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Parser: Assigned IPv4 10.8.0.2")));

    // The same line again: still valid, no second validChanged.
    parser.setPushLog(kOpenVpnPushIPv6);
    EXPECT_EQ(valid.count(), 1);
    EXPECT_EQ(parser.errorString(), QStringLiteral("No errors"));
}

TEST_F(ParserTest, FailedParseWarnsAndResetKeepsValid)
{
    LogCapture log;
    // The option's keyword is read where the parser expects an address, so the warning names
    // DOMAIN and not example.org.
    parser.setPushLog(kWireGuardPrefix + "dhcp-option DOMAIN example.org");
    EXPECT_TRUE(log.lines().contains(
            QStringLiteral("Parser: PUSH: DNS parse error: Unable to identify IP protocol of the address: DOMAIN")));
    EXPECT_EQ(parser.error(), ErrorUnknown);
    // The error stays until reset, even over a later good parse.
    parser.setPushLog(kOpenVpnPush);
    // The error and the valid flag are independent: this push succeeded and made the connection
    // valid, yet the old error is still reported.
    EXPECT_EQ(parser.error(), ErrorUnknown);
    parser.reset();
    EXPECT_EQ(parser.error(), NoError);
    // reset() drops the addresses and the error but not the valid flag. Code that needs an invalid
    // connection has to call setValid(false) itself.
    EXPECT_TRUE(connection.valid());
    EXPECT_EQ(connection.localIPv4(), QString());
    EXPECT_TRUE(connection.dnsIPv4List().isEmpty());
}

TEST_F(ParserTest, StateRecordsOfOpenVpn)
{
    QSignalSpy ipv4(&parser, &Parser::ipv4Assigned);
    QSignalSpy ipv6(&parser, &Parser::ipv6Assigned);
    QSignalSpy connected(&parser, &Parser::connected);

    // The fields are separated by commas: the fourth is the IPv4 address and the ninth the IPv6
    // address. This line has only eight fields, so no IPv6 signal may follow.
    parser.setStateAssignIpLog(QStringLiteral(">STATE:1797479693,ASSIGN_IP,,10.8.0.2,,,,"));
    EXPECT_EQ(ipv4.count(), 1);
    EXPECT_EQ(ipv4.at(0).at(0).toString(), QStringLiteral("10.8.0.2"));
    EXPECT_EQ(ipv6.count(), 0);
    parser.setStateAssignIpLog(QStringLiteral(">STATE:1797479699,ASSIGN_IP,,10.8.0.2,,,,,fd00:8::1000"));
    ASSERT_EQ(ipv6.count(), 1);
    EXPECT_EQ(ipv6.at(0).at(0).toString(), QStringLiteral("fd00:8::1000"));
    {
        LogCapture log;
        parser.setStateAssignIpLog(QStringLiteral("ASSIGN_IP"));
        EXPECT_EQ(log.lines(), QStringList{ "ASSIGN_IP: log line ASSIGN_IP could not be parsed" });
        // The raw text is kept even though the line could not be parsed.
        EXPECT_EQ(connection.assignIpText(), QStringLiteral("ASSIGN_IP"));
    }

    // In a CONNECTED record, the fourth field is the local address, the fifth and sixth are the
    // server's address and port, and the ninth is the local IPv6 address. Status 0 stands for
    // SUCCESS.
    parser.setStateConnectedLog(QStringLiteral(">STATE:1797479699,CONNECTED,SUCCESS,10.8.0.2,192.0.2.1,1194,,,fd00:8::1000"));
    ASSERT_EQ(connected.count(), 1);
    const CONNECTED record = connected.at(0).at(0).value<CONNECTED>();
    EXPECT_EQ(record.status, 0);
    EXPECT_EQ(record.localAddress, QHostAddress(QStringLiteral("10.8.0.2")));
    EXPECT_EQ(record.serverAddress, QHostAddress(QStringLiteral("192.0.2.1")));
    EXPECT_EQ(record.serverPort, 1194);
    EXPECT_EQ(record.localIPv6Address, QHostAddress(QStringLiteral("fd00:8::1000")));

    // IPv4 only: the IPv6 address keeps its initial value.
    parser.reset();
    parser.setStateConnectedLog(QStringLiteral(">STATE:1797479693,CONNECTED,SUCCESS,10.8.0.2,192.0.2.1,1194,,"));
    EXPECT_EQ(connection.connection().localIPv6Address, QHostAddress(QHostAddress::AnyIPv6));

    // From here on the spy counts over all the following lines. The single signal expected at the
    // end therefore also proves that the failed, empty and unparsable ones sent none.
    connected.clear();
    // Another state name gives status -1, and so does CONNECTED with a result other than SUCCESS,
    // even when its addresses are complete.
    parser.setStateConnectedLog(QStringLiteral(">STATE:1797479677,RECONNECTING,tls-error,,,,,"));
    EXPECT_EQ(connection.connection().status, -1);
    parser.setStateConnectedLog(QStringLiteral(">STATE:1,CONNECTED,ERROR,10.8.0.2,192.0.2.1,1194,,"));
    EXPECT_EQ(connection.connection().status, -1);
    {
        LogCapture log;
        // Empty text is passed over silently; only the line without any comma leaves a log entry,
        // so the list holds exactly one.
        parser.setStateConnectedLog(QString());
        parser.setStateConnectedLog(QStringLiteral("CONNECTED"));
        EXPECT_EQ(log.lines(), QStringList{ "CONNECTED: log line CONNECTED could not be parsed" });
    }
    // Missing fields leave the addresses null and the port 0.
    parser.setStateConnectedLog(QStringLiteral("1,CONNECTED,SUCCESS"));
    ASSERT_EQ(connected.count(), 1);
    EXPECT_TRUE(connection.connection().serverAddress.isNull());
    EXPECT_EQ(connection.connection().serverPort, 0);
    EXPECT_EQ(connection.connection().text, QStringLiteral("1,CONNECTED,SUCCESS"));
}

// After a reset the connection record holds the "any" addresses, not null ones, while the assigned
// IPv4 address does become null. Status 0 is also the value of a successful record, so the status
// alone does not tell whether a connection was ever reported; the empty text does.
TEST_F(ParserTest, ResetRestoresTheInitialConnectionRecord)
{
    parser.setStateConnectedLog(QStringLiteral(">STATE:1,CONNECTED,SUCCESS,10.8.0.2,192.0.2.1,1194,,"));
    parser.setStateAssignIpLog(QStringLiteral(">STATE:1,ASSIGN_IP,,10.8.0.2,,,,"));
    parser.reset();
    EXPECT_EQ(connection.connection().serverAddress, QHostAddress(QHostAddress::AnyIPv4));
    EXPECT_EQ(connection.connection().localAddress, QHostAddress(QHostAddress::AnyIPv4));
    EXPECT_EQ(connection.connection().status, 0);
    EXPECT_TRUE(connection.connection().text.isEmpty());
    EXPECT_TRUE(connection.assignedIPv4().isNull());
    EXPECT_TRUE(connection.assignIpText().isEmpty());
}
