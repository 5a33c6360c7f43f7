// The tunnel driver's WireGuard path, its WireGuard key results and its reconnect watch, against
// the real command channel over a scripted service, a scripted WireGuard controller (datagrams
// from this root process) or a scripted OpenVPN on the management line, and real ICMP echoes.
#include "log_capture.h"
#include "management_peer.h"
#include "scripted_service.h"
#include "status_sender.h"

#include "vaxo/settings.h"
#include "vaxo/vaxoprocess.h"
#include "vaxo/wireguardprovider.h"

#include "utils/daemonproxyipc.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using Vaxon::Utils::DaemonProxyIPC;
using Vaxon::Vaxo::Ping;
using Vaxon::Vaxo::Settings;
using Vaxon::Vaxo::VaxoProcess;
using Vaxon::Vaxo::VpnManagerBase;

namespace {

const QString kPrivate = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
const QString kPublic = QStringLiteral("xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=");
const QString kServerKey = QStringLiteral("VFjMvhg55BiNBy8adBGccpj8uh7f1X0sdh9J11MCucY=");

quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHostIPv6, 0);
    return probe.serverPort();
}

QString staticKey()
{
    QString key = "-----BEGIN OpenVPN Static key V1-----\n";
    for (int i = 0; i < 16; ++i)
        key += QString(32, QLatin1Char('b')) + "\n";
    return key + "-----END OpenVPN Static key V1-----\n";
}

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QSettings store(QStringLiteral("Vaxo Labs"), QStringLiteral("VAXO Client"));
        store.setValue("Deployment/openVpnCertificateAuthority",
                       "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
        store.setValue("Deployment/openVpnStaticKey", staticKey());
        store.sync();
        m_settings.setWireguardKeyPair(kPrivate, kPublic);
        m_settings.setWireguardKeyPairInfo(3, "10.64.0.3", "fd00:64::4", QDateTime::currentSecsSinceEpoch());
        m_settings.setTcp(false);
        m_process.setTunnelLogPathSource([] { return QStringLiteral("/tmp/vaxo-unit.vaxo.log"); });
        m_process.setManagementPort(m_managementPort);
        m_process.setStatusPort(m_statusPort);
        m_channel.setCheckInterval(20);
        ASSERT_TRUE(waitUntil([this] { return m_channel.hasConnection(); }));
        m_process.setDaemonProxy(&m_channel);
        ASSERT_TRUE(waitUntil([this] { return m_service->lastRequest() == "killvaxo wireguard"; }));
        m_service->replyTo("killvaxo wireguard", "killvaxo", "STARTED::status::0");
        m_service->replyTo("killvaxo wireguard", "killvaxo", "FINISHED::status::0");
        QObject::connect(&m_process, &VaxoProcess::stateChanged, [this](const QString& word) { m_words << word; });
    }

    bool startWireGuard(const QString& serverKey = kServerKey)
    {
        return m_process.start("198.18.0.1", QVariantList { 51820 }, "vaxo-user", "secret", false, false, true,
                               serverKey, { 51820 });
    }
    bool startOpenVpn(const QString& server)
    {
        return m_process.start(server, QVariantList { 1194 }, "vaxo-user", "secret", false, false, false, "", {});
    }

    QString lastSent() const { return m_service->lastRequest(); }
    void answerKill(const QString& payload) { m_service->replyTo("killvaxo", "killvaxo", payload); }
    void answerTunnel(const QString& payload) { m_service->replyTo("startvaxo", "openvpn", payload); }

    // Waits until the current manager has handled a status line of the controller.
    bool sendStatus(const QByteArray& line, VpnManagerBase::State reported)
    {
        QSignalSpy states(m_process.manager(), &VpnManagerBase::stateChanged);
        m_controller.send(line);
        return waitUntil([&] {
            return !states.isEmpty() && states.last().at(0).value<VpnManagerBase::State>() == reported;
        });
    }

    quint16 m_managementPort = freeTcpPort();
    quint16 m_statusPort = StatusSender::freePort();
    StatusSender m_controller { m_statusPort };
    Settings m_settings { [] { return false; } };
    std::shared_ptr<ScriptedService> m_service = std::make_shared<ScriptedService>();
    DaemonProxyIPC m_channel { nullptr, m_service };
    VaxoProcess m_process { &m_settings, nullptr, 200 };
    QStringList m_words;
};

std::string text(const QStringList& words)
{
    return words.join(QStringLiteral(" ")).toStdString();
}

} // namespace

TEST_F(DriverTest, AWireGuardTunnelFollowsTheServiceAndTheControllersLines)
{
    QSignalSpy devices(&m_process, &VaxoProcess::deviceOpened);
    QSignalSpy gateways(&m_process, &VaxoProcess::routeGatewayChanged);
    QSignalSpy codes(&m_process, &VaxoProcess::monitorLogChanged);
    ASSERT_TRUE(startWireGuard());
    EXPECT_EQ(lastSent(), "killvaxo openvpn") << "the type of the last tunnel, none yet";
    answerKill("FINISHED::status::0");
    const QRegularExpression request("^startvaxo wireguard \"([^\"]+)\" \"no-need\" \"no-need\"$");
    const QRegularExpressionMatch match = request.match(lastSent());
    ASSERT_TRUE(match.hasMatch()) << lastSent().toStdString();
    QFile config(match.captured(1));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QByteArray written = config.readAll();
    EXPECT_TRUE(written.contains("PrivateKey = " + kPrivate.toUtf8()));
    EXPECT_TRUE(written.contains("Endpoint = 198.18.0.1:9929"));

    answerTunnel("STARTED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Started);
    ASSERT_TRUE(sendStatus(">CONNECTED:", VpnManagerBase::TunnelUp));
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Connected);
    m_controller.send(">DEVNAME:wg-vaxo");
    m_controller.send(">BYTECOUNT:10,20\n");
    ASSERT_TRUE(waitUntil([&] { return !devices.isEmpty(); }));
    EXPECT_EQ(m_process.deviceId(), "wg-vaxo") << "no adapter of that name here: the name stands";
    EXPECT_LE(gateways.size(), 1);
    // WireGuard's lines are never read as OpenVPN's log.
    QMetaObject::invokeMethod(&m_process, "onLogReaded",
                              Q_ARG(QString, ">LOG:1,W,AUTH: Received control message: AUTH_FAILED"));
    EXPECT_TRUE(codes.isEmpty());

    EXPECT_TRUE(m_process.stop());
    EXPECT_EQ(lastSent(), "killvaxo wireguard") << "the controller cannot be told to end: it is killed";
    ASSERT_TRUE(sendStatus(">DISCONNECTED:", VpnManagerBase::TunnelDown));
    answerKill("FINISHED::status::0");
    answerTunnel("FINISHED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
    EXPECT_EQ(text(m_words), "prepare started connected disconnecting disconnecting stopped");
}

// wg-pilot may report its tunnel before the service's reply that it started has come through.
TEST_F(DriverTest, AWireGuardTunnelReportedBeforeTheServiceAnswersIsKept)
{
    ASSERT_TRUE(startWireGuard());
    answerKill("FINISHED::status::0");
    ASSERT_TRUE(sendStatus(">CONNECTED:", VpnManagerBase::TunnelUp));
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Prepare);
    answerTunnel("STARTED::status::0");
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Connected);
}

// Datagrams waiting in this namespace's queue of the UDP socket bound to `port` on 127.0.0.1, as
// the kernel counts them (bytes; -1 when there is no such socket).
long udpQueued(quint16 port)
{
    QFile table("/proc/net/udp");
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local = QByteArray("0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 4 && fields.at(1) == local)
            return fields.at(4).split(':').value(1).toLong(nullptr, 16);
    }
    return -1;
}

// wg-pilot reports its error and ends; the service's FINISHED may be read before the datagram.
TEST_F(DriverTest, AWireGuardErrorSentBeforeTheEndIsReadBeforeIt)
{
    ASSERT_TRUE(startWireGuard());
    answerKill("FINISHED::status::0");
    answerTunnel("STARTED::status::0");
    ASSERT_EQ(m_process.nativeState(), VaxoProcess::Started);
    m_controller.send(">ERROR:tunnel service failed");
    // In the listener's queue, and not read: the event loop does not run meanwhile.
    QElapsedTimer waited;
    waited.start();
    while (udpQueued(m_statusPort) <= 0 && waited.elapsed() < 60000)
        QThread::msleep(1);
    ASSERT_GT(udpQueued(m_statusPort), 0);
    answerTunnel("FINISHED::status::0");
    EXPECT_EQ(text(m_words), "prepare started error stopped");
    // What comes after the end moves nothing.
    ASSERT_TRUE(sendStatus(">CONNECTED:", VpnManagerBase::TunnelUp));
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
}

// wg-pilot reports a tunnel whose server never answers as failed and keeps it: the driver ends it,
// so that its routes do not hold the traffic of a tunnel shown as failed.
TEST_F(DriverTest, AFailedWireGuardTunnelIsEnded)
{
    ASSERT_TRUE(startWireGuard());
    answerKill("FINISHED::status::0");
    answerTunnel("STARTED::status::0");
    ASSERT_TRUE(sendStatus(">CONNECTED:", VpnManagerBase::TunnelUp));
    const int before = m_service->requests().count("killvaxo wireguard");
    ASSERT_TRUE(sendStatus(">ERROR:", VpnManagerBase::TunnelError));
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Error);
    EXPECT_EQ(lastSent(), "killvaxo wireguard");
    // Once is enough: the controller repeats its error each second until it ends.
    ASSERT_TRUE(sendStatus(">ERROR:", VpnManagerBase::TunnelError));
    EXPECT_EQ(m_service->requests().count("killvaxo wireguard"), before + 1);
    answerKill("FINISHED::status::0");
    answerTunnel("FINISHED::status::1");
    EXPECT_EQ(text(m_words), "prepare started connected error error error");
}

TEST_F(DriverTest, AServerWithoutAUsableKeyIsNotStarted)
{
    const QStringList before = m_service->requests();
    for (const QString& key : { QStringLiteral("<unknown>"), QString(), kServerKey + "\nPostUp = touch /x" }) {
        EXPECT_FALSE(startWireGuard(key));
        EXPECT_EQ(m_process.nativeState(), VaxoProcess::Error);
    }
    EXPECT_EQ(m_service->requests(), before);
}

TEST_F(DriverTest, KeyResultsReachTheProviderAndTheUser)
{
    QSignalSpy info(&m_process, &VaxoProcess::showVPNInfo);
    struct Case {
        int code;
        QString shown;
    };
    const Case cases[] = {
        { 299, "You cannot have more than 5 public keys. <br>Check "
               "<a href=\"https://www.vaxo.example/account/wireguard/keys\">VAXO keys control page</a>" },
        { 423, "Too many key generations. Key regeneration will be available in 20 minutes." },
        { 500, QString() },
    };
    for (const Case& c : cases) {
        info.clear();
        m_process.setKeyInfo(false, c.code, 0, "", "", 5);
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(info.isEmpty()) << c.code;
        } else {
            ASSERT_EQ(info.size(), 1) << c.code;
            EXPECT_EQ(info.at(0).at(0).toString().toStdString(), c.shown.toStdString());
        }
        // The provider took the result: the old pair is used meanwhile.
        EXPECT_TRUE(m_process.wireGuardProvider()->isKeyReady()) << c.code;
    }
}

// A key replacement whose answer never came: the tunnel made with the new key settles which key
// the server holds. Receiving keeps the new key; failing rebuilds the tunnel with the old one
// instead of ending in an error.
TEST_F(DriverTest, ATunnelOnAnUnansweredKeySettlesWhichKeyTheServerHolds)
{
    m_process.wireGuardProvider()->setKeyToolPath("/usr/bin/wg");
    QSignalSpy reconnect(&m_process, &VaxoProcess::needReconnection);
    for (const bool receives : { true, false }) {
        m_settings.setWireguardKeyPair(kPrivate, kPublic);
        m_settings.setWireguardKeyPairInfo(3, "10.64.0.3", "fd00:64::4", QDateTime::currentSecsSinceEpoch());
        m_words.clear();
        reconnect.clear();
        m_process.onPrepareWireguard({});
        m_process.setKeyInfo(false, QNetworkReply::OperationCanceledError, 0, "", "", 5);
        EXPECT_TRUE(reconnect.isEmpty()) << "no tunnel ran";
        ASSERT_TRUE(startWireGuard());
        answerKill("FINISHED::status::0");
        const QRegularExpressionMatch match
            = QRegularExpression("^startvaxo wireguard \"([^\"]+)\"").match(lastSent());
        ASSERT_TRUE(match.hasMatch()) << lastSent().toStdString();
        QFile config(match.captured(1));
        ASSERT_TRUE(config.open(QIODevice::ReadOnly));
        const QString tried = QString::fromUtf8(config.readAll()).section("PrivateKey = ", 1).section('\n', 0, 0);
        ASSERT_NE(tried, kPrivate);
        answerTunnel("STARTED::status::0");
        ASSERT_TRUE(sendStatus(">CONNECTED:", VpnManagerBase::TunnelUp));
        // Sent, nothing received yet: nothing is settled.
        m_controller.send(">BYTECOUNT:0,300\n");
        if (receives) {
            m_controller.send(">BYTECOUNT:120,300\n");
            ASSERT_TRUE(waitUntil([&] { return m_settings.wireguardPrivKey() == tried; }));
            EXPECT_EQ(m_settings.wireguardId(), 3u);
            EXPECT_TRUE(reconnect.isEmpty());
        } else {
            ASSERT_TRUE(sendStatus(">ERROR:", VpnManagerBase::TunnelError));
            EXPECT_EQ(reconnect.size(), 1);
            EXPECT_EQ(m_process.nativeState(), VaxoProcess::Connected) << "the rebuild takes it down";
            EXPECT_EQ(m_settings.wireguardPrivKey(), kPrivate);
        }
        EXPECT_TRUE(m_process.stop());
        answerKill("FINISHED::status::0");
        answerTunnel("FINISHED::status::0");
        ASSERT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
        EXPECT_EQ(text(m_words), "prepare started connected disconnecting stopped") << receives;
    }
}

TEST_F(DriverTest, WithWireGuardChosenTheDriverIsReadyOnlyWithAKey)
{
    m_settings.setWireguardUse(false);
    EXPECT_TRUE(m_process.isProviderReady());
    m_settings.setWireguardUse(true);
    EXPECT_FALSE(m_process.isProviderReady());
    // The account lists the stored key: ready without making one.
    QSignalSpy update(&m_process, &VaxoProcess::updateKey);
    m_process.onPrepareWireguard({ kPublic });
    EXPECT_TRUE(m_process.isProviderReady());
    EXPECT_TRUE(update.isEmpty());
    // The account does not list it: a new one is made and offered under the same number.
    m_process.wireGuardProvider()->setKeyToolPath("/usr/bin/wg");
    m_process.onPrepareWireguard({});
    EXPECT_FALSE(m_process.isProviderReady());
    ASSERT_EQ(update.size(), 1);
    EXPECT_EQ(update.at(0).at(0).value<uint32_t>(), 3u);
    m_settings.setWireguardUse(false);
}

// A disconnect while the next connection is being prepared ends in "stopped" and starts nothing,
// whichever tunnel ran before in the run (WireGuard's manager cannot end a tunnel on its own) and
// also when the service never answers the start it was sent.
struct CancelWhilePreparing {
    const char* name;
    bool wireGuardSessionBefore;
    bool nextIsWireGuard;
    // The kill was answered and the start went out; the service never answers it.
    bool afterTheStartRequest;
};

void PrintTo(const CancelWhilePreparing& c, std::ostream* os)
{
    *os << c.name;
}

class PreparationCancelled : public DriverTest, public ::testing::WithParamInterface<CancelWhilePreparing> {
protected:
    int starts() const { return m_service->requests().filter(QRegularExpression("^startvaxo ")).size(); }
};

TEST_P(PreparationCancelled, EndsStoppedAndStartsNothing)
{
    const CancelWhilePreparing& c = GetParam();
    if (c.wireGuardSessionBefore) {
        ASSERT_TRUE(startWireGuard());
        answerKill("FINISHED::status::0");
        answerTunnel("STARTED::status::0");
        ASSERT_TRUE(sendStatus(">CONNECTED:", VpnManagerBase::TunnelUp));
        ASSERT_TRUE(m_process.stop());
        answerKill("FINISHED::status::0");
        answerTunnel("FINISHED::status::0");
        ASSERT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
    }
    ASSERT_TRUE(c.nextIsWireGuard ? startWireGuard() : startOpenVpn("198.18.0.1"));
    if (c.afterTheStartRequest) {
        answerKill("FINISHED::status::0");
        ASSERT_TRUE(lastSent().startsWith("startvaxo")) << lastSent().toStdString();
    }
    const int startsBefore = starts();
    m_words.clear();

    EXPECT_TRUE(m_process.stop());
    if (c.afterTheStartRequest) {
        // Taken back: the kill of the program that may have started closes the attempt.
        EXPECT_EQ(m_process.nativeState(), VaxoProcess::Disconnecting);
        EXPECT_EQ(lastSent(), c.nextIsWireGuard ? "killvaxo wireguard" : "killvaxo openvpn");
        answerKill("STARTED::status::0");
        answerKill("FINISHED::status::0");
    } else {
        EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
        // The kill sent for the start comes back late.
        answerKill("STARTED::status::0");
        answerKill("FINISHED::status::0");
    }
    EXPECT_EQ(m_process.nativeState(), VaxoProcess::Stopped);
    EXPECT_EQ(text(m_words), "disconnecting stopped");
    EXPECT_EQ(starts(), startsBefore);
    EXPECT_FALSE(m_process.stop());

    // The next connection goes as ever.
    ASSERT_TRUE(startOpenVpn("198.18.0.1"));
    answerKill("FINISHED::status::0");
    EXPECT_TRUE(lastSent().startsWith("startvaxo openvpn")) << lastSent().toStdString();
    EXPECT_EQ(starts(), startsBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(
        VaxoProcess, PreparationCancelled,
        ::testing::Values(CancelWhilePreparing { "OpenVpnAfterAWireGuardSession", true, false, false },
                          CancelWhilePreparing { "WireGuardAfterAWireGuardSession", true, true, false },
                          CancelWhilePreparing { "WireGuardStartNeverAnswered", false, true, true },
                          CancelWhilePreparing { "WireGuardStartNeverAnsweredAfterASession", true, true, true },
                          CancelWhilePreparing { "OpenVpnStartNeverAnswered", false, false, true }),
        [](const ::testing::TestParamInfo<CancelWhilePreparing>& info) { return info.param.name; });

// ---- the reconnect watch ----

namespace {

class ReconnectWatchTest : public DriverTest {
protected:
    // OpenVPN connected to `server` through the scripted management line.
    void connectOpenVpn(const QString& server)
    {
        ASSERT_TRUE(startOpenVpn(server));
        answerKill("FINISHED::status::0");
        answerTunnel("STARTED::status::0");
        m_peer = std::make_unique<ManagementPeer>(m_managementPort);
        ASSERT_TRUE(m_peer->connected());
        m_peer->say(">STATE:1,ASSIGN_IP,,10.8.0.2,,,,\r\n>LOG:1,I,Initialization Sequence Completed\r\n");
        ASSERT_TRUE(waitUntil([&] { return m_process.nativeState() == VaxoProcess::Connected; }));
    }
    void reconnecting()
    {
        m_peer->say(">STATE:2,RECONNECTING,ping-restart,,,,,\r\n");
        ASSERT_TRUE(waitUntil([&] { return m_process.nativeState() == VaxoProcess::Reconnecting; }));
    }
    int count(const LogCapture& log, const QString& line) const { return log.lines().filter(line).size(); }

    std::unique_ptr<ManagementPeer> m_peer;
};

} // namespace

// The loopback answers echoes: the network is there, and OpenVPN is told to restart at once,
// with the signal the transport calls for.
TEST_F(ReconnectWatchTest, AServerThatAnswersGetsTheSoftReset)
{
    for (const bool tcp : { false, true }) {
        m_settings.setTcp(tcp);
        LogCapture log;
        connectOpenVpn("127.0.0.1");
        const int before = m_peer->received().count("signal ");
        reconnecting();
        const QByteArray signal = tcp ? "signal SIGUSR1\n" : "signal SIGHUP\n";
        ASSERT_TRUE(waitUntil([&] { return m_peer->received().count("signal ") > before; }))
                << log.lines().join('\n').toStdString();
        EXPECT_TRUE(m_peer->received().endsWith(signal)) << m_peer->received().toStdString();
        EXPECT_EQ(count(log, "VaxoProcess: network is available again, trying to restart"), 1);
        EXPECT_EQ(count(log, "VaxoProcess: Software reset"), 1);
        EXPECT_FALSE(m_words.contains("pingfail"));
        m_peer->say(">LOG:3,I,Initialization Sequence Completed\r\n");
        ASSERT_TRUE(waitUntil([&] { return m_process.nativeState() == VaxoProcess::Connected; }));
        EXPECT_TRUE(m_process.stop());
        answerTunnel("FINISHED::status::0");
        m_peer.reset();
        m_words.clear();
    }
}

// A destination that no echo can be sent to fails at once, every time: the failure is told to
// the pages once per reconnection, and the retries do not turn into a busy loop.
TEST_F(ReconnectWatchTest, AFailingServerGivesOnePingFailAndPacedRetries)
{
    Ping::Timing timing;
    timing.echoTimeoutMs = 150;
    timing.networkTimeoutMs = 3600000;
    m_process.setPingTiming(timing);
    LogCapture log;
    connectOpenVpn("255.255.255.255");
    for (int round = 0; round < 2; ++round) {
        const int failedBefore = count(log, "Ping: Process finished, status false");
        QElapsedTimer clock;
        clock.start();
        reconnecting();
        ASSERT_TRUE(waitUntil([&] { return count(log, "Ping: Process finished, status false") >= failedBefore + 4; }))
                << log.lines().join('\n').toStdString();
        // Four echoes, each but the first waiting for its turn.
        EXPECT_GE(clock.elapsed(), 3 * timing.echoTimeoutMs);
        EXPECT_EQ(m_words.count("pingfail"), round + 1) << text(m_words);
        EXPECT_GE(count(log, "VaxoProcess: Pingfail event already sent to front-end, skipping..."), 3 * (round + 1));
        EXPECT_FALSE(m_peer->received().contains("signal SIG"));
        // Connected again: the watch stops, and the next reconnection may report again.
        m_peer->say(">LOG:3,I,Initialization Sequence Completed\r\n");
        ASSERT_TRUE(waitUntil([&] { return m_process.nativeState() == VaxoProcess::Connected; }));
    }
    EXPECT_EQ(count(log, "IcmpSendEcho2: error"), count(log, "Ping: Ping request for 255.255.255.255"));
}

TEST_F(ReconnectWatchTest, ANetworkThatStaysAwayIsResetAtEveryTimeout)
{
    Ping::Timing timing;
    timing.echoTimeoutMs = 3600000;
    timing.networkTimeoutMs = 100;
    m_process.setPingTiming(timing);
    LogCapture log;
    connectOpenVpn("255.255.255.255");
    reconnecting();
    ASSERT_TRUE(waitUntil([&] { return m_peer->received().count("signal SIGHUP\n") >= 2; }))
            << log.lines().join('\n').toStdString();
    EXPECT_GE(count(log, "VaxoProcess: network timeout (network connection is unavailable still)"), 2);
    m_peer->say(">LOG:3,I,Initialization Sequence Completed\r\n");
    ASSERT_TRUE(waitUntil([&] { return m_process.nativeState() == VaxoProcess::Connected; }));
    EXPECT_GE(count(log, "Ping: Network timeout timer stopped"), 1);
    const int resets = m_peer->received().count("signal SIGHUP\n");
    // Connected, the watch is over: a later reconnection starts it afresh, nothing is left running.
    reconnecting();
    ASSERT_TRUE(waitUntil([&] { return m_peer->received().count("signal SIGHUP\n") > resets; }));
}
