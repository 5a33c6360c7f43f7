/*
 * Checks how WireGuardManager turns status datagrams on a local UDP port into the signals of
 * VpnManagerBase. The fixture starts a manager on a free port, a StatusSender sends it lines, and
 * a Recorder writes down the resulting signals as text. Delivery is asynchronous, so the tests end
 * each batch with a count line of known numbers and wait for its report. Push lines also go
 * through the parser and connection singletons, whose contents outlive a single test.
 */
#include "log_capture.h"
#include "management_peer.h"
#include "status_sender.h"

#include "vaxo/tunnelconnection.h"
#include "vaxo/tunnelparser.h"
#include "vaxo/wireguardmanager.h"

#include <QStringList>

#include <gtest/gtest.h>

using Vaxon::Vaxo::VpnManagerBase;
using Vaxon::Vaxo::WireGuardManager;
namespace Tunnel = Vaxon::Vaxo::Tunnel;

namespace {

// Everything the listener reports, as short texts in the order it came.
class Recorder {
public:
    explicit Recorder(WireGuardManager& manager)
    {
        // The manager and the parser both outlive a recorder. Tying the connections to this
        // context object cuts them when the recorder goes, so a later signal cannot write into a
        // destroyed list.
        QObject* const context = &m_context;
        QObject::connect(&manager, &VpnManagerBase::bytecount, context, [this](qlonglong in, qlonglong out) {
            events << QStringLiteral("bytecount %1 %2").arg(in).arg(out);
        });
        QObject::connect(&manager, &VpnManagerBase::deviceOpened, context,
                         [this](const QString& device) { events << "device " + device; });
        QObject::connect(&manager, &VpnManagerBase::assignRouteGateway, context,
                         [this](const QString& ip) { events << "gateway " + ip; });
        QObject::connect(&manager, &VpnManagerBase::stateChanged, context,
                         [this](VpnManagerBase::State state) { events << "state " + VpnManagerBase::stateName(state); });
        QObject::connect(&manager, &VpnManagerBase::dnsIPv6Pushed, context,
                         [this](bool pushed) { events << QStringLiteral("dns6 %1").arg(pushed); });
        // This signal comes from the shared parser, not from the manager. The flag prints as a
        // digit, so a push line that parsed well reads "push 1".
        QObject::connect(&Tunnel::Parser::instance(), &Tunnel::Parser::pushReplyParsed, context,
                         [this](bool ok) { events << QStringLiteral("push %1").arg(ok); });
        // Both signals have the same signature, so one loop connects them, and IPv4 and IPv6
        // addresses get the same "address" prefix.
        for (auto signal : { &VpnManagerBase::assignIpV4, &VpnManagerBase::assignIpV6 })
            QObject::connect(&manager, signal, context, [this](const QString& ip) { events << "address " + ip; });
    }

    QStringList events;

private:
    // Declared after events, so it is destroyed first and the connections end while the list still
    // exists.
    QObject m_context;
};

// Joins the reports into one string so that a failed comparison prints readably. No reports give
// an empty string.
std::string text(const QStringList& events)
{
    return events.join(QStringLiteral(" | ")).toStdString();
}

class WireGuardManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Started here and not in a member initialiser because m_listen must be connected first,
        // or the listenStarted signal would be missed.
        m_manager.start();
        ASSERT_EQ(started.size(), 1) << "listenStarted comes first, once";
    }

    // Sends the lines, then a last line whose report shows that all before it were handled.
    QStringList reportsOf(const QList<QByteArray>& lines)
    {
        // Lives only for this call, so each batch reports its own lines and nothing from earlier
        // ones.
        Recorder recorder(m_manager);
        for (const QByteArray& line : lines)
            m_sender.send(line);
        // Test lines must not use the counts 7,7 themselves, since every such report is removed
        // below. The closing line acts as ordinary counts too: a device name still pending from
        // the batch is reported with it.
        m_sender.send(">BYTECOUNT:7,7\n");
        EXPECT_TRUE(waitUntil([&] { return recorder.events.contains("bytecount 7 7"); }));
        recorder.events.removeAll("bytecount 7 7");
        return recorder.events;
    }

    // The order of these members matters: the manager and the sender both read m_port when they
    // are built, and m_listen needs the finished manager.
    quint16 m_port = StatusSender::freePort();
    QStringList started;
    WireGuardManager m_manager { "vaxo-user", "secret", nullptr, m_port };
    StatusSender m_sender { m_port };
    QMetaObject::Connection m_listen = QObject::connect(&m_manager, &VpnManagerBase::listenStarted,
                                                       [this] { started << "listen"; });
};

} // namespace

TEST(WireGuardManagerBasics, ListensOnlyAfterAnnouncingAndHasNothingToSend)
{
    const quint16 port = StatusSender::freePort();
    WireGuardManager manager("u", "p", nullptr, port);
    QStringList order;
    QObject::connect(&manager, &VpnManagerBase::listenStarted, [&] { order << "listenStarted"; });
    QObject::connect(&manager, &VpnManagerBase::bytecountActivated, [&] { order << "bytecountActivated"; });
    manager.start();
    // Compared right after start() with no waiting, so both signals must be emitted inside that
    // call and in this order.
    EXPECT_EQ(order, QStringList({ "listenStarted", "bytecountActivated" }));

    manager.createPasswordFile();
    EXPECT_EQ(manager.passwordFilePath(), "no-need");
    // Begins as true so that the check below proves shutdownTunnel wrote false into it.
    bool socketMissing = true;
    EXPECT_FALSE(manager.shutdownTunnel(&socketMissing));
    EXPECT_FALSE(socketMissing);
    EXPECT_FALSE(manager.softReset(true));
    EXPECT_FALSE(manager.softReset(false));

    // Once released, the port is free for the next attempt's listener.
    manager.stopListeningServer();
    QUdpSocket next;
    EXPECT_TRUE(next.bind(QHostAddress(QHostAddress::LocalHost), port));
}

TEST_F(WireGuardManagerTest, StatusLinesBecomeTheManagersSignals)
{
    // One table row: the lines sent as separate datagrams, and the reports expected from them in
    // order.
    struct Case {
        const char* name;
        QList<QByteArray> lines;
        QStringList reports;
    };
    // All rows run on the same manager, so state carries over from one to the next. Two rows in
    // succession expect "state TunnelUp", which means a repeated state is reported again. In the
    // device row wg-vaxo replaces wg-a before any counts arrive, so only wg-vaxo is reported, just
    // ahead of "bytecount 1 2", and the counts 3 and 4 come without a name. The count
    // 18446744073709 does not fit in 32 bits.
    const QList<Case> cases = {
        { "counts before any device name", { ">BYTECOUNT:10,20\n" }, { "bytecount 10 20" } },
        { "counts without a line feed", { ">BYTECOUNT:0,18446744073709\n" }, { "bytecount 0 18446744073709" } },
        { "the last device name goes with the next counts",
          { ">DEVNAME:wg-a", ">DEVNAME:wg-vaxo", ">BYTECOUNT:1,2\n", ">BYTECOUNT:3,4\n" },
          { "device wg-vaxo", "bytecount 1 2", "bytecount 3 4" } },
        { "connected", { ">CONNECTED:" }, { "state TunnelUp" } },
        { "connected forgets a device name", { ">DEVNAME:wg-a", ">CONNECTED:", ">BYTECOUNT:1,2\n" },
          { "state TunnelUp", "bytecount 1 2" } },
        { "disconnected", { ">DISCONNECTED:" }, { "state TunnelDown" } },
        { "error", { ">ERROR:" }, { "state TunnelError" } },
        { "no interface changes nothing", { ">NO WG INTERFACE:" }, {} },
        { "a push line that also says error is a push line",
          { ">LOG:1,,PUSH: Received control message: 'PUSH_REPLY,>ERROR:" }, { "dns6 0", "push 1" } },
        { "route gateway", { ">LOG:x,ROUTE_GATEWAY 10.1.2.1/255.255.255.0,y" }, { "gateway 10.1.2.1" } },
        { "a route gateway without its address", { "ROUTE_GATEWAY" }, {} },
        { "counts of the wrong shape", { ">BYTECOUNT:1\n", ">BYTECOUNT:1,2,3\n", ">BYTECOUNT:" }, {} },
        { "anything else", { "hello", "", ">CONNECTED", "CONNECTED:" }, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(reportsOf(c.lines)), text(c.reports)) << c.name;
}

TEST_F(WireGuardManagerTest, ThePushLineOfTheControllerFillsTheConnection)
{
    const QByteArray push = ">LOG:1,,PUSH: Received control message: 'PUSH_REPLY,dhcp-option DNS 192.0.2.53,"
                            "dhcp-option DNS 2001:db8::53,ifconfig-ipv6 fd00:64::5 fd00:64::5,"
                            "ifconfig 10.64.0.5 10.64.0.5";
    // The flag in "dns6 1" comes from the IPv6 DNS option in the line; a push line without one
    // gives "dns6 0".
    EXPECT_EQ(text(reportsOf({ push })), "dns6 1 | push 1");
    // The connection is shared and the next push line goes through the same parser, so its values
    // are checked before that line is sent.
    const auto& connection = Tunnel::Connection::instance();
    EXPECT_EQ(connection.dnsIPv4List(), QStringList({ "192.0.2.53" }));
    EXPECT_EQ(connection.localIPv6(), "fd00:64::5");
    // The controller's lines name no addresses to the driver: they reach it through the parser.
    EXPECT_TRUE(reportsOf({ ">LOG:1,,PUSH: Received control message: 'PUSH_REPLY,dhcp-option DNS 192.0.2.53,"
                            "ifconfig-ipv6  ,ifconfig 10.64.0.5 10.64.0.5" })
                        .filter("address")
                        .isEmpty());
}

TEST_F(WireGuardManagerTest, TheDefaultGatewayGoesWithTheFirstCounts)
{
    // Needed for the gateway report: the table of status lines never makes this call and expects
    // counts to come without a gateway.
    m_manager.createPasswordFile();
    // Whatever this machine's gateway is: it is reported once, before the first counts.
    const QStringList first = reportsOf({ ">DEVNAME:wg-vaxo", ">BYTECOUNT:1,2\n" });
    // Stops the test here if reports are missing, because first() and last() need a list that is
    // not empty. Two is the least: the device and the counts, with a gateway between them if the
    // machine has one.
    ASSERT_GE(first.size(), 2);
    EXPECT_EQ(first.first(), "device wg-vaxo");
    EXPECT_EQ(first.last(), "bytecount 1 2");
    EXPECT_LE(first.filter("gateway").size(), 1);
    EXPECT_TRUE(reportsOf({ ">BYTECOUNT:3,4\n" }).filter("gateway").isEmpty());
}

TEST_F(WireGuardManagerTest, LinesFromAnotherUserChangeNothing)
{
    // Set up before any line is sent, so that no refusal message is missed.
    LogCapture log;
    Recorder recorder(m_manager);
    // These lines come from the same local address as the accepted ones, so the sending user is
    // what decides. Each would cause a report or leave a device name behind if it were taken.
    for (const QByteArray& line : { QByteArray(">CONNECTED:"), QByteArray(">ERROR:"), QByteArray(">DEVNAME:evil"),
                                    QByteArray(">BYTECOUNT:99,99\n"),
                                    QByteArray(">LOG:1,,PUSH: Received control message: 'PUSH_REPLY,"
                                               "dhcp-option DNS 203.0.113.66,ifconfig-ipv6  ,ifconfig 1.2.3.4 1.2.3.4") })
        ASSERT_TRUE(m_sender.sendAsNobody(line));
    m_sender.send(">BYTECOUNT:1,1\n");
    ASSERT_TRUE(waitUntil([&] { return recorder.events.contains("bytecount 1 1"); }));
    // Also shows that the refused device name was not kept, since a pending name would have been
    // reported ahead of these counts.
    EXPECT_EQ(text(recorder.events), "bytecount 1 1");
    // One message for each of the five refused lines; the accepted line adds none.
    EXPECT_EQ(log.lines().filter("WireGuardManager: Refused a status datagram from 127.0.0.1:").size(), 5)
            << log.lines().join('\n').toStdString();
    EXPECT_EQ(m_manager.state(), VpnManagerBase::TunnelDown);
}

TEST_F(WireGuardManagerTest, NoOtherUserCanTakeTheStatusLines)
{
    // Tried while the manager is listening on this port, since SetUp has already started it.
    EXPECT_FALSE(anotherUserCanShare(m_port));
    // The lines still arrive here.
    EXPECT_EQ(text(reportsOf({ ">BYTECOUNT:1,2\n" })), "bytecount 1 2");
}
