#include "management_peer.h"

#include "vaxo/openvpnmanager.h"
#include "vaxo/settings.h"
#include "vaxo/vaxoprocess.h"

#include "utils/daemonproxybase.h"

#include "platform/system_paths.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <memory>

using Vaxon::Utils::DaemonProxyBase;
using Vaxon::Vaxo::Settings;
using Vaxon::Vaxo::VaxoProcess;

namespace {

// The command channel without a service: it records what would go down the pipe and lets the
// test answer as the service would.
class FakeChannel : public DaemonProxyBase {
public:
    FakeChannel() { onConnected(); }
    void reply(const QString& name, const QString& payload)
    {
        onTextMessageReceived(QString::number(++m_replies) + QLatin1Char(',') + name + "::" + payload);
    }
    QStringList sent;

protected:
    bool openConnection() override { return true; }
    void closeConnection() override {}
    void disconnectAll() override {}
    bool reconnect() override { return true; }
    void connectMessageSignal() override {}
    bool isConnected() override { return true; }
    std::uint64_t write(const QString& line) override
    {
        sent << line.section(QLatin1Char(','), 1);
        return std::uint64_t(line.size());
    }

private:
    int m_replies = 0;
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHostIPv6, 0);
    return probe.serverPort();
}

QString staticKey()
{
    QString key = "-----BEGIN OpenVPN Static key V1-----\n";
    for (int i = 0; i < 16; ++i)
        key += QString(32, QLatin1Char('a')) + "\n";
    return key + "-----END OpenVPN Static key V1-----\n";
}

class VaxoProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings store(QStringLiteral("Vaxo Labs"), QStringLiteral("VAXO Client"));
        store.setValue("Deployment/openVpnCertificateAuthority",
                       "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
        store.setValue("Deployment/openVpnStaticKey", staticKey());
        store.sync();
        m_process.setTunnelLogPathSource([] { return QStringLiteral("/tmp/vaxo-unit.vaxo.log"); });
        m_process.setManagementPort(m_port);
        m_process.setDaemonProxy(&m_channel);
        QObject::connect(&m_process, &VaxoProcess::stateChanged, [this](const QString& word) { m_words << word; });
    }

    bool startOpenVpn(const QString& password = "secret")
    {
        return m_process.start("192.0.2.10", QVariantList { 1194 }, "vaxo-user", password, false, false, false, "",
                               {});
    }

    // Up to the point where OpenVPN, started by the service, has reached the management port.
    void startTunnelProgram(std::unique_ptr<ManagementPeer>& peer)
    {
        ASSERT_TRUE(startOpenVpn());
        m_channel.reply("killvaxo", "FINISHED::status::0");
        m_channel.reply("openvpn", "STARTED::status::0");
        peer = std::make_unique<ManagementPeer>(m_port);
        ASSERT_TRUE(peer->connected());
    }

    QString lastSent() const { return m_channel.sent.isEmpty() ? QString() : m_channel.sent.last(); }

    quint16 m_port = freePort();
    Settings m_settings { [] { return false; } };
    FakeChannel m_channel;
    VaxoProcess m_process { &m_settings, nullptr, 200 };
    QStringList m_words;
};

TEST_F(VaxoProcessTest, ConnectAndDisconnectFollowTheServiceAndTheManagementLine)
{
    QSignalSpy internalIp(&m_process, &VaxoProcess::internalIpChanged);
    ASSERT_TRUE(startOpenVpn());
    EXPECT_EQ(lastSent(), "killvaxo openvpn");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Prepare);
    // While preparing a second request is answered and ignored; nothing is sent.
    EXPECT_TRUE(startOpenVpn());
    EXPECT_EQ(lastSent(), "killvaxo openvpn");

    m_channel.reply("killvaxo", "FINISHED::status::0");
    ASSERT_TRUE(lastSent().startsWith("startvaxo openvpn \"")) << lastSent().toStdString();
    EXPECT_TRUE(lastSent().endsWith("\"/tmp/vaxo-unit.vaxo.log\""));
    EXPECT_FALSE(lastSent().contains("secret"));

    m_channel.reply("openvpn", "STARTED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Started);
    EXPECT_FALSE(startOpenVpn());

    ManagementPeer peer(m_port);
    ASSERT_TRUE(peer.connected());
    peer.say("ENTER PASSWORD:");
    ASSERT_TRUE(peer.heard("\r\n"));
    peer.say(">HOLD:Waiting for hold release:0\r\n");
    ASSERT_TRUE(peer.heard("hold release\n", 3000));
    peer.say(">PASSWORD:Need 'Auth' username/password\r\n");
    ASSERT_TRUE(peer.heard("username 'Auth' \"vaxo-user\"\n"));
    peer.say("SUCCESS: 'Auth' username entered, but not yet verified\r\n");
    ASSERT_TRUE(peer.heard("password 'Auth' \"secret\"\n"));
    peer.say(">STATE:1,ASSIGN_IP,,10.8.0.2,,,,\r\n>LOG:1,I,Initialization Sequence Completed\r\n");
    ASSERT_TRUE(waitUntil([&] { return m_process.nativeState() == VaxoProcess::Connected; }));
    EXPECT_EQ(m_process.internalIp(), "10.8.0.2");
    EXPECT_TRUE(m_process.connectionTime().isValid());

    EXPECT_TRUE(m_process.stop());
    EXPECT_TRUE(peer.heard("signal SIGTERM\n"));
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Disconnecting);
    // OpenVPN ended by its signal: its exit code does not matter while disconnecting.
    m_channel.reply("openvpn", "FINISHED::status::143");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
    EXPECT_EQ(internalIp.last().at(0).toString(), "None");
    // The stop and the manager's TunnelDown both announce the disconnect.
    EXPECT_EQ(m_words, QStringList({ "prepare", "started", "connected", "disconnecting", "disconnecting", "stopped" }));
}

TEST_F(VaxoProcessTest, DisconnectWhilePreparingStartsNoTunnel)
{
    ASSERT_TRUE(startOpenVpn());
    EXPECT_TRUE(m_process.stop());
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
    m_channel.reply("killvaxo", "FINISHED::status::0");
    for (const QString& sent : m_channel.sent)
        EXPECT_FALSE(sent.startsWith("startvaxo")) << sent.toStdString();
    EXPECT_EQ(m_process.manager(), nullptr);
}

TEST_F(VaxoProcessTest, DisconnectAfterTheStartRequestTakesItBack)
{
    ASSERT_TRUE(startOpenVpn());
    m_channel.reply("killvaxo", "FINISHED::status::0");
    ASSERT_TRUE(lastSent().startsWith("startvaxo"));
    EXPECT_TRUE(m_process.stop());
    EXPECT_EQ(lastSent(), "killvaxo openvpn");
    m_channel.reply("openvpn", "STARTED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Disconnecting);
    m_channel.reply("killvaxo", "FINISHED::status::0");
    m_channel.reply("openvpn", "FINISHED::status::143");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
}

TEST_F(VaxoProcessTest, ABadServerEntryEndsTheStartInError)
{
    EXPECT_FALSE(m_process.start("192.0.2.10\nup /bin/sh", QVariantList { 1194 }, "u", "p", false, false, false, "",
                                 {}));
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Error);
    EXPECT_FALSE(m_process.stop());
    for (const QString& sent : m_channel.sent)
        EXPECT_FALSE(sent.contains("vaxo ")) << sent.toStdString();
}

TEST_F(VaxoProcessTest, AManagementPasswordFileThatCannotBeWrittenEndsTheStartInError)
{
    ASSERT_TRUE(startOpenVpn());
    // The tunnel config folder becomes unusable after the configuration was written.
    const QString folder = QString::fromStdString(platform::tunnelConfigDirectory());
    const QString aside = folder + ".aside";
    ASSERT_TRUE(QDir().rename(folder, aside));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    m_channel.reply("killvaxo", "FINISHED::status::0");
    const VaxoProcess::State state = m_process.nativeState();
    const QStringList sent = m_channel.sent;

    QFile::remove(folder);
    QDir().rename(aside, folder);
    // A start request without its password file is refused by the service without a reply:
    // the attempt would wait for ever.
    for (const QString& line : sent)
        EXPECT_FALSE(line.startsWith("startvaxo")) << line.toStdString();
    EXPECT_EQ(state, VaxoProcess::Error);
}

TEST_F(VaxoProcessTest, ServiceRepliesEndTheAttempt)
{
    ASSERT_TRUE(startOpenVpn());
    m_channel.reply("killvaxo", "FINISHED::status::0");
    m_channel.reply("openvpn", "STARTED::status::2");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Error);

    ASSERT_TRUE(startOpenVpn());
    m_channel.reply("killvaxo", "FINISHED::status::0");
    m_channel.reply("openvpn", "STARTED::status::0");
    m_channel.reply("openvpn", "FINISHED::status::1");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Error);

    ASSERT_TRUE(startOpenVpn());
    emit m_channel.disconnect();
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
}

TEST_F(VaxoProcessTest, AddressErrorsGiveOneNetworkErrorAndALaterRestore)
{
    std::unique_ptr<ManagementPeer> peer;
    startTunnelProgram(peer);
    peer->say(">LOG:1,W,write UDPv4: Cannot assign requested address (code=49)\r\n"
             ">LOG:1,W,write UDPv4: Cannot assign requested address (code=49)\r\n");
    ASSERT_TRUE(waitUntil([&] { return m_words.contains("networkrestored"); }, 3000));
    EXPECT_EQ(m_words.count("networkerror"), 1);
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Started);
}

TEST_F(VaxoProcessTest, StopBeforeOpenVpnReachedTheManagementPortEndsAtOnce)
{
    ASSERT_TRUE(startOpenVpn());
    m_channel.reply("killvaxo", "FINISHED::status::0");
    m_channel.reply("openvpn", "STARTED::status::0");
    QSignalSpy words(&m_process, &VaxoProcess::stateChanged);
    EXPECT_TRUE(m_process.stop());
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
    ASSERT_EQ(words.count(), 2);
    EXPECT_EQ(words.at(0).at(0).toString(), "disconnecting");
    // Nothing listens any more: OpenVPN cannot get in and stays out.
    ManagementPeer late(m_port);
    EXPECT_FALSE(late.connected());
}

TEST_F(VaxoProcessTest, TunnelStateReportedBeforeTheServiceAnswersIsKept)
{
    ASSERT_TRUE(startOpenVpn());
    m_channel.reply("killvaxo", "FINISHED::status::0");
    ManagementPeer peer(m_port);
    ASSERT_TRUE(peer.connected());
    peer.say(">STATE:1,RECONNECTING,connection-failed,,,,,\r\n");
    ASSERT_TRUE(waitUntil([&] { return m_process.manager()->state() == Vaxon::Vaxo::VpnManagerBase::TunnelReconnecting; }));
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Prepare);
    m_channel.reply("openvpn", "STARTED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Reconnecting);
}

TEST_F(VaxoProcessTest, LogLinesBecomeMonitorCodes)
{
    QSignalSpy codes(&m_process, &VaxoProcess::monitorLogChanged);
    QSignalSpy devices(&m_process, &VaxoProcess::deviceOpened);
    std::unique_ptr<ManagementPeer> peer;
    startTunnelProgram(peer);
    peer->say(">LOG:1,I,TUN/TAP device vxtest0 opened\r\n>LOG:1,W,AUTH: Received control message: AUTH_FAILED\r\n"
             ">PASSWORD:Verification Failed: 'Auth'\r\n");
    ASSERT_TRUE(waitUntil([&] { return m_process.nativeState() == VaxoProcess::Error; }));
    ASSERT_EQ(codes.count(), 1);
    EXPECT_EQ(codes.at(0).at(0).toString(), "auth_error");
    ASSERT_EQ(devices.count(), 1);
    EXPECT_EQ(m_process.deviceId(), "vxtest0");
    EXPECT_EQ(m_process.deviceIndex(), -1);
    // OpenVPN leaves normally after refused credentials.
    m_channel.reply("openvpn", "FINISHED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
}

} // namespace
