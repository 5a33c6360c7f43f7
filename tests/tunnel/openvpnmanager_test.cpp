/*
 * Runs an OpenVpnManager against a scripted peer on its loopback management port and checks what
 * it sends and which signals and states follow. The fixture starts the manager and creates the
 * password file; a test then opens a ManagementPeer, and logIn takes the dialogue from the port
 * password to the account credentials. The peer collects its input only while events are
 * processed, so answers are awaited through heard or waitUntil. The credential tests build
 * managers of their own, with values that need quoting or must be refused.
 */
#include "log_capture.h"
#include "management_peer.h"

#include "vaxo/openvpnmanager.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using Vaxon::Vaxo::OpenVpnManager;
using Vaxon::Vaxo::VpnManagerBase;

namespace {

const char kPushReply[] =
        ">LOG:1700000000,I,PUSH: Received control message: 'PUSH_REPLY,dhcp-option DNS 10.8.0.1,redirect-gateway def1,"
        "route-gateway 10.8.0.1,topology subnet,ping 10,ping-restart 60,ifconfig 10.8.0.2 255.255.255.0,"
        "peer-id 0,cipher AES-256-GCM'\r\n";

class OpenVpnManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_manager.start();
        // The signal has to come out inside start(): no events are processed between the two
        // lines.
        ASSERT_TRUE(m_listening.count() == 1);
        m_manager.createPasswordFile();
        ASSERT_FALSE(m_manager.passwordFilePath().isEmpty());
    }

    QByteArray managementPassword() const
    {
        QFile file(m_manager.passwordFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }

    // Plays OpenVPN up to the point where it has been given the account credentials.
    void logIn(ManagementPeer& peer)
    {
        ASSERT_TRUE(peer.connected());
        peer.say("ENTER PASSWORD:");
        ASSERT_TRUE(peer.heard(managementPassword() + "\r\n"));
        // Three lines go out in one write, so the manager has to split what it reads by line ends.
        peer.say("SUCCESS: password is correct\r\n>INFO:OpenVPN Management Interface Version 5 -- type 'help'\r\n"
                 ">HOLD:Waiting for hold release:0\r\n");
        // The commands must arrive in exactly this order and without gaps, each ended by a bare
        // line feed, while the port password before them ends in "\r\n".
        ASSERT_TRUE(peer.heard("state on\nstate\nlog on\nbytecount 1\nhold release\n", 4000));
        peer.say(">PASSWORD:Need 'Auth' username/password\r\n");
        // The password is looked for only after the peer has confirmed the user name, as the two
        // go out as separate commands.
        ASSERT_TRUE(peer.heard("username 'Auth' \"vaxo-user\"\n"));
        peer.say("SUCCESS: 'Auth' username entered, but not yet verified\r\n");
        // The password pa\ss"word must arrive as "pa\\ss\"word": the backslash and the quote each
        // gain a backslash, and quotes surround the whole.
        ASSERT_TRUE(peer.heard("password 'Auth' \"pa\\\\ss\\\"word\"\n"));
    }

    OpenVpnManager m_manager { "vaxo-user", "pa\\ss\"word", nullptr, 0 };
    // The spies are declared after the manager, so they are attached before SetUp calls start()
    // and are gone before the manager is destroyed.
    QSignalSpy m_listening { &m_manager, &VpnManagerBase::listenStarted };
    QSignalSpy m_states { &m_manager, &VpnManagerBase::stateChanged };
};

TEST_F(OpenVpnManagerTest, WholeDialogueBringsTheTunnelUpAndDown)
{
    // A spy records only what is emitted after it is made, so these have to stand before the
    // peer's first word.
    QSignalSpy ipv4(&m_manager, &VpnManagerBase::assignIpV4);
    QSignalSpy device(&m_manager, &VpnManagerBase::deviceOpened);
    QSignalSpy gateway(&m_manager, &VpnManagerBase::assignRouteGateway);
    QSignalSpy bytes(&m_manager, &VpnManagerBase::bytecount);
    QSignalSpy lines(&m_manager, &VpnManagerBase::lineReaded);
    ManagementPeer peer(m_manager.listeningPort());
    logIn(peer);

    EXPECT_EQ(managementPassword().size(), 64);
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{64}$").match(QString::fromLatin1(managementPassword())).hasMatch());
    peer.say(">LOG:1700000000,I,ROUTE_GATEWAY 198.18.0.1/255.255.255.0 IFACE=vxlab-c HWADDR=aa:bb:cc:dd:ee:ff\r\n");
    peer.say(kPushReply);
    peer.say(">LOG:1700000000,I,TUN/TAP device tun0 opened\r\n");
    peer.say(">STATE:1700000000,ASSIGN_IP,,10.8.0.6,,,,\r\n");
    peer.say(">LOG:1700000000,I,Initialization Sequence Completed With Errors\r\n");
    // One address comes from the push reply and one from the ASSIGN_IP line; waiting for both
    // means the lines up to there have been handled.
    ASSERT_TRUE(waitUntil([&] { return ipv4.count() == 2; }));
    EXPECT_TRUE(m_states.isEmpty());
    // BYTECOUNT comes last, so once it is counted the lines before it have been handled too. The
    // count of one state change below then also shows that "Completed With Errors" raised none,
    // and that the completion line and CONNECTED together raise TunnelUp just once.
    peer.say(">LOG:1700000000,I,Initialization Sequence Completed\r\n>STATE:1700000000,CONNECTED,SUCCESS,10.8.0.2,"
             "198.18.0.1,1194,,\r\n>BYTECOUNT:100,200\r\n");
    ASSERT_TRUE(waitUntil([&] { return bytes.count() == 1; }));

    EXPECT_EQ(ipv4.at(0).at(0).toString(), "10.8.0.2");
    EXPECT_EQ(ipv4.at(1).at(0).toString(), "10.8.0.6");
    ASSERT_EQ(device.count(), 1);
    EXPECT_EQ(device.at(0).at(0).toString(), "tun0");
    ASSERT_EQ(gateway.count(), 1);
    EXPECT_EQ(gateway.at(0).at(0).toString(), "198.18.0.1");
    EXPECT_EQ(bytes.at(0).at(0).toLongLong(), 100);
    EXPECT_EQ(bytes.at(0).at(1).toLongLong(), 200);
    ASSERT_EQ(m_states.count(), 1);
    EXPECT_EQ(m_states.at(0).at(0).value<VpnManagerBase::State>(), VpnManagerBase::TunnelUp);
    // Every line goes out, without its line end.
    EXPECT_EQ(lines.first().at(0).toString(), "SUCCESS: password is correct");

    // Starts as the opposite of the expected value, so the check proves that shutdownTunnel wrote
    // to it.
    bool socketMissing = true;
    EXPECT_TRUE(m_manager.shutdownTunnel(&socketMissing));
    EXPECT_FALSE(socketMissing);
    EXPECT_TRUE(peer.heard("signal SIGTERM\n"));
    EXPECT_EQ(m_manager.state(), VpnManagerBase::TunnelDown);
    EXPECT_TRUE(peer.closedByManager());
}

TEST_F(OpenVpnManagerTest, RefusedCredentialsEndInTunnelErrorAndExit)
{
    ManagementPeer peer(m_manager.listeningPort());
    logIn(peer);
    // A failed verification is answered with "exit" and a closed line, whereas an ERROR to a
    // credential command draws "signal SIGTERM".
    peer.say(">PASSWORD:Verification Failed: 'Auth'\r\n");
    EXPECT_TRUE(peer.heard("exit\n"));
    EXPECT_TRUE(peer.closedByManager());
    EXPECT_EQ(m_manager.state(), VpnManagerBase::TunnelError);
}

TEST_F(OpenVpnManagerTest, PasswordPromptIsAnsweredOnlyWhenItComesAlone)
{
    ManagementPeer peer(m_manager.listeningPort());
    ASSERT_TRUE(peer.connected());
    // The real prompt has no line end, so the manager must recognise it in unfinished input; the
    // extra x makes it something else.
    peer.say("ENTER PASSWORD:x");
    // Proving silence takes the whole 300 ms, as there is no event to wait for.
    EXPECT_FALSE(peer.heard(managementPassword(), 300));
}

TEST_F(OpenVpnManagerTest, PeerThatGoesAwayIsAManagementInterfaceError)
{
    {
        // The end of this block destroys the peer and closes its socket without any shutdown
        // having been asked for.
        ManagementPeer peer(m_manager.listeningPort());
        ASSERT_TRUE(peer.connected());
        peer.say("ENTER PASSWORD:");
        ASSERT_TRUE(peer.heard(managementPassword()));
    }
    EXPECT_TRUE(waitUntil([&] { return m_manager.state() == VpnManagerBase::ManagementInterfaceError; }));
}

TEST_F(OpenVpnManagerTest, StateAndCountLinesThatDoNotParseOnlyLog)
{
    QSignalSpy ipv4(&m_manager, &VpnManagerBase::assignIpV4);
    QSignalSpy bytes(&m_manager, &VpnManagerBase::bytecount);
    QSignalSpy errors(&m_manager, &VpnManagerBase::assignIpError);
    ManagementPeer peer(m_manager.listeningPort());
    logIn(peer);
    // In turn: an ASSIGN_IP without an address, one with too few fields, a BYTECOUNT with one
    // number, and a log line about an address that cannot be assigned. RECONNECTING stands last as
    // a marker: once its state shows, the others have been handled.
    peer.say(">STATE:1,ASSIGN_IP,,,,,,\r\n>STATE:1,ASSIGN_IP,,10.8.0.6\r\n>BYTECOUNT:100\r\n"
             ">LOG:1,W,write UDPv4: Cannot assign requested address (code=49)\r\n>STATE:1,RECONNECTING,SIGUSR1,,,,,\r\n");
    ASSERT_TRUE(waitUntil([&] { return m_manager.state() == VpnManagerBase::TunnelReconnecting; }));
    EXPECT_EQ(ipv4.count(), 0);
    EXPECT_EQ(bytes.count(), 0);
    EXPECT_EQ(errors.count(), 1);
    // Unlike kPushReply, this reply names no DNS server, and its ifconfig ends the message instead
    // of being followed by a comma. It must raise a second assignIpError.
    peer.say(">LOG:1,I,PUSH: Received control message: 'PUSH_REPLY,dhcp-option DOMAIN lab,ifconfig 10.8.0.2 "
             "255.255.255.0'\r\n");
    EXPECT_TRUE(waitUntil([&] { return errors.count() == 2; }));
}

TEST_F(OpenVpnManagerTest, SoftResetSignalFollowsTheTransport)
{
    ManagementPeer peer(m_manager.listeningPort());
    logIn(peer);
    // True asks for SIGUSR1 and false for SIGHUP. The result tells whether a peer was there to be
    // signalled: without one, softReset returns false.
    EXPECT_TRUE(m_manager.softReset(true));
    EXPECT_TRUE(peer.heard("signal SIGUSR1\n"));
    EXPECT_TRUE(m_manager.softReset(false));
    EXPECT_TRUE(peer.heard("signal SIGHUP\n"));
}

TEST_F(OpenVpnManagerTest, ShutdownWithoutAPeerReportsTheMissingSocket)
{
    bool socketMissing = false;
    // A missing peer still counts as a successful shutdown ending in TunnelDown; only the flag
    // tells the two cases apart.
    EXPECT_TRUE(m_manager.shutdownTunnel(&socketMissing));
    EXPECT_TRUE(socketMissing);
    EXPECT_EQ(m_manager.state(), VpnManagerBase::TunnelDown);
    EXPECT_FALSE(m_manager.softReset(true));
}

TEST_F(OpenVpnManagerTest, SecondHoldWithinTwoSecondsIsReleasedLater)
{
    ManagementPeer peer(m_manager.listeningPort());
    logIn(peer);
    // The peer keeps the whole conversation, so the release from logIn is already in it. Waiting
    // for the text alone would succeed at once; the count has to grow.
    const int before = peer.received().count("hold release\n");
    QElapsedTimer timer;
    timer.start();
    peer.say(">HOLD:Waiting for hold release:1\r\n");
    ASSERT_TRUE(waitUntil([&] { return peer.received().count("hold release\n") > before; }, 4000));
    // The bound is below two seconds because the timer starts only after logIn, when part of the
    // interval since the first release has already passed.
    EXPECT_GE(timer.elapsed(), 1500);
}

// A local user who reaches the port before OpenVPN must hear nothing, and OpenVPN after it is
// still served.
TEST_F(OpenVpnManagerTest, PeerNotOwnedByRootHearsNothing)
{
    const quint16 port = m_manager.listeningPort();
    // The child uses plain system calls and leaves through _exit, so the copied Qt and test
    // framework state is neither used nor torn down. Exit codes: 0 heard nothing, 1 read
    // something, 2 timed out or failed otherwise, 3 could not change user, 4 could not connect.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group. Without the privilege to do this the child exits with 3 and the test fails.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        address.sin6_addr = in6addr_loopback;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        // The terminating zero is left out below, since the prompt is answered only when it comes
        // alone; with an extra byte the silence would prove nothing.
        const char prompt[] = "ENTER PASSWORD:";
        (void)!::write(fd, prompt, sizeof prompt - 1);
        // Three seconds is well inside the parent's eight, so a line kept open is reported as exit
        // code 2 and not as a parent timeout.
        timeval timeout { 3, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // Closed (or reset) without a word is right; anything read is a leak; a timeout means
        // the manager kept the line open.
        if (got == 0 || (got < 0 && errno == ECONNRESET))
            ::_exit(0);
        ::_exit(got > 0 ? 1 : 2);
    }
    int status = 0;
    // WNOHANG keeps this from blocking: the manager runs in this process and can deal with the
    // child only while waitUntil processes events.
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 8000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    ManagementPeer peer(port);
    ASSERT_TRUE(peer.connected());
    peer.say("ENTER PASSWORD:");
    EXPECT_TRUE(peer.heard(managementPassword() + "\r\n"));
}

TEST(OpenVpnManagerCredentials, ValuesAreQuotedSoThatNoneAddsAWordOrALine)
{
    // OpenVPN reads a bare word starting with '#' or ';' as a comment, and splits at blanks.
    const struct {
        // These are C++ literals, so a\b"c is expected as "a\\b\"c". The empty value becomes a
        // pair of quotes and so still counts as a parameter.
        const char* value;
        const char* quoted;
    } cases[] = {
        { "vaxo-user", "\"vaxo-user\"" },
        { "#vaxo", "\"#vaxo\"" },
        { ";vaxo", "\";vaxo\"" },
        { "john doe", "\"john doe\"" },
        { "o'neil", "\"o'neil\"" },
        { "a\\b\"c", "\"a\\\\b\\\"c\"" },
        { "", "\"\"" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenVpnManager::quotedUserName(c.value).toStdString(), c.quoted);
        EXPECT_EQ(OpenVpnManager::quotedPassword(c.value).toStdString(), c.quoted);
    }
}

// OpenVPN answers a credential command it cannot take with "ERROR:" and then waits for ever for
// the credentials: the attempt must end instead, and OpenVPN with it.
TEST(OpenVpnManagerCredentials, AnErrorAnswerToTheCredentialsEndsTheAttempt)
{
    const struct {
        const char* refused;
        const char* logLine;
    } cases[] = {
        { "username", "OpenVpnManager: OpenVPN did not take the user name: ERROR: the 'username' command requires 2 "
                      "parameters" },
        { "password", "OpenVpnManager: OpenVPN did not take the password: ERROR: the 'password' command requires 2 "
                      "parameters" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        LogCapture log;
        OpenVpnManager manager("#vaxo", "secret", nullptr, 0);
        QSignalSpy states(&manager, &VpnManagerBase::stateChanged);
        manager.start();
        manager.createPasswordFile();
        ManagementPeer peer(manager.listeningPort());
        ASSERT_TRUE(peer.connected());
        // The credential request is sent straight away, without the port password or the hold; the
        // manager answers it in that state too.
        peer.say(">PASSWORD:Need 'Auth' username/password\r\n");
        ASSERT_TRUE(peer.heard("username 'Auth' \"#vaxo\"\n"));
        // The password is sent only after the user name is accepted, so this case has to pass that
        // step before it can refuse.
        if (QByteArray(c.refused) == "password") {
            peer.say("SUCCESS: 'Auth' username entered, but not yet verified\r\n");
            ASSERT_TRUE(peer.heard("password 'Auth' \"secret\"\n"));
        }
        peer.say("ERROR: the '" + QByteArray(c.refused) + "' command requires 2 parameters\r\n");
        EXPECT_TRUE(peer.heard("signal SIGTERM\n"));
        ASSERT_EQ(states.count(), 1);
        EXPECT_EQ(states.at(0).at(0).value<VpnManagerBase::State>(), VpnManagerBase::TunnelError);
        EXPECT_TRUE(log.lines().contains(c.logLine)) << log.lines().join('\n').toStdString();
        // OpenVPN leaving is the end that was asked for, not a management failure.
        peer.socket().disconnectFromHost();
        // The state is TunnelError before and after, so the log line is the only sign that the
        // disconnect has been handled.
        ASSERT_TRUE(waitUntil([&] {
            return !log.lines().filter("OpenVpnManager: Can't connect to management interface").isEmpty();
        }));
        EXPECT_EQ(manager.state(), VpnManagerBase::TunnelError);
    }
}

TEST(OpenVpnManagerCredentials, ALineBreakInTheCredentialsIsNeverSent)
{
    // Sent as it is, the part after the line feed would reach OpenVPN as a command of its own.
    OpenVpnManager manager("vaxo-user", "secret\nsignal SIGTERM", nullptr, 0);
    manager.start();
    manager.createPasswordFile();
    ManagementPeer peer(manager.listeningPort());
    ASSERT_TRUE(peer.connected());
    peer.say(">PASSWORD:Need 'Auth' username/password\r\n");
    EXPECT_TRUE(waitUntil([&] { return manager.state() == VpnManagerBase::TunnelError; }));
    // The user name is harmless here, yet it must not go out either: the attempt ends before the
    // first credential command.
    EXPECT_FALSE(peer.received().contains("username"));
    EXPECT_FALSE(peer.received().contains("secret"));
}

} // namespace
