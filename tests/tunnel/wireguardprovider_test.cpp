/*
 * Drives a WireGuardProvider through its public calls and signals against a real Settings object
 * and the wg tool, with the test playing the registration service. The usual path is regenerate,
 * which offers a new public key through updateKey, and then keyResult, which delivers the
 * service's answer. An accepted pair ends up in the settings, and prepareConfig turns what is
 * stored there into a configuration file. Failures are followed through retryWaitMs, and
 * needReconnection tells that a tunnel has to be rebuilt with another key.
 */
#include "log_capture.h"
#include "management_peer.h"

#include "vaxo/settings.h"
#include "vaxo/wireguardprovider.h"

#include "utils/temporaryfile.h"
#include "utils/utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using Vaxon::Vaxo::Settings;
using Vaxon::Vaxo::WireGuardProvider;

namespace {

const QString kPrivate = QStringLiteral("yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
const QString kPublic = QStringLiteral("xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=");
const QString kServerKey = QStringLiteral("VFjMvhg55BiNBy8adBGccpj8uh7f1X0sdh9J11MCucY=");
const QString kKeyTool = QStringLiteral("/usr/bin/wg");

// Derives the public key in a separate run of the tool, so that a pair made by the provider is
// checked independently. The write channel must be closed, because the tool reads its input to the
// end. If the tool does not start, the result is empty and cannot equal a real key.
QString publicKeyByHand(const QString& privateKey)
{
    QProcess wg;
    wg.start(kKeyTool, { "pubkey" });
    wg.write(privateKey.toUtf8() + "\n");
    wg.closeWriteChannel();
    wg.waitForFinished(5000);
    return QString::fromUtf8(wg.readAllStandardOutput()).trimmed();
}

class WireGuardProviderTest : public ::testing::Test {
protected:
    // Starts each test without a key and without the test switch file, whatever an earlier run
    // left behind.
    void SetUp() override
    {
        m_settings.setWireguardKeyPair(QString(), QString());
        m_settings.setWireguardKeyPairInfo(0, QString(), QString(), 0);
        m_settings.setWireguardUse(true);
        m_settings.setWireguardUpdatePeriod(14);
        QFile::remove(regenTestFile());
        m_provider.setKeyToolPath(kKeyTool);
        WireGuardProvider::Timing timing;
        // One hour, so the periodic check does not come by itself during a test; the expiry test
        // calls it by hand.
        timing.checkIntervalMs = 3600000;
        m_provider.setTiming(timing);
    }
    void TearDown() override { QFile::remove(regenTestFile()); }

    // While this file exists, the provider counts the update period in minutes instead of days.
    static QString regenTestFile() { return QDir(Vaxon::Utils::appDataLocation()).filePath("regen-test"); }

    // Puts a pair into the settings as if it had been registered earlier, without going through
    // the provider. The default for updated is evaluated at each call, so the key is fresh unless
    // a test passes an older time in seconds.
    void storeRegisteredKey(uint32_t id = 3, qint64 updated = QDateTime::currentSecsSinceEpoch())
    {
        m_settings.setWireguardKeyPair(kPrivate, kPublic);
        m_settings.setWireguardKeyPairInfo(id, "10.64.0.3", "fd00:64::4", updated);
    }

    QString prepare(bool ipv6, const QString& server = "198.18.0.1", const QString& serverKey = kServerKey)
    {
        return m_provider.prepareConfig(ipv6, server, { 1194 }, false, "user", "password", false, serverKey,
                                        { 51820 });
    }

    // Gives bare file names, so two listings can be compared to find what was added in between.
    static QStringList configFiles()
    {
        return QDir(Vaxon::TemporaryFile::configDir()).entryList(QDir::Files);
    }

    // Declared before the provider, which holds a pointer to it: members are destroyed in reverse
    // order, so the settings outlive the provider.
    Settings m_settings { [] { return false; } };
    WireGuardProvider m_provider { &m_settings };
};

} // namespace

TEST_F(WireGuardProviderTest, TheConfigurationFillsTheTemplateIntoAPrivateFile)
{
    storeRegisteredKey();
    // The directory may already hold files of others, so only names added after this point count.
    const QStringList before = configFiles();
    QString last;
    struct Case {
        bool ipv6;
        const char* address;
        const char* dns;
    };
    // The second case asks for IPv6 too, and its addresses are appended to the IPv4 ones on the
    // same Address and DNS lines.
    for (const Case& c : { Case { false, "10.64.0.3", "10.255.0.1, 10.255.0.2" },
                           Case { true, "10.64.0.3, fd00:64::4", "10.255.0.1, 10.255.0.2, fd00:ff::1, fd00:ff::2" } }) {
        LogCapture log;
        const QString path = prepare(c.ipv6);
        ASSERT_FALSE(path.isEmpty());
        last = QFileInfo(path).fileName();
        EXPECT_EQ(QFileInfo(path).absolutePath(), Vaxon::TemporaryFile::configDir());
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        // The mask drops the file type bits and leaves the permissions. The file holds the private
        // key, so only the owner may read or write it.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The whole text is compared, so a missing or additional line fails as well. The two
        // halves of each address family together cover all of it, and the IPv6 halves are expected
        // even when the tunnel has only an IPv4 address.
        EXPECT_EQ(QString::fromUtf8(file.readAll()).toStdString(),
                  QStringLiteral("[Interface]\nPrivateKey = %1\nAddress = %2\nDNS = %3\n\n[Peer]\nPublicKey = %4\n"
                                 "AllowedIPs = 0.0.0.0/1, 128.0.0.0/1, ::/1, 8000::/1\nEndpoint = 198.18.0.1:9929\n")
                          .arg(kPrivate, c.address, c.dns, kServerKey)
                          .toStdString());
        EXPECT_EQ(m_provider.logPath(), "no-need");
        // The configuration is logged, its private key is not.
        EXPECT_EQ(log.lines().filter("Wireguard configuration : ").size(), 1);
        // The logged text still has the template's placeholder where the file has the key.
        EXPECT_TRUE(log.lines().filter("%client_priv_key%").size() == 1);
        EXPECT_TRUE(log.lines().filter(kPrivate).isEmpty());
    }
    // Each attempt's file replaces the previous one.
    QStringList added = configFiles();
    for (const QString& name : before)
        added.removeAll(name);
    // Two files were made in the loop, but only the second one's name may be left.
    EXPECT_EQ(added, QStringList({ last }));
}

// A line break inside a value would start a line of its own in the file, for example a PostUp
// entry, which wg-quick runs as a command. Each case spoils one value and keeps the others in good
// form, so an empty path can be put down to that value.
TEST_F(WireGuardProviderTest, ValuesOfTheWrongFormMakeNoConfiguration)
{
    struct Case {
        const char* name;
        QString server;
        QString serverKey;
        QString ipv4;
        QString ipv6;
        bool useIpv6;
    };
    const QList<Case> cases = {
        { "server address with a line", "198.18.0.1\nPostUp = touch /x", kServerKey, "10.64.0.3", "", false },
        { "server address not IPv4", "vpn.example", kServerKey, "10.64.0.3", "", false },
        { "unknown server key", "198.18.0.1", "<unknown>", "10.64.0.3", "", false },
        { "server key with a line", "198.18.0.1", kServerKey + "\nPostUp = x", "10.64.0.3", "", false },
        { "tunnel address with a line", "198.18.0.1", kServerKey, "10.64.0.3\nPostUp = x", "", false },
        { "tunnel address prefix too long", "198.18.0.1", kServerKey, "10.64.0.3/33", "", false },
        { "no tunnel address", "198.18.0.1", kServerKey, "", "", false },
        { "IPv6 asked without an IPv6 address", "198.18.0.1", kServerKey, "10.64.0.3", "", true },
        { "IPv6 address with a line", "198.18.0.1", kServerKey, "10.64.0.3", "fd00::4\nDNS = 1.1.1.1", true },
    };
    for (const Case& c : cases) {
        m_settings.setWireguardKeyPair(kPrivate, kPublic);
        m_settings.setWireguardKeyPairInfo(3, c.ipv4, c.ipv6, QDateTime::currentSecsSinceEpoch());
        EXPECT_TRUE(m_provider.prepareConfig(c.useIpv6, c.server, {}, false, "", "", false, c.serverKey, {}).isEmpty())
                << c.name;
    }
    // An IPv6 address that is not asked for is not used, so not checked either.
    m_settings.setWireguardKeyPairInfo(3, "10.64.0.3/32", "", QDateTime::currentSecsSinceEpoch());
    EXPECT_FALSE(prepare(false).isEmpty());
    // No stored private key: no configuration, and no file left with a placeholder in it.
    m_settings.setWireguardKeyPair(QString(), QString());
    EXPECT_TRUE(prepare(false).isEmpty());
    m_provider.setKeyToolPath(QString()); // nothing else may run the tool
    EXPECT_TRUE(prepare(false).isEmpty());
}

// Follows one key from the first offer over its acceptance to its replacement. The signal is
// emitted inside regenerate, so the spy can be read right after the call without an event loop.
TEST_F(WireGuardProviderTest, ANewPairIsRegisteredAndKeptOnlyOnceTheServiceAccepted)
{
    LogCapture log;
    QSignalSpy update(&m_provider, &WireGuardProvider::updateKey);
    m_provider.regenerate({});
    ASSERT_EQ(update.size(), 1);
    EXPECT_EQ(update.at(0).at(0).value<uint32_t>(), 0u) << "no key yet: a first registration";
    const QString offered = update.at(0).at(1).toString();
    EXPECT_TRUE(WireGuardProvider::isWireGuardKey(offered));
    EXPECT_FALSE(m_provider.isKeyReady());
    EXPECT_TRUE(m_settings.wireguardPubKey().isEmpty()) << "nothing is stored before the answer";

    m_provider.keyResult(true, 0, 42, "10.64.0.44", "fd00:64::2b");
    EXPECT_TRUE(m_provider.isKeyReady());
    EXPECT_EQ(m_settings.wireguardPubKey(), offered);
    EXPECT_EQ(m_settings.wireguardId(), 42u);
    EXPECT_EQ(m_settings.wireguardIPv4(), "10.64.0.44");
    EXPECT_EQ(m_settings.wireguardIPv6(), "fd00:64::2b");
    const QString privateKey = m_settings.wireguardPrivKey();
    EXPECT_EQ(publicKeyByHand(privateKey), offered) << "the pair belongs together";
    EXPECT_TRUE(log.lines().filter(privateKey).isEmpty()) << "the private key is never logged";
    EXPECT_EQ(log.lines().filter("publicKey : " + offered).size(), 1);

    // Registered and known to the account: nothing to make.
    m_provider.setKeyToolPath(QString());
    update.clear();
    // The list names the keys the account knows. The stored key is among them, so the other entry
    // does not matter.
    m_provider.regenerate({ "other=", offered });
    EXPECT_TRUE(update.isEmpty());
    EXPECT_TRUE(m_provider.isKeyReady());
    // The account no longer lists it: a new pair replaces it under the same number.
    m_provider.setKeyToolPath(kKeyTool);
    m_provider.regenerate({ "other=" });
    ASSERT_EQ(update.size(), 1);
    // The offer carries the number from the accepted answer, 42, and not 0 as a first registration
    // does.
    EXPECT_EQ(update.at(0).at(0).value<uint32_t>(), 42u);
    EXPECT_NE(update.at(0).at(1).toString(), offered);
    // Between the offer and its answer the provider is not ready, even though the earlier pair is
    // still stored.
    EXPECT_FALSE(m_provider.isKeyReady());
}

// Code 203 means that the service does not know the key, so the stored pair is dropped and the
// next offer is a first registration again. Code 99 leaves a stored pair in place.
TEST_F(WireGuardProviderTest, AFailedRegistrationIsRetriedSoonerWithoutAKey)
{
    WireGuardProvider::Timing timing;
    timing.checkIntervalMs = 3600000;
    QSignalSpy update(&m_provider, &WireGuardProvider::updateKey);
    struct Case {
        const char* name;
        bool keyStored;
        int code;
        bool clearsThePair;
    };
    for (const Case& c : { Case { "no key, network error", false, 99, false },
                           Case { "a key, network error", true, 99, false },
                           Case { "a key the service does not know", true, 203, true } }) {
        if (c.keyStored)
            storeRegisteredKey();
        // Only the retry that the case calls for can come within the test's wait.
        const bool soon = !c.keyStored || c.clearsThePair;
        // The expected delay gets 20 ms and the other one an hour, so picking the wrong one shows
        // as a missing retry. For a stored key with a network error, soon is false and the delay
        // with a key is the short one.
        timing.retryWithKeyMs = soon ? 3600000 : 20;
        timing.retryWithoutKeyMs = soon ? 20 : 3600000;
        m_provider.setTiming(timing);
        m_provider.regenerate({});
        // Drops the offer just made, so that the next signal seen is the retry.
        update.clear();
        m_provider.keyResult(false, c.code, 0, "", "");
        EXPECT_TRUE(m_provider.isKeyReady()) << c.name << ": the old pair (if any) is used meanwhile";
        EXPECT_EQ(m_settings.wireguardPubKey().isEmpty(), !c.keyStored || c.clearsThePair) << c.name;
        ASSERT_TRUE(waitUntil([&] { return !update.isEmpty(); })) << c.name << ": no retry";
        // A retry with the pair kept goes out under its number 3, and one without a pair under 0.
        EXPECT_EQ(update.at(0).at(0).value<uint32_t>(), c.keyStored && !c.clearsThePair ? 3u : 0u) << c.name;
        // Accepting the retry's offer ends the retries of this case, and clearing the settings
        // afterwards gives the next case a start without a key.
        m_provider.keyResult(true, 0, 5, "10.64.0.5", "");
        m_settings.setWireguardKeyPair(QString(), QString());
        m_settings.setWireguardKeyPairInfo(0, QString(), QString(), 0);
    }
}

TEST_F(WireGuardProviderTest, RefusalsInARowSpaceTheRetriesOut)
{
    // Without a stored key each retry registers a new key with the account: refused again and
    // again, the retries come ever later (up to the wait of a stored key), not every 10 s.
    QList<int> waits;
    for (int i = 0; i < 7; ++i) {
        m_provider.keyResult(false, 0, 0, "", "");
        waits << m_provider.retryWaitMs();
    }
    // The wait doubles from 10000 ms. After 160000 it would be 320000, which is cut to 300000, the
    // wait used with a stored key.
    EXPECT_EQ(waits, (QList<int> { 10000, 20000, 40000, 80000, 160000, 300000, 300000 }));
    // An accepted registration starts over.
    m_provider.regenerate({});
    m_provider.keyResult(true, 0, 5, "10.64.0.5", "");
    // The accepted pair is removed again to get back to the state without a key. The next refusal
    // then gives 10000 only if the acceptance has reset the doubling; otherwise it would stay at
    // 300000.
    m_settings.setWireguardKeyPair(QString(), QString());
    m_settings.setWireguardKeyPairInfo(0, QString(), QString(), 0);
    m_provider.keyResult(false, 0, 0, "", "");
    EXPECT_EQ(m_provider.retryWaitMs(), 10000);
    // With a key stored the retries keep their pace.
    storeRegisteredKey();
    for (int i = 0; i < 3; ++i) {
        m_provider.keyResult(false, 99, 0, "", "");
        EXPECT_EQ(m_provider.retryWaitMs(), 300000) << i;
    }
}

// The period set for each test is 14. With the switch file that is 14 * 60 = 840 s, otherwise 14 *
// 86400 = 1209600 s, and the ages lie one second to either side of these limits. The age of 841 s
// is used with and without the file to show that the file alone makes the difference.
TEST_F(WireGuardProviderTest, AnExpiredKeyIsReplacedAndTheTunnelRebuilt)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QSignalSpy update(&m_provider, &WireGuardProvider::updateKey);
    QSignalSpy reconnect(&m_provider, &WireGuardProvider::needReconnection);
    struct Case {
        const char* name;
        bool testSwitch;
        qint64 age;
        bool replaced;
    };
    for (const Case& c : { Case { "841 s under the test switch (14 minutes)", true, 841, true },
                           Case { "839 s under the test switch", true, 839, false },
                           Case { "841 s normally (14 days)", false, 841, false },
                           Case { "14 days and a second", false, 1209601, true } }) {
        update.clear();
        reconnect.clear();
        storeRegisteredKey(3, now - c.age);
        if (c.testSwitch) {
            // Opening a file does not create its directory, so that has to exist first. The file
            // stays empty, since its existence is what counts.
            QDir().mkpath(Vaxon::Utils::appDataLocation());
            QFile(regenTestFile()).open(QIODevice::WriteOnly);
        } else {
            QFile::remove(regenTestFile());
        }
        // Called by name through the meta-object and, on the same thread, run before this returns.
        // A renamed slot would still compile here but no longer run, and the cases that expect no
        // update would go on passing.
        QMetaObject::invokeMethod(&m_provider, "onPeriodicalCheck");
        ASSERT_EQ(update.size(), c.replaced ? 1 : 0) << c.name;
        if (!c.replaced)
            continue;
        EXPECT_EQ(update.at(0).at(0).value<uint32_t>(), 3u) << c.name;
        m_provider.keyResult(true, 0, 3, "10.64.0.3", "");
        // No configuration was prepared in this test, yet a reconnection is expected: replacing an
        // expired key asks for one without a tunnel known to the provider.
        EXPECT_EQ(reconnect.size(), 1) << c.name;
    }
    // Without WireGuard in use nothing is renewed.
    m_settings.setWireguardUse(false);
    // The same age was replaced in the loop above, so only the setting can hold the renewal back.
    storeRegisteredKey(3, now - 1209601);
    update.clear();
    QMetaObject::invokeMethod(&m_provider, "onPeriodicalCheck");
    EXPECT_TRUE(update.isEmpty());
}

// A retry left from an earlier failure would replace the key just registered, and the server
// would drop the peer of the tunnel that uses it.
TEST_F(WireGuardProviderTest, AnAcceptedRegistrationEndsTheRetryOfAnEarlierFailure)
{
    storeRegisteredKey();
    m_provider.regenerate({});
    m_provider.keyResult(false, 99, 0, "", "");
    // Makes sure that a retry is really pending; without it the zero at the end would prove
    // nothing.
    ASSERT_EQ(m_provider.retryWaitMs(), 300000);
    m_provider.regenerate({});
    m_provider.keyResult(true, 0, 3, "10.64.0.3", "fd00:64::4");
    // Zero means that no retry is waiting.
    EXPECT_EQ(m_provider.retryWaitMs(), 0);
}

// Reads back which key a tunnel would run on. The prefix is 13 characters long, so mid(13) leaves
// the bare key. An empty path or unreadable file gives an empty string.
static QString privateKeyIn(const QString& configuration)
{
    QFile file(configuration);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (line.startsWith("PrivateKey = "))
            return line.mid(13);
    }
    return QString();
}

// A tunnel keeps the key it was made with: once the server holds another, the tunnel is rebuilt.
TEST_F(WireGuardProviderTest, ANewKeyRebuildsTheTunnelOnTheOldOne)
{
    QSignalSpy reconnect(&m_provider, &WireGuardProvider::needReconnection);
    for (const bool tunnelRuns : { true, false }) {
        storeRegisteredKey();
        // Preparing a configuration is enough for the provider to count a tunnel as running on
        // that key, until tunnelEnded is called.
        ASSERT_FALSE(prepare(false).isEmpty());
        if (!tunnelRuns)
            m_provider.tunnelEnded();
        reconnect.clear();
        m_provider.regenerate({});
        m_provider.keyResult(true, 0, 3, "10.64.0.3", "fd00:64::4");
        EXPECT_EQ(reconnect.size(), tunnelRuns ? 1 : 0) << tunnelRuns;
        // Rebuilt, the tunnel runs on the key now registered: nothing more to rebuild.
        ASSERT_FALSE(prepare(false).isEmpty());
        // The registered key is in the list, so no new pair is made and the count from above must
        // stay as it was.
        m_provider.regenerate({ m_settings.wireguardPubKey() });
        EXPECT_EQ(reconnect.size(), tunnelRuns ? 1 : 0) << tunnelRuns;
    }
}

// The server may have taken a replacement whose answer was lost: the next tunnel tries the new
// key, which is kept when that tunnel receives; when it fails, the registered key is used again.
TEST_F(WireGuardProviderTest, AnUnansweredReplacementIsSettledByTheTunnelMadeWithIt)
{
    // Both passes are the same up to the tunnel made with the new key; then one reports received
    // data and the other a failure. The settings keep the registered pair until data arrives, so a
    // failure has only the unsettled pair to drop.
    QSignalSpy update(&m_provider, &WireGuardProvider::updateKey);
    QSignalSpy reconnect(&m_provider, &WireGuardProvider::needReconnection);
    for (const bool received : { true, false }) {
        storeRegisteredKey();
        ASSERT_EQ(privateKeyIn(prepare(false)), kPrivate);
        update.clear();
        reconnect.clear();
        m_provider.regenerate({});
        ASSERT_EQ(update.size(), 1);
        const QString offered = update.at(0).at(1).toString();
        // A cancelled request may have reached the server before it was given up, so neither key
        // can be ruled out.
        m_provider.keyResult(false, QNetworkReply::OperationCanceledError, 0, "", "");
        EXPECT_EQ(reconnect.size(), 1) << received << ": the tunnel on the old key is rebuilt";
        EXPECT_EQ(m_provider.retryWaitMs(), 0) << received << ": no other key while this one is unsettled";
        EXPECT_TRUE(m_provider.isKeyReady());
        EXPECT_EQ(m_settings.wireguardPubKey(), kPublic) << received;
        const QString tried = privateKeyIn(prepare(false));
        EXPECT_EQ(publicKeyByHand(tried), offered) << received;
        if (received) {
            m_provider.tunnelReceived();
            EXPECT_EQ(m_settings.wireguardPubKey(), offered);
            EXPECT_EQ(m_settings.wireguardPrivKey(), tried);
            // No answer brought a number or addresses for the new key, so those of the replaced
            // one stay with it.
            EXPECT_EQ(m_settings.wireguardId(), 3u);
            EXPECT_EQ(m_settings.wireguardIPv4(), "10.64.0.3");
            EXPECT_EQ(m_settings.wireguardIPv6(), "fd00:64::4");
            EXPECT_FALSE(m_provider.tunnelFailed()) << "a failure later has nothing to take back";
            EXPECT_EQ(reconnect.size(), 1);
        } else {
            EXPECT_TRUE(m_provider.tunnelFailed());
            EXPECT_EQ(reconnect.size(), 2) << "rebuilt with the registered key";
            EXPECT_EQ(m_settings.wireguardPubKey(), kPublic);
            EXPECT_EQ(privateKeyIn(prepare(false)), kPrivate);
            EXPECT_EQ(m_provider.retryWaitMs(), 300000) << "a failed registration is retried";
            // Data on the tunnel with the registered key must not bring back the pair that was
            // dropped.
            m_provider.tunnelReceived();
            EXPECT_EQ(m_settings.wireguardPubKey(), kPublic);
        }
    }
    // A refusal, or an error that cannot have reached the server, leaves the tunnel as it is.
    for (const int code : { 423, 429, int(QNetworkReply::ConnectionRefusedError), int(QNetworkReply::HostNotFoundError) }) {
        storeRegisteredKey();
        ASSERT_FALSE(prepare(false).isEmpty());
        reconnect.clear();
        m_provider.regenerate({});
        // A refused connection or an unknown host fails before the request is sent, and 423 and
        // 429 are answers that turn it down. In all four cases the server still holds the old key,
        // so there is nothing to try out.
        m_provider.keyResult(false, code, 0, "", "");
        EXPECT_TRUE(reconnect.isEmpty()) << code;
        EXPECT_EQ(privateKeyIn(prepare(false)), kPrivate) << code;
        EXPECT_FALSE(m_provider.tunnelFailed()) << code;
    }
}

// Whatever goes wrong with the tool, updateKey is still emitted but with an empty key, and
// publicKeyOf gives an empty string. The garbage case exits with success, so the form of the
// output has to be checked and not just the exit code.
TEST_F(WireGuardProviderTest, AKeyToolThatFailsGivesNoKey)
{
    QTemporaryDir folder;
    struct Case {
        const char* name;
        const char* script;
    };
    for (const Case& c : { Case { "missing", nullptr }, Case { "failing", "#!/bin/sh\nexit 1\n" },
                           Case { "garbage", "#!/bin/sh\necho 'PostUp = touch /tmp/x'\n" },
                           Case { "too slow", "#!/bin/sh\nexec sleep 30\n" } }) {
        // For the missing case nothing is created at this path.
        const QString tool = folder.filePath(c.name);
        if (c.script) {
            QFile file(tool);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.script);
            // Closing writes out the script and is needed before it runs, as Linux refuses to
            // execute a file that is open for writing.
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        WireGuardProvider::Timing timing;
        // Far below the 30 s sleep of the slow script, which therefore ends in the timeout. Its
        // exec puts sleep in the shell's place, so no child process is left when the tool is
        // killed.
        timing.keyToolTimeoutMs = 300;
        m_provider.setTiming(timing);
        m_provider.setKeyToolPath(tool);
        QSignalSpy update(&m_provider, &WireGuardProvider::updateKey);
        m_provider.regenerate({});
        ASSERT_EQ(update.size(), 1) << c.name;
        EXPECT_EQ(update.at(0).at(1).toString(), "") << c.name;
        EXPECT_EQ(m_provider.publicKeyOf(kPrivate), "") << c.name;
    }
}
