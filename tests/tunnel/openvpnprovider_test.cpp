/*
 * Checks the configuration file that OpenVpnProvider::prepareConfig writes and the codes that
 * signalFromLog gives for log lines. The fixture stores deployment data and sets the encryption
 * options; a test then calls prepareConfig, reads back the file at the returned path and compares
 * it with the text that expected() builds from a template. An empty path means that the provider
 * refused to write a configuration. The log tests use no deployment data, only a provider and a
 * block flag that the caller carries from line to line.
 */
#include "tunnel_test_env.h"

#include "vaxo/openvpnprovider.h"
#include "vaxo/settings.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>

using Vaxon::Vaxo::OpenVpnProvider;
using Vaxon::Vaxo::Settings;

namespace {

const QString kCa = QStringLiteral("-----BEGIN CERTIFICATE-----\n"
                                   "MIIBdzCCAR2gAwIBAgIUQ2VydGlmaWNhdGVBdXRob3JpdHkwCgYIKoZIzj0EAwIw\n"
                                   "FjEUMBIGA1UEAwwLVkFYTyBMYWIgQ0EwHhcNMjYwMTAxMDAwMDAwWhcNMjcwMTAx\n"
                                   "-----END CERTIFICATE-----\n");

QString staticKeyLines()
{
    QString key = QStringLiteral("-----BEGIN OpenVPN Static key V1-----\n");
    // Each line is the index in hexadecimal, padded to 32 digits: for 10 it is 31 zeros and an
    // "a". All sixteen lines thus differ, and a lost or swapped one shows.
    for (int i = 0; i < 16; ++i)
        key += QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0')) + QLatin1Char('\n');
    return key + QStringLiteral("-----END OpenVPN Static key V1-----\n");
}

// The UDP template as a user would read it, one entry per line; %remotes%, %encryption% and
// %extra% stand where the provider fills in.
QStringList udpTemplate()
{
    // The empty entries count, as the comparison is byte for byte.
    return { "client", "dev tun", "", "management ::1 7505", "", "proto udp", "%remotes%", "remote-random",
             "remote-cert-tls server", "%encryption%", "pull", "", "nobind", "mute-replay-warnings",
             "replay-window 256", "auth-user-pass", "key-direction 1", "reneg-sec 0", "resolv-retry infinite", "",
             "compress", "verb 3", "", "persist-key", "persist-tun", "", "dhcp-renew", "", "block-outside-dns", "",
             "sndbuf 524288", "rcvbuf 524288", "", "%extra%", "" };
}

QStringList tcpTemplate()
{
    // Two separators here hold a single blank where the UDP template has empty lines.
    // remote-random, mute-replay-warnings and replay-window belong to UDP only.
    return { "client", "dev tun", "", "management ::1 7505", "", "proto tcp", "%remotes%", "remote-cert-tls server",
             "%encryption%", "pull", " ", "nobind", "auth-user-pass", "key-direction 1", "reneg-sec 0",
             "resolv-retry infinite", " ", "compress", "verb 3", "", "persist-key", "persist-tun", "", "dhcp-renew", "",
             "block-outside-dns", "", "sndbuf 524288", "rcvbuf 524288", "", "%extra%", "" };
}

std::string expected(const QStringList& lines, const QString& remotes, const QString& cipher, const QString& extra,
                 const QString& keyTag = QStringLiteral("tls-auth"))
{
    // join() puts no line end after the last entry, so one is added. With an empty %extra%, two
    // empty lines then stand before <ca>.
    QString text = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    text += QStringLiteral("<ca>\n") + kCa + QStringLiteral("</ca>\n");
    text += QStringLiteral("<%1>\n").arg(keyTag) + staticKeyLines() + QStringLiteral("</%1>\n").arg(keyTag);
    // Each filled-in line brings its own line end, so the template's leaves an empty line.
    text.replace(QStringLiteral("%remotes%"), remotes);
    // For one cipher this gives the data-ciphers line, its own line end and then the template's,
    // hence an empty line before "pull".
    text.replace(QStringLiteral("%encryption%"), QStringLiteral("data-ciphers ") + cipher + QLatin1Char('\n'));
    text.replace(QStringLiteral("%extra%"), extra);
    return text.toStdString();
}

std::string readFile(const QString& path)
{
    QFile file(path);
    // The marker makes a missing file fail the comparison visibly, instead of reading as an empty
    // configuration.
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<unreadable>");
}

class OpenVpnProviderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The stored key has comment lines in front that expected() does not include, so the
        // provider has to drop them.
        writeDeployment(kCa, QStringLiteral("#\n# 2048 bit OpenVPN static key\n#\n") + staticKeyLines(),
                        QStringLiteral("198.18.0.3"));
        m_settings.setEncryptionDefault(true);
        m_settings.setWinTun(false);
        m_provider.setLogPathSource([] { return QStringLiteral("/tmp/vaxo-test.vaxo.log"); });
    }

    static void writeDeployment(const QString& ca, const QString& key, const QString& special)
    {
        // Values are written through a separate QSettings object; sync() stores them at once,
        // before the next prepareConfig needs them.
        QSettings store(QStringLiteral("Vaxo Labs"), QStringLiteral("VAXO Client"));
        store.setValue(QStringLiteral("Deployment/openVpnCertificateAuthority"), ca);
        store.setValue(QStringLiteral("Deployment/openVpnStaticKey"), key);
        store.setValue(QStringLiteral("Deployment/specialServerAddress"), special);
        store.sync();
    }

    Settings m_settings { [] { return false; } };
    // Gets a pointer to m_settings and so is declared after it. Settings changed later, even
    // within a test, must show in the next file.
    OpenVpnProvider m_provider { &m_settings };
};

TEST_F(OpenVpnProviderTest, UdpWithTwoPortsMatchesTheTemplateByteForByte)
{
    const QString path = m_provider.prepareConfig("192.0.2.10", { 1194, 1195 }, false, "user", "secret", false);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(readFile(path),
              expected(udpTemplate(), "remote 192.0.2.10 1194\nremote 192.0.2.10 1195\n", "CHACHA20-POLY1305", ""));
    // Only a bare auth-user-pass stands in the file; the password given to prepareConfig must not
    // be written to disk.
    EXPECT_EQ(readFile(path).find("secret"), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(path.toLocal8Bit().constData(), &info), 0);
    // The mask keeps the permission bits alone: reading and writing for the owner, nothing for
    // group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(m_provider.logPath(), "/tmp/vaxo-test.vaxo.log");
}

TEST_F(OpenVpnProviderTest, TcpWithMaintenanceModeAndWinTunAddsTheExtraLines)
{
    m_settings.setWinTun(true);
    // The third argument selects the TCP template and the last one adds the two pull-filter lines,
    // while windows-driver comes from the setting. Their order in the file is fixed: filters
    // first.
    const QString path = m_provider.prepareConfig("192.0.2.10", { 443 }, true, "user", "secret", true);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(readFile(path), expected(tcpTemplate(), "remote 192.0.2.10 443\n", "CHACHA20-POLY1305",
                                       "pull-filter ignore \"ifconfig-ipv6\"\npull-filter ignore \"route-ipv6\"\n"
                                       "windows-driver wintun\n"));
}

TEST_F(OpenVpnProviderTest, CipherFollowsTheEncryptionSettings)
{
    // The default flag wins over the number: 0 gives CHACHA20-POLY1305 with it and AES-128-GCM
    // without. A number outside 0 to 2, here 7, falls back to AES-256-GCM.
    const struct {
        bool byDefault;
        int encryption;
        const char* cipher;
    } cases[] = { { true, 0, "CHACHA20-POLY1305" }, { false, 0, "AES-128-GCM" }, { false, 1, "AES-256-GCM" },
                  { false, 2, "CHACHA20-POLY1305" }, { false, 7, "AES-256-GCM" } };
    for (const auto& c : cases) {
        m_settings.setEncryptionDefault(c.byDefault);
        m_settings.setEncryption(c.encryption);
        const QString path = m_provider.prepareConfig("192.0.2.10", { 1194 }, false, "u", "p", false);
        EXPECT_EQ(readFile(path), expected(udpTemplate(), "remote 192.0.2.10 1194\n", c.cipher, ""))
                << c.byDefault << " " << c.encryption;
    }
}

TEST_F(OpenVpnProviderTest, SpecialServerUsesTheKeyForTlsCrypt)
{
    // This address equals the stored specialServerAddress, which is what switches the key block
    // from tls-auth to tls-crypt.
    const QString path = m_provider.prepareConfig("198.18.0.3", { 1194 }, false, "u", "p", false);
    QStringList lines = udpTemplate();
    // The key-direction entry turns into an empty line and is not removed, so the lines after it
    // keep their places.
    lines.replace(lines.indexOf("key-direction 1"), "");
    EXPECT_EQ(readFile(path), expected(lines, "remote 198.18.0.3 1194\n", "CHACHA20-POLY1305", "", "tls-crypt"));
}

TEST_F(OpenVpnProviderTest, ANewAttemptRemovesThePreviousFile)
{
    const QString first = m_provider.prepareConfig("192.0.2.10", { 1194 }, false, "u", "p", false);
    const QString second = m_provider.prepareConfig("192.0.2.11", { 1194 }, false, "u", "p", false);
    // The names must differ, or the check that the first file is gone would contradict the one
    // that the second exists.
    EXPECT_NE(first, second);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
}

TEST_F(OpenVpnProviderTest, ValuesThatCouldAddLinesAreRefused)
{
    // The address must be a numeric IPv4 address: a line break, an octet of 300 and a host name
    // are each refused. Ports need at least one entry, each from 1 to 65535; in the last case
    // 65536 spoils the list although 1194 is valid.
    const struct {
        const char* address;
        QList<int> ports;
    } cases[] = { { "192.0.2.10\nup /bin/sh", { 1194 } }, { "192.0.2.300", { 1194 } }, { "host.example", { 1194 } },
                  { "192.0.2.10", {} }, { "192.0.2.10", { 0 } }, { "192.0.2.10", { 1194, 65536 } } };
    for (const auto& c : cases)
        EXPECT_TRUE(m_provider.prepareConfig(c.address, c.ports, false, "u", "p", false).isEmpty()) << c.address;
}

TEST_F(OpenVpnProviderTest, MissingOrMalformedDeploymentDataGivesNoConfiguration)
{
    const QString key = staticKeyLines();
    // In turn: no certificate, no key, text after the certificate's end line, key digits that are
    // not hexadecimal, and a certificate holding a template placeholder, which filling in the
    // template could otherwise expand.
    const QString cases[][2] = { { "", key },
                                 { kCa, "" },
                                 { kCa + "\nup /bin/sh\n", key },
                                 { kCa, QString(key).replace("0000", "zzzz") },
                                 { QString(kCa).replace("MIIB", "%extra%"), key } };
    for (const auto& c : cases) {
        // The provider exists already, so it has to look at the stored data anew on each call.
        writeDeployment(c[0], c[1], "");
        EXPECT_TRUE(m_provider.prepareConfig("192.0.2.10", { 1194 }, false, "u", "p", false).isEmpty()) << c[0].toStdString();
    }
}

TEST_F(OpenVpnProviderTest, NoLogPathGivesNoConfiguration)
{
    // Everything else is valid here, so the empty path can only come from the missing log path.
    m_provider.setLogPathSource([] { return QString(); });
    EXPECT_TRUE(m_provider.prepareConfig("192.0.2.10", { 1194 }, false, "u", "p", false).isEmpty());
}

TEST(OpenVpnProviderLog, LinesGiveTheirCodes)
{
    Settings settings { [] { return false; } };
    OpenVpnProvider provider(&settings);
    // Letter case counts for some phrases and not for others: auth_failed matches in both cases,
    // while the fatal error and "completed with errors" lines give a code only in lower case. An
    // empty code means the line has no meaning for the caller.
    const struct {
        const char* line;
        const char* code;
    } cases[] = {
        { ">LOG:1,I,MANAGEMENT: >STATE:1,ASSIGN_IP,,10.8.0.2", "management_assign_ip" },
        { "MANAGEMENT: >PASSWORD:Need 'AUTH' username/password", "management_auth" },
        { "MANAGEMENT: >STATE:1,GET_CONFIG,,,", "management_get_config" },
        { "AUTH: Received control message: AUTH_FAILED", "auth_error" },
        { "auth_failed, bye", "auth_error" },
        { "Exiting due to fatal error", "" },
        { "exiting due to fatal error", "fatal_error" },
        { "initialization sequence completed with errors", "init_error" },
        { "Initialization Sequence Completed With Errors", "" },
        { "netsh.exe interface ipv6 set address: ifconfig inet6 failed", "inet6_error" },
        { "write UDPv4: no buffer space available", "buffer_error" },
        { "TUN/TAP device tun0 opened", "" },
    };
    for (const auto& c : cases) {
        bool block = false;
        EXPECT_EQ(provider.signalFromLog(c.line, &block).toStdString(), c.code) << c.line;
        EXPECT_FALSE(block);
    }
}

TEST(OpenVpnProviderLog, StatisticsBlockIsNeverClassified)
{
    Settings settings { [] { return false; } };
    OpenVpnProvider provider(&settings);
    bool block = false;
    EXPECT_EQ(provider.signalFromLog("OpenVPN STATISTICS", &block), "");
    EXPECT_TRUE(block);
    // Inside the block even texts that give a code elsewhere yield none. The flag stays set until
    // END, which itself gives no code, and the same AUTH_FAILED text counts again on the next
    // line.
    EXPECT_EQ(provider.signalFromLog("AUTH_FAILED inside", &block), "");
    EXPECT_EQ(provider.signalFromLog("exiting due to fatal error", &block), "");
    EXPECT_TRUE(block);
    EXPECT_EQ(provider.signalFromLog("END", &block), "");
    EXPECT_FALSE(block);
    EXPECT_EQ(provider.signalFromLog("AUTH_FAILED", &block), "auth_error");
}

} // namespace
