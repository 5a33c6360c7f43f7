/*
 * Checks how ConnectionSettings follows the DNS servers in pushed OpenVPN log lines. Text goes
 * into the parser's setPushLog, the parsed servers reach the settings, and the tests read the
 * lists and count the change signals. Both objects are singletons whose state outlives a test, so
 * the fixture first restores a known one. A spy counts from its creation, so it must be made after
 * any preparing push.
 */
#include "vaxo/connectionsettings.h"
#include "vaxo/tunnelconnection.h"
#include "vaxo/tunnelparser.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Vaxon::Vaxo;

namespace {

// Ends with a comma and leaves the quote open so that options can be appended.
const QString kPrefix = QStringLiteral(">LOG:1,,PUSH: Received control message: 'PUSH_REPLY,");
const QString kBothFamilies =
        kPrefix + "dhcp-option DNS 10.8.0.1,dhcp-option DNS fd00:8::1,ifconfig-ipv6 fd00:8::1000/64 fd00:8::1,ifconfig 10.8.0.2 255.255.255.0";
const QString kNoDns = kPrefix + "ifconfig 10.8.0.2 255.255.255.0";
// The server is pushed as fd00:8::1, but the list holds all eight groups written out.
const QString kFull6 = QStringLiteral("fd00:0008:0000:0000:0000:0000:0000:0001");

class ConnectionSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings.setIPv6Activated(false);
        // A push without DNS servers empties what an earlier test left in the lists.
        Tunnel::Parser::instance().setPushLog(kNoDns);
    }
    ConnectionSettings& settings = ConnectionSettings::instance();
    Tunnel::Parser& parser = Tunnel::Parser::instance();
};

} // namespace

TEST_F(ConnectionSettingsTest, IPv6ServersComeInOnlyWithIPv6Activated)
{
    QSignalSpy ipv6(&settings, &ConnectionSettings::ipv6DNSListChanged);
    parser.setPushLog(kBothFamilies);
    EXPECT_EQ(settings.ipv4DNSList(), QStringList{ "10.8.0.1" });
    EXPECT_TRUE(settings.ipv6DNSList().isEmpty());
    EXPECT_EQ(settings.DNSList(), QStringList{ "10.8.0.1" });
    EXPECT_EQ(ipv6.count(), 0);

    // Activation brings in the server from the earlier push; no new push is needed.
    settings.setIPv6Activated(true);
    EXPECT_EQ(settings.ipv6DNSList(), QStringList{ kFull6 });
    EXPECT_EQ(settings.DNSList(), (QStringList{ "10.8.0.1", kFull6 }));
    EXPECT_EQ(ipv6.count(), 1);
}

TEST_F(ConnectionSettingsTest, SamePushTwiceChangesNothing)
{
    settings.setIPv6Activated(true);
    parser.setPushLog(kBothFamilies);
    QSignalSpy all(&settings, &ConnectionSettings::DNSListChanged);
    QSignalSpy ipv4(&settings, &ConnectionSettings::ipv4DNSListChanged);
    QSignalSpy ipv6(&settings, &ConnectionSettings::ipv6DNSListChanged);
    parser.setPushLog(kBothFamilies);
    EXPECT_EQ(all.count() + ipv4.count() + ipv6.count(), 0);
}

TEST_F(ConnectionSettingsTest, PushWithoutDnsEmptiesTheListsThatWereFilled)
{
    parser.setPushLog(kBothFamilies); // IPv6 not active: only the IPv4 list is filled
    QSignalSpy all(&settings, &ConnectionSettings::DNSListChanged);
    QSignalSpy ipv4(&settings, &ConnectionSettings::ipv4DNSListChanged);
    QSignalSpy ipv6(&settings, &ConnectionSettings::ipv6DNSListChanged);
    parser.setPushLog(kNoDns);
    EXPECT_TRUE(settings.DNSList().isEmpty());
    EXPECT_EQ(all.count(), 1);
    EXPECT_EQ(ipv4.count(), 1);
    // This list was empty before the push too, so nothing changed and no signal may come.
    EXPECT_EQ(ipv6.count(), 0);
}

TEST_F(ConnectionSettingsTest, SettersSignalOnlyChanges)
{
    QSignalSpy shutWall(&settings, &ConnectionSettings::shutWallActiveChanged);
    QSignalSpy tcp(&settings, &ConnectionSettings::tcp443Changed);
    const bool before = settings.shutWallActive();
    settings.setShutWallActive(!before);
    // Repeats the value just set, so the count must stay at 1.
    settings.setShutWallActive(!before);
    settings.setTcp443(!settings.tcp443());
    EXPECT_EQ(shutWall.count(), 1);
    EXPECT_EQ(tcp.count(), 1);
    EXPECT_TRUE(settings.preventDnsLeaksActive());
}
