#include "log_capture.h"
#include "management_peer.h"
#include "scripted_service.h"

#include "vaxo/openvpnmanager.h"
#include "vaxo/settings.h"
#include "vaxo/vaxoprocess.h"

#include "utils/daemonproxyipc.h"

#include "platform/system_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <functional>
#include <memory>

using Vaxon::Utils::DaemonProxyIPC;
using Vaxon::Vaxo::Settings;
using Vaxon::Vaxo::VaxoProcess;

namespace {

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
        // Before the channel's first event: it reconnects at this pace when the service is away.
        m_channel.setCheckInterval(20);
        ASSERT_TRUE(waitUntil([this] { return m_channel.hasConnection(); }));
        m_process.setDaemonProxy(&m_channel);
        // The driver's clean-up of a WireGuard tunnel of an earlier run is answered first, as
        // the service would, so that it holds back nothing of the test's own.
        ASSERT_TRUE(waitUntil([this] { return m_service->lastRequest() == "killvaxo wireguard"; }));
        m_service->replyTo("killvaxo wireguard", "killvaxo", "STARTED::status::0");
        m_service->replyTo("killvaxo wireguard", "killvaxo", "FINISHED::status::0");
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
        answerKill("FINISHED::status::0");
        answerTunnel("STARTED::status::0");
        peer = std::make_unique<ManagementPeer>(m_port);
        ASSERT_TRUE(peer->connected());
    }

    QString lastSent() const { return m_service->lastRequest(); }
    // The service's answers about the newest kill request and the newest tunnel program.
    void answerKill(const QString& payload) { m_service->replyTo("killvaxo", "killvaxo", payload); }
    void answerTunnel(const QString& payload) { m_service->replyTo("startvaxo", "openvpn", payload); }

    quint16 m_port = freePort();
    Settings m_settings { [] { return false; } };
    std::shared_ptr<ScriptedService> m_service = std::make_shared<ScriptedService>();
    DaemonProxyIPC m_channel { nullptr, m_service };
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

    answerKill("FINISHED::status::0");
    ASSERT_TRUE(lastSent().startsWith("startvaxo openvpn \"")) << lastSent().toStdString();
    EXPECT_TRUE(lastSent().endsWith("\"/tmp/vaxo-unit.vaxo.log\""));
    EXPECT_FALSE(lastSent().contains("secret"));

    answerTunnel("STARTED::status::0");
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
    answerTunnel("FINISHED::status::143");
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
    answerKill("FINISHED::status::0");
    for (const QString& sent : m_service->requests())
        EXPECT_FALSE(sent.startsWith("startvaxo")) << sent.toStdString();
    EXPECT_EQ(m_process.manager(), nullptr);
}

TEST_F(VaxoProcessTest, DisconnectAfterTheStartRequestTakesItBack)
{
    ASSERT_TRUE(startOpenVpn());
    answerKill("FINISHED::status::0");
    ASSERT_TRUE(lastSent().startsWith("startvaxo"));
    EXPECT_TRUE(m_process.stop());
    EXPECT_EQ(lastSent(), "killvaxo openvpn");
    answerTunnel("STARTED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Disconnecting);
    answerKill("FINISHED::status::0");
    answerTunnel("FINISHED::status::143");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
}

// The management password file serves until the service has read it: it answers the start once
// it has copied it for OpenVPN, or the attempt ends before.
TEST_F(VaxoProcessTest, TheManagementPasswordFileGoesOnceTheServiceHasReadIt)
{
    const struct {
        const char* name;
        std::function<void()> answer;
        VaxoProcess::State state;
        std::function<void()> end;
    } cases[] = {
        { "started", [this] { answerTunnel("STARTED::status::0"); }, VaxoProcess::Started,
          [this] { m_process.stop(); } },
        { "refused", [this] { answerTunnel("STARTED::status::2"); }, VaxoProcess::Error, [] {} },
        { "taken back", [this] { m_process.stop(); }, VaxoProcess::Disconnecting,
          [this] { answerKill("FINISHED::status::0"); } },
    };
    const QRegularExpression request("^startvaxo openvpn \"([^\"]+)\" \"([^\"]+)\" \"[^\"]+\"$");
    for (const auto& c : cases) {
        ASSERT_TRUE(startOpenVpn()) << c.name;
        answerKill("FINISHED::status::0");
        const QRegularExpressionMatch match = request.match(lastSent());
        ASSERT_TRUE(match.hasMatch()) << lastSent().toStdString();
        const QString passwordFile = match.captured(2);
        EXPECT_TRUE(QFile::exists(passwordFile)) << c.name;
        c.answer();
        EXPECT_EQ(m_process.nativeState(), c.state) << c.name;
        EXPECT_FALSE(QFile::exists(passwordFile)) << c.name;
        // The configuration stays for the attempt, as a new one replaces it.
        EXPECT_TRUE(QFile::exists(match.captured(1))) << c.name;
        c.end();
        ASSERT_TRUE(m_process.nativeState() == VaxoProcess::Stopped || m_process.nativeState() == VaxoProcess::Error)
                << c.name;
    }
}

TEST_F(VaxoProcessTest, ABadServerEntryEndsTheStartInError)
{
    const QStringList before = m_service->requests();
    EXPECT_FALSE(m_process.start("192.0.2.10\nup /bin/sh", QVariantList { 1194 }, "u", "p", false, false, false, "",
                                 {}));
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Error);
    EXPECT_FALSE(m_process.stop());
    EXPECT_EQ(m_service->requests(), before);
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

    answerKill("FINISHED::status::0");
    const VaxoProcess::State state = m_process.nativeState();
    const QStringList sent = m_service->requests();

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
    answerKill("FINISHED::status::0");
    answerTunnel("STARTED::status::2");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Error);

    ASSERT_TRUE(startOpenVpn());
    answerKill("FINISHED::status::0");
    answerTunnel("STARTED::status::0");
    answerTunnel("FINISHED::status::1");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Error);

    ASSERT_TRUE(startOpenVpn());
    m_service->goAway();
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
    answerKill("FINISHED::status::0");
    answerTunnel("STARTED::status::0");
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
    answerKill("FINISHED::status::0");
    ManagementPeer peer(m_port);
    ASSERT_TRUE(peer.connected());
    peer.say(">STATE:1,RECONNECTING,connection-failed,,,,,\r\n");
    ASSERT_TRUE(waitUntil([&] { return m_process.manager()->state() == Vaxon::Vaxo::VpnManagerBase::TunnelReconnecting; }));
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Prepare);
    answerTunnel("STARTED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Reconnecting);
}

// A loaded machine may let OpenVPN connect before the service's reply is read: the tunnel's device,
// gateway and address said meanwhile are known once it counts as connected (the route through the
// tunnel needs them then).
TEST_F(VaxoProcessTest, WhatTheTunnelSaidBeforeTheServiceAnswersIsKnownWhenConnected)
{
    QSignalSpy opened(&m_process, &VaxoProcess::deviceOpened);
    QString gatewayWhenConnected;
    QObject::connect(&m_process, &VaxoProcess::stateChanged, [&](const QString& word) {
        if (word == "connected")
            gatewayWhenConnected = m_process.routeGateway();
    });
    ASSERT_TRUE(startOpenVpn());
    answerKill("FINISHED::status::0");
    ManagementPeer peer(m_port);
    ASSERT_TRUE(peer.connected());
    peer.say(">LOG:1,,ROUTE_GATEWAY 198.18.0.1/255.255.255.0 IFACE=eth0 HWADDR=9a:44:96:3f:bc:1c\r\n"
             ">LOG:1,I,TUN/TAP device tun7 opened\r\n"
             ">STATE:1,ASSIGN_IP,,10.8.0.2,,,,\r\n"
             ">LOG:1,I,Initialization Sequence Completed\r\n");
    ASSERT_TRUE(waitUntil([&] { return m_process.manager()->state() == Vaxon::Vaxo::VpnManagerBase::TunnelUp; }));
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Prepare);

    answerTunnel("STARTED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Connected);
    EXPECT_EQ(gatewayWhenConnected.toStdString(), "198.18.0.1");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().toString().toStdString(), "tun7");
    EXPECT_EQ(m_process.internalIp().toStdString(), "10.8.0.2");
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
    answerTunnel("FINISHED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
}


// Whoever hears of an ended attempt may begin the next one at once, before the end is through.
TEST_F(VaxoProcessTest, AnAttemptBegunOnTheNewsOfTheLastOnesEndStarts)
{
    ASSERT_TRUE(startOpenVpn());
    answerKill("FINISHED::status::0");
    bool retried = false;
    QObject::connect(&m_process, &VaxoProcess::nativeStateChanged, [&](VaxoProcess::State state) {
        if (state == VaxoProcess::Error && !retried)
            retried = startOpenVpn();
    });
    answerTunnel("STARTED::status::2");
    ASSERT_TRUE(retried);
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Prepare);
    answerKill("FINISHED::status::0");
    EXPECT_TRUE(lastSent().startsWith("startvaxo openvpn")) << lastSent().toStdString();
}

// An attempt still being prepared can end without the user: the service goes away (the user
// asked to connect while it was away, so the kill request waits in the channel and the
// channel's next failed try ends the attempt), or the kill switch forces the stop. Either way
// the kill's reply, when it finally comes, must not start a tunnel the user can no longer stop.
struct EndWhilePreparing {
    const char* name;
    bool serviceAway;
};

void PrintTo(const EndWhilePreparing& c, std::ostream* os)
{
    *os << c.name;
}

class AttemptEndedWhilePreparing : public VaxoProcessTest, public ::testing::WithParamInterface<EndWhilePreparing> {
};

TEST_P(AttemptEndedWhilePreparing, ALateKillReplyStartsNoTunnel)
{
    if (GetParam().serviceAway) {
        m_service->goAway();
        ASSERT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
        ASSERT_TRUE(startOpenVpn());
        ASSERT_TRUE(waitUntil([this] { return m_process.nativeState() == VaxoProcess::Stopped; }));
        m_service->comeBack();
        ASSERT_TRUE(waitUntil([this] { return lastSent() == "killvaxo openvpn"; }));
    } else {
        ASSERT_TRUE(startOpenVpn());
        ASSERT_EQ(lastSent(), "killvaxo openvpn");
        m_process.onShutWallStopForced();
        ASSERT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
    }
    EXPECT_FALSE(m_process.stop());

    answerKill("STARTED::status::0");
    answerKill("FINISHED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
    EXPECT_EQ(m_process.manager(), nullptr);
    // Nor does a start of the process outside an attempt being prepared.
    m_process.startProcess();
    EXPECT_EQ(m_process.manager(), nullptr);
    for (const QString& sent : m_service->requests())
        EXPECT_FALSE(sent.startsWith("startvaxo")) << sent.toStdString();
    ManagementPeer nobody(m_port);
    EXPECT_FALSE(nobody.connected());
}

INSTANTIATE_TEST_SUITE_P(VaxoProcess, AttemptEndedWhilePreparing,
                         ::testing::Values(EndWhilePreparing { "ServiceAway", true },
                                           EndWhilePreparing { "KillSwitchForcedStop", false }),
                         [](const ::testing::TestParamInfo<EndWhilePreparing>& info) { return info.param.name; });

// Stopped before OpenVPN reached the management port, the earlier program ends on its own,
// later, and its reply may land in the next attempt, before or after the new program started.
struct LateFinish {
    const char* name;
    bool afterTheNewStart;
    const char* payload;
};

void PrintTo(const LateFinish& c, std::ostream* os)
{
    *os << c.name;
}

class EarlierTunnelProgram : public VaxoProcessTest, public ::testing::WithParamInterface<LateFinish> {
};

TEST_P(EarlierTunnelProgram, ItsEndDoesNotEndTheNextAttempt)
{
    ASSERT_TRUE(startOpenVpn());
    answerKill("FINISHED::status::0");
    answerTunnel("STARTED::status::0");
    ASSERT_EQ(m_process.nativeState(), VaxoProcess::Started);
    const quint64 earlier = m_service->idOf("startvaxo");
    ASSERT_TRUE(m_process.stop());
    ASSERT_EQ(m_process.nativeState(), VaxoProcess::Stopped);

    ASSERT_TRUE(startOpenVpn());
    ASSERT_EQ(lastSent(), "killvaxo openvpn");
    if (!GetParam().afterTheNewStart) {
        m_service->reply(earlier, "openvpn", GetParam().payload);
        EXPECT_EQ(m_process.nativeState(), VaxoProcess::Prepare);
    }
    answerKill("FINISHED::status::0");
    ASSERT_NE(m_service->idOf("startvaxo"), earlier);
    answerTunnel("STARTED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Started);
    if (GetParam().afterTheNewStart) {
        m_service->reply(earlier, "openvpn", GetParam().payload);
        EXPECT_EQ(m_process.nativeState(), VaxoProcess::Started);
    }
    // The new program's own end still ends the attempt.
    answerTunnel("FINISHED::status::1");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Error);
}

INSTANTIATE_TEST_SUITE_P(VaxoProcess, EarlierTunnelProgram,
                         ::testing::Values(LateFinish { "EndsWhilePreparing", false, "FINISHED::status::0" },
                                           LateFinish { "FailsWhilePreparing", false, "FINISHED::status::1" },
                                           LateFinish { "EndsAfterTheNewStart", true, "FINISHED::status::0" },
                                           LateFinish { "FailsAfterTheNewStart", true, "FINISHED::status::1" }),
                         [](const ::testing::TestParamInfo<LateFinish>& info) { return info.param.name; });

// A start taken back while it was on its way, and asked for again at once: the first program's
// replies still come, and belong to no request of the new attempt.
TEST_F(VaxoProcessTest, ARetriedStartIgnoresTheRepliesOfTheStartTakenBack)
{
    ASSERT_TRUE(startOpenVpn());
    answerKill("FINISHED::status::0");
    const quint64 takenBack = m_service->idOf("startvaxo");
    ASSERT_NE(takenBack, 0u);
    ASSERT_TRUE(m_process.stop());
    ASSERT_EQ(lastSent(), "killvaxo openvpn");
    ASSERT_EQ(m_process.nativeState(), VaxoProcess::Disconnecting);
    ASSERT_TRUE(startOpenVpn());

    m_service->reply(takenBack, "openvpn", "STARTED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Prepare);
    answerKill("FINISHED::status::0");
    ASSERT_NE(m_service->idOf("startvaxo"), takenBack);
    m_service->reply(takenBack, "openvpn", "FINISHED::status::143");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Prepare);
    answerTunnel("STARTED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Started);
}

} // namespace

// The service goes away while OpenVPN may still run or still be on its way: a service that only
// lost the pipe still starts it, and OpenVPN outlives a service that stops. The driver says
// "stopped", and that must be true: no tunnel it can no longer see or stop.
struct LossAfterTheStartRequest {
    const char* name;
    bool startedReplyFirst;
};

void PrintTo(const LossAfterTheStartRequest& c, std::ostream* os)
{
    *os << c.name;
}

class ServiceLostAfterTheStartRequest : public VaxoProcessTest,
                                        public ::testing::WithParamInterface<LossAfterTheStartRequest> {
};

TEST_P(ServiceLostAfterTheStartRequest, OpenVpnArrivingLateFindsNothingListening)
{
    ASSERT_TRUE(startOpenVpn());
    answerKill("FINISHED::status::0");
    ASSERT_TRUE(lastSent().startsWith("startvaxo")) << lastSent().toStdString();
    const quint64 request = m_service->idOf("startvaxo");
    if (GetParam().startedReplyFirst) {
        answerTunnel("STARTED::status::0");
        ASSERT_EQ(m_process.nativeState(), VaxoProcess::Started);
    }
    m_service->goAway();
    ASSERT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
    const int lostAt = m_words.size();

    ManagementPeer late(m_port);
    EXPECT_FALSE(late.connected());
    if (late.connected()) {
        late.say(">STATE:1,ASSIGN_IP,,10.8.0.2,,,,\r\n>LOG:1,I,Initialization Sequence Completed\r\n");
        EXPECT_TRUE(waitUntil([this] { return m_process.manager()->state() == Vaxon::Vaxo::VpnManagerBase::TunnelUp; }));
    }
    // The service comes back (it had only lost the pipe) and reports the program it started.
    m_service->comeBack();
    ASSERT_TRUE(waitUntil([this] { return m_channel.hasConnection(); }));
    if (!GetParam().startedReplyFirst)
        m_service->reply(request, "openvpn", "STARTED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
    // Each failed try to reach the service repeats "stopped"; nothing else follows.
    EXPECT_EQ(m_words.mid(lostAt).filter(QRegularExpression("^(?!stopped$)")).join(' ').toStdString(), "");
    EXPECT_EQ(m_process.internalIp(), "None");
}

INSTANTIATE_TEST_SUITE_P(VaxoProcess, ServiceLostAfterTheStartRequest,
                         ::testing::Values(LossAfterTheStartRequest { "BeforeItsStartedReply", false },
                                           LossAfterTheStartRequest { "AfterItsStartedReply", true }),
                         [](const ::testing::TestParamInfo<LossAfterTheStartRequest>& info) {
                             return info.param.name;
                         });

TEST_F(VaxoProcessTest, ServiceLostWhileConnectedEndsTheTunnelOverTheManagementLine)
{
    std::unique_ptr<ManagementPeer> peer;
    startTunnelProgram(peer);
    peer->say(">STATE:1,ASSIGN_IP,,10.8.0.2,,,,\r\n>LOG:1,I,Initialization Sequence Completed\r\n");
    ASSERT_TRUE(waitUntil([&] { return m_process.nativeState() == VaxoProcess::Connected; }));
    const int lostAt = m_words.size();

    m_service->goAway();
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
    EXPECT_TRUE(peer->heard("signal SIGTERM\n"));
    EXPECT_TRUE(peer->closedByManager());
    ManagementPeer another(m_port);
    EXPECT_FALSE(another.connected());
    EXPECT_EQ(m_words.mid(lostAt).filter(QRegularExpression("^(?!stopped$)")).join(' ').toStdString(), "");
    EXPECT_EQ(m_process.internalIp(), "None");
}

namespace {

// Closes the peer's side of the management line for writing and waits until the other end's
// kernel has acknowledged all of it: what the peer said then waits, unread, in the manager's
// socket. The event loop does not run meanwhile, so the manager has not read any of it.
bool closeAndWaitUntilReceived(QTcpSocket& socket)
{
    const int fd = static_cast<int>(socket.socketDescriptor());
    socket.flush();
    if (socket.bytesToWrite() > 0)
        return false;
    if (::shutdown(fd, SHUT_WR) != 0)
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000) {
        tcp_info info {};
        socklen_t size = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
            return false;
        if (info.tcpi_state == TCP_FIN_WAIT2)
            return true;
        QThread::msleep(1);
    }
    return false;
}

const QByteArray kRefusal = ">LOG:1,W,AUTH: Received control message: AUTH_FAILED\r\n"
                            ">PASSWORD:Verification Failed: 'Auth'\r\n";

// OpenVPN writes the refusal of the login on the management line and then ends; the service
// reports the end on the pipe. Nothing orders the two links, so either may be read first.
enum class RefusalOrder { FinishedFirst, RefusalFirst, RefusalAfterTheEnd };

struct RefusedLogin {
    const char* name;
    RefusalOrder order;
    QStringList events;
};

void PrintTo(const RefusedLogin& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedTunnelLogin : public VaxoProcessTest, public ::testing::WithParamInterface<RefusedLogin> {
};

TEST_P(RefusedTunnelLogin, EndsStoppedWhicheverLinkIsReadFirst)
{
    LogCapture log;
    QStringList events;
    QObject::connect(&m_process, &VaxoProcess::stateChanged, [&](const QString& word) { events << word; });
    QObject::connect(&m_process, &VaxoProcess::monitorLogChanged,
                     [&](const QString& code) { events << "code " + code; });
    std::unique_ptr<ManagementPeer> peer;
    startTunnelProgram(peer);
    peer->say("ENTER PASSWORD:");
    ASSERT_TRUE(peer->heard("\r\n", 60000));

    switch (GetParam().order) {
    case RefusalOrder::FinishedFirst:
        peer->say(kRefusal);
        ASSERT_TRUE(closeAndWaitUntilReceived(peer->socket()));
        answerTunnel("FINISHED::status::0");
        break;
    case RefusalOrder::RefusalFirst:
        peer->say(kRefusal);
        ASSERT_TRUE(closeAndWaitUntilReceived(peer->socket()));
        ASSERT_TRUE(waitUntil([this] { return m_process.nativeState() == VaxoProcess::Error; }, 60000));
        answerTunnel("FINISHED::status::0");
        break;
    case RefusalOrder::RefusalAfterTheEnd:
        // Something still holds the line open: the end does not wait for it, and what comes
        // later no longer moves the state.
        answerTunnel("FINISHED::status::0");
        EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
        peer->say(kRefusal);
        break;
    }
    // The manager has read the refusal (it answers it) and the attempt is over.
    ASSERT_TRUE(peer->heard("exit\n", 60000));
    ASSERT_TRUE(peer->closedByManager(60000));
    EXPECT_EQ(events.join(' ').toStdString(), GetParam().events.join(' ').toStdString());
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
    // The program's end is no failure of its link, and there is no program left to stop.
    EXPECT_EQ(log.lines().filter("Can't connect to management interface").join('\n').toStdString(), "");
    EXPECT_EQ(m_service->requests().filter(QRegularExpression("^stopvaxo")).join('\n').toStdString(), "");
    // Nothing holds the next attempt back.
    EXPECT_TRUE(startOpenVpn());
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Prepare);
}

INSTANTIATE_TEST_SUITE_P(
        VaxoProcess, RefusedTunnelLogin,
        ::testing::Values(
                RefusedLogin { "FinishedReadFirst", RefusalOrder::FinishedFirst,
                               { "prepare", "started", "code auth_error", "error", "stopped" } },
                RefusedLogin { "RefusalReadFirst", RefusalOrder::RefusalFirst,
                               { "prepare", "started", "code auth_error", "error", "stopped" } },
                RefusedLogin { "RefusalAfterTheEnd", RefusalOrder::RefusalAfterTheEnd,
                               { "prepare", "started", "stopped", "code auth_error" } }),
        [](const ::testing::TestParamInfo<RefusedLogin>& info) { return info.param.name; });

} // namespace
