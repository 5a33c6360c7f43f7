#include "vaxo-daemon/commands/kill_vaxo.h"
#include "vaxo-daemon/commands/tunnel_config_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

using namespace Vaxon::Daemon;
using namespace std::string_literals;

namespace {

const std::string kCertificate = "-----BEGIN CERTIFICATE-----\n"
                                 "MIIBdzCCAR2gAwIBAgIUQ2VydGlmaWNhdGVBdXRob3JpdHkwCgYIKoZIzj0EAwIw\n"
                                 "FjEUMBIGA1UEAwwLVkFYTyBMYWIgQ0EwHhcNMjYwMTAxMDAwMDAwWhcNMjcwMTAx\n"
                                 "QQ==\n"
                                 "-----END CERTIFICATE-----\n";

std::string staticKey()
{
    std::string key = "-----BEGIN OpenVPN Static key V1-----\n";
    for (int i = 0; i < 16; ++i)
        key += "0123456789abcdef0123456789abcdef\n";
    return key + "-----END OpenVPN Static key V1-----\n";
}

// The UDP template as the client fills it (default cipher, one port, no extra lines).
std::string udpConfig(const std::string& extra = "", const std::string& keyTag = "tls-auth",
                      const std::string& certificates = kCertificate)
{
    return "client\ndev tun\n\nmanagement ::1 7505\n\nproto udp\nremote 192.0.2.10 1194\n\nremote-random\n"
           "remote-cert-tls server\ndata-ciphers CHACHA20-POLY1305\n\npull\n\nnobind\nmute-replay-warnings\n"
           "replay-window 256\nauth-user-pass\nkey-direction 1\nreneg-sec 0\nresolv-retry infinite\n\ncompress\n"
           "verb 3\n\npersist-key\npersist-tun\n\ndhcp-renew\n\nblock-outside-dns\n\nsndbuf 524288\nrcvbuf 524288\n\n"
        + extra + "\n<ca>\n" + certificates + "</ca>\n<" + keyTag + ">\n" + staticKey() + "</" + keyTag + ">\n";
}

// `text` with the first `from` replaced by `to` (which must be there).
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string withCrLf(const std::string& text)
{
    std::string result;
    for (const char c : text)
        result += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return result;
}

// The TCP template filled for the special server in maintenance mode with the wintun driver.
std::string tcpSpecialConfig()
{
    return "client\ndev tun\n\nmanagement ::1 7505\n\nproto tcp\nremote 198.18.0.3 443\nremote 198.18.0.3 8443\n\n"
           "remote-cert-tls server\ndata-ciphers AES-128-GCM\n\npull\n \nnobind\nauth-user-pass\n\nreneg-sec 0\n"
           "resolv-retry infinite\n \ncompress\nverb 3\n\npersist-key\npersist-tun\n\ndhcp-renew\n\nblock-outside-dns\n\n"
           "sndbuf 524288\nrcvbuf 524288\n\npull-filter ignore \"ifconfig-ipv6\"\npull-filter ignore \"route-ipv6\"\n"
           "windows-driver wintun\n\n<ca>\n"
        + kCertificate + "</ca>\n<tls-crypt>\n" + staticKey() + "</tls-crypt>\n";
}

// The start of a file for a failure message, line feeds as "|" and other control bytes in hex.
std::string printable(const std::string& text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : text.substr(0, 120)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n')
            out += '|';
        else if (byte < 0x20 || byte >= 0x7f)
            out += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
        else
            out += c;
    }
    return text.size() > 120 ? out + "..." : out;
}

struct Accepted {
    const char* name;
    std::string config;
};

void PrintTo(const Accepted& item, std::ostream* out)
{
    *out << item.name;
}

struct Refused {
    const char* name;
    std::string config;
    const char* reason; // a part of the reason given
};

void PrintTo(const Refused& item, std::ostream* out)
{
    *out << item.name;
}

class AcceptedOpenVpnConfigs : public ::testing::TestWithParam<Accepted> {};
class RefusedOpenVpnConfigs : public ::testing::TestWithParam<Refused> {};

} // namespace

TEST_P(AcceptedOpenVpnConfigs, PassTheCheck)
{
    EXPECT_EQ(openVpnConfigRefusal(GetParam().config), "") << printable(GetParam().config);
}

INSTANTIATE_TEST_SUITE_P(Corpus, AcceptedOpenVpnConfigs, ::testing::Values(
    Accepted { "the UDP template", udpConfig() },
    Accepted { "the TCP template for the special server", tcpSpecialConfig() },
    Accepted { "each cipher and a list of them",
               udpConfig("data-ciphers AES-128-GCM\ndata-ciphers AES-256-GCM\ndata-ciphers CHACHA20-POLY1305\n"
                         "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305\n") },
    Accepted { "pull filters bare and quoted", udpConfig("pull-filter ignore route-ipv6\npull-filter ignore \"dhcp-option\"\n") },
    Accepted { "a byte-order mark before the first directive", "\xEF\xBB\xBF" + udpConfig() },
    Accepted { "carriage return and line feed", withCrLf(udpConfig()) },
    Accepted { "comments and blank lines", "# a comment\n; another\n\t \n" + udpConfig("#\xC3\xBC ber UDP\n") },
    Accepted { "blanks around words", udpConfig("  remote \t192.0.2.1   1194 \t\nverb\t4\n") },
    Accepted { "a line of 255 bytes with its line feed", udpConfig("#" + std::string(253, 'x') + "\n") },
    Accepted { "a line of 255 bytes at the end without a line feed", udpConfig() + "#" + std::string(253, 'x') },
    Accepted { "two certificates in the block", udpConfig("", "tls-auth", kCertificate + kCertificate) },
    Accepted { "blanks around a tag", replaced(replaced(udpConfig(), "\n<ca>\n", "\n  <ca>\t\n"), "</ca>\n", " </ca> \n") },
    Accepted { "the required lines in any order, and nothing else",
               "<tls-crypt>\n" + staticKey() + "</tls-crypt>\nauth-user-pass\n<ca>\n" + kCertificate + "</ca>\nclient\n" }));

TEST_P(RefusedOpenVpnConfigs, AreRefusedWithTheReason)
{
    const std::string why = openVpnConfigRefusal(GetParam().config);
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why << "\n" << printable(GetParam().config);
    // The reason is logged: no byte of the file but plain names.
    EXPECT_TRUE(std::all_of(why.begin(), why.end(), [](char c) { return c >= 0x20 && c < 0x7f; })) << why;
}

INSTANTIATE_TEST_SUITE_P(ReadDifferentlyByOpenVpn, RefusedOpenVpnConfigs, ::testing::Values(
    Refused { "byte-order mark before a plugin", "\xEF\xBB\xBFplugin /tmp/x.so\nclient\n", "line 1 holds the directive 'plugin'" },
    Refused { "byte-order mark before a comment", "\xEF\xBB\xBF# plugin /tmp/x.so\n", "byte-order mark" },
    Refused { "byte-order mark before a blank line", "\xEF\xBB\xBF\nclient\n", "byte-order mark" },
    Refused { "byte-order mark before a block", "\xEF\xBB\xBF<ca>\n" + kCertificate + "</ca>\n", "byte-order mark" },
    Refused { "byte-order mark on the second line", "client\n\xEF\xBB\xBFplugin /tmp/x.so\n", "line 2 holds a byte outside plain ASCII" },
    Refused { "two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBFplugin /tmp/x.so\n", "line 1 holds a byte outside plain ASCII" },
    Refused { "long comment", "client\n#" + std::string(254, 'x') + "plugin /tmp/x.so\n", "line 2 is longer than 255 bytes" },
    Refused { "a line of 256 bytes with its line feed", "#" + std::string(254, 'x') + "\n", "line 1 is longer than 255 bytes" },
    Refused { "a line of 256 bytes with its CR LF", "#" + std::string(253, 'x') + "\r\n", "line 1 is longer than 255 bytes" },
    Refused { "a last line of 255 bytes", "#" + std::string(254, 'x'), "line 1 is longer than 255 bytes" },
    Refused { "long line in an inline block", "<ca>\n" + std::string(255, 'A') + "</ca>\nplugin /tmp/x.so\n</ca>\n", "line 2 is longer" },
    Refused { "NUL in a comment followed by padding", "#\0"s + std::string(254, 'x') + "plugin /tmp/x.so\n", "line 1 is longer" },
    Refused { "NUL in a comment", "client\n# \0 x\n"s, "line 2 holds a NUL byte" },
    Refused { "NUL after a directive", "client\0plugin /tmp/x.so\n"s, "line 1 holds a NUL byte" },
    Refused { "NUL in a block", "<ca>\n-----BEGIN CERTIFICATE-----\0\n"s, "line 2 holds a NUL byte" },
    Refused { "carriage return inside a comment", "# x\rplugin /tmp/x.so\n", "line 1 holds a carriage return" },
    Refused { "carriage return inside a directive", "client\r\rplugin /tmp/x.so\n", "carriage return" },
    Refused { "escape in a comment", "# \x1b[2J\n", "control character" },
    Refused { "form feed between words", "verb\f3\n", "control character" },
    Refused { "quoted name glued to its argument", "\"plugin\"/tmp/x.so\n", "holds the directive (unreadable name)" },
    Refused { "quoted name", "'plugin' /tmp/x.so\n", "(unreadable name)" },
    Refused { "escaped name", "plu\\gin /tmp/x.so\n", "(unreadable name)" },
    Refused { "dashed name", "--client\n", "'--client'" },
    Refused { "comment after blanks", "  # plugin /tmp/x.so\n", "(unreadable name)" },
    Refused { "comment after a directive", "client # x\n", "arguments of 'client'" },
    Refused { "quote inside a pull filter", "pull-filter ignore \"route\"x\n", "arguments of 'pull-filter'" },
    Refused { "open quote in a pull filter", "pull-filter ignore \"route x\"\n", "arguments of 'pull-filter'" },
    Refused { "byte outside ASCII in a directive", "verb 3\xC2\xA0\n", "outside plain ASCII" }));

INSTANTIATE_TEST_SUITE_P(NotTheTemplates, RefusedOpenVpnConfigs, ::testing::Values(
    Refused { "plugin", "client\nplugin /tmp/x.so\n", "line 2 holds the directive 'plugin', which is not allowed" },
    Refused { "script", "script-security 2\nup /bin/sh\n", "'script-security'" },
    Refused { "setenv opt", "setenv opt plugin /tmp/x.so\n", "'setenv'" },
    Refused { "nested configuration", "config /tmp/other.conf\n", "'config'" },
    Refused { "proxy credentials file", "http-proxy-user-pass /etc/shadow\n", "'http-proxy-user-pass'" },
    Refused { "proxy", "http-proxy 127.0.0.1 8080 auto\n", "'http-proxy'" },
    Refused { "socks proxy", "socks-proxy 127.0.0.1 1080\n", "'socks-proxy'" },
    Refused { "credentials file", "auth-user-pass /etc/shadow\n", "arguments of 'auth-user-pass'" },
    Refused { "credentials from standard input", "auth-user-pass stdin\n", "arguments of 'auth-user-pass'" },
    Refused { "certificate authority file", "ca /etc/ssl/certs/ca.pem\n", "'ca'" },
    Refused { "certificate file", "cert /root/c.pem\n", "'cert'" },
    Refused { "key file", "key /root/k.pem\n", "'key'" },
    Refused { "static key file", "tls-auth /root/ta.key 1\n", "'tls-auth'" },
    Refused { "tls-crypt key file", "tls-crypt /root/tc.key\n", "'tls-crypt'" },
    Refused { "shared secret file", "secret /root/s.key\n", "'secret'" },
    Refused { "PKCS 12 file", "pkcs12 /root/p.p12\n", "'pkcs12'" },
    Refused { "device node", "dev-node /dev/sda\n", "'dev-node'" },
    Refused { "revocation list", "crl-verify /root/crl.pem\n", "'crl-verify'" },
    Refused { "private key password file", "askpass /etc/shadow\n", "'askpass'" },
    Refused { "log file", "log /etc/cron.d/x\n", "'log'" },
    Refused { "status file", "status /etc/cron.d/x\n", "'status'" },
    Refused { "pid file", "writepid /etc/cron.d/x\n", "'writepid'" },
    Refused { "another management port", "management ::1 7506\n", "arguments of 'management'" },
    Refused { "a management socket", "management /tmp/m unix\n", "arguments of 'management'" },
    Refused { "a management password file", "management ::1 7505 /etc/shadow\n", "arguments of 'management'" },
    Refused { "a remote host name", "remote vpn.example.net 1194\n", "arguments of 'remote'" },
    Refused { "a remote address with leading zeros", "remote 010.0.0.1 1194\n", "arguments of 'remote'" },
    Refused { "a remote address in few parts", "remote 10.1 1194\n", "arguments of 'remote'" },
    Refused { "a remote IPv6 address", "remote ::1 1194\n", "arguments of 'remote'" },
    Refused { "a remote protocol", "remote 192.0.2.1 1194 tcp\n", "arguments of 'remote'" },
    Refused { "a remote port 0", "remote 192.0.2.1 0\n", "arguments of 'remote'" },
    Refused { "a remote port over 65535", "remote 192.0.2.1 65536\n", "arguments of 'remote'" },
    Refused { "a remote port with a leading zero", "remote 192.0.2.1 01194\n", "arguments of 'remote'" },
    Refused { "a remote without its port", "remote 192.0.2.1\n", "arguments of 'remote'" },
    Refused { "an unknown cipher", "data-ciphers BF-CBC\n", "arguments of 'data-ciphers'" },
    Refused { "an empty cipher", "data-ciphers AES-256-GCM:\n", "arguments of 'data-ciphers'" },
    Refused { "four ciphers", "data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305:AES-256-GCM\n", "'data-ciphers'" },
    Refused { "a lower-case cipher", "data-ciphers aes-256-gcm\n", "arguments of 'data-ciphers'" },
    Refused { "a tap device", "dev tap\n", "arguments of 'dev'" },
    Refused { "a server protocol", "proto tcp-server\n", "arguments of 'proto'" },
    Refused { "verbosity over 11", "verb 12\n", "arguments of 'verb'" },
    Refused { "a negative number", "reneg-sec -1\n", "arguments of 'reneg-sec'" },
    Refused { "a hex number", "sndbuf 0x80000\n", "arguments of 'sndbuf'" },
    Refused { "an accepting pull filter", "pull-filter accept route\n", "arguments of 'pull-filter'" },
    Refused { "key direction 2", "key-direction 2\n", "arguments of 'key-direction'" },
    Refused { "an argument to client", "client server\n", "arguments of 'client'" },
    Refused { "another driver", "windows-driver tap-windows6\n", "arguments of 'windows-driver'" }));

// A file OpenVPN would run without a server to trust, an account to sign in with or the
// static key would make root's OpenVPN a peer that anyone may talk to.
INSTANTIATE_TEST_SUITE_P(LacksTheTemplatesLines, RefusedOpenVpnConfigs, ::testing::Values(
    Refused { "nothing at all", "",
              "lacks 'client', 'auth-user-pass', the block <ca>, the block <tls-auth> or <tls-crypt>" },
    Refused { "a device alone", "dev tun\n",
              "lacks 'client', 'auth-user-pass', the block <ca>, the block <tls-auth> or <tls-crypt>" },
    Refused { "no client line", replaced(udpConfig(), "client\n", ""), "lacks 'client'" },
    Refused { "the client line in a comment", replaced(udpConfig(), "client\n", "# client\n"), "lacks 'client'" },
    Refused { "no credentials line", replaced(udpConfig(), "auth-user-pass\n", ""), "lacks 'auth-user-pass'" },
    Refused { "no certificate authority", replaced(udpConfig(), "<ca>\n" + kCertificate + "</ca>\n", ""),
              "lacks the block <ca>" },
    Refused { "no static key", replaced(udpConfig(), "<tls-auth>\n" + staticKey() + "</tls-auth>\n", ""),
              "lacks the block <tls-auth> or <tls-crypt>" },
    Refused { "the template's lines but the first and the last", replaced(replaced(udpConfig(), "client\n", ""),
              "<tls-auth>\n" + staticKey() + "</tls-auth>\n", ""), "lacks 'client', the block <tls-auth> or <tls-crypt>" }));

INSTANTIATE_TEST_SUITE_P(InlineBlocks, RefusedOpenVpnConfigs, ::testing::Values(
    Refused { "a connection block", "<connection>\nremote 192.0.2.1 1194\n</connection>\n", "the block 'connection'" },
    Refused { "a script block", "<up>\n/bin/sh\n</up>\n", "the block 'up'" },
    Refused { "a certificate block", "<cert>\n" + kCertificate + "</cert>\n", "the block 'cert'" },
    Refused { "a credentials block", "<auth-user-pass>\nu\np\n</auth-user-pass>\n", "the block 'auth-user-pass'" },
    Refused { "a proxy credentials block", "<http-proxy-user-pass>\nu\np\n</http-proxy-user-pass>\n", "'http-proxy-user-pass'" },
    Refused { "a tag with a comment", "<ca> # x\n" + kCertificate + "</ca>\n", "(unreadable name)" },
    Refused { "a quoted tag", "\"<ca>\"\n" + kCertificate + "</ca>\n", "(unreadable name)" },
    Refused { "a block never closed", "<ca>\n" + kCertificate, "the block <ca> has no closing tag" },
    Refused { "a closing tag with more after it", "<ca>\n" + kCertificate + "</ca>junk\nplugin /tmp/x.so\n", "line 7 in the block <ca> is not part of a PEM certificate" },
    Refused { "a closing tag with words after it", "<ca>\n" + kCertificate + "</ca> plugin\n", "line 7 in the block <ca>" },
    Refused { "a directive in a block", "<ca>\nplugin /tmp/x.so\n</ca>\n", "line 2 in the block <ca>" },
    Refused { "a blank line in a block", "<ca>\n\n" + kCertificate + "</ca>\n", "line 2 in the block <ca>" },
    Refused { "an indented certificate line", "<ca>\n -----BEGIN CERTIFICATE-----\n", "line 2 in the block <ca>" },
    Refused { "a certificate without content", "<ca>\n-----BEGIN CERTIFICATE-----\n-----END CERTIFICATE-----\n</ca>\n", "line 3 in the block <ca>" },
    Refused { "a block closed inside a certificate", "<ca>\n-----BEGIN CERTIFICATE-----\nQQ==\n</ca>\n", "closes the block <ca> before" },
    Refused { "an empty block", "<ca>\n</ca>\n", "closes the block <ca> before" },
    Refused { "a private key in the certificate block", "<ca>\n-----BEGIN PRIVATE KEY-----\nQQ==\n", "line 2 in the block <ca>" },
    Refused { "a comment in a block", "<tls-auth>\n# 2048 bit OpenVPN static key\n" + staticKey() + "</tls-auth>\n", "line 2 in the block <tls-auth> is not part of a static key" },
    Refused { "a short static key", "<tls-auth>\n-----BEGIN OpenVPN Static key V1-----\n-----END OpenVPN Static key V1-----\n</tls-auth>\n", "line 3 in the block <tls-auth>" },
    Refused { "upper-case hex digits", "<tls-crypt>\n-----BEGIN OpenVPN Static key V1-----\n0123456789ABCDEF0123456789ABCDEF\n", "line 3 in the block <tls-crypt>" },
    Refused { "a line after the key", "<tls-auth>\n" + staticKey() + "x\n</tls-auth>\n", "line 20 in the block <tls-auth>" },
    Refused { "one long inline tag of a MiB", "<" + std::string(1024 * 1024, 'a'), "line 1 is longer than 255 bytes" },
    Refused { "a MiB of short lines in an unclosed block", "<ca>\n-----BEGIN CERTIFICATE-----\n" + [] {
                  std::string lines;
                  while (lines.size() < 1024 * 1024)
                      lines += "QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFB\n";
                  return lines;
              }(), "the block <ca> has no closing tag" }));

namespace {

// Keys in the base64 form of 32 bytes.
const std::string kPrivateKey = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
const std::string kPublicKey = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

struct WireGuardRefused {
    const char* name;
    std::string line; // put into the [Interface] or [Peer] section of a good configuration
    bool peer;
};

void PrintTo(const WireGuardRefused& item, std::ostream* out)
{
    *out << item.name;
}

class RefusedWireGuardValues : public ::testing::TestWithParam<WireGuardRefused> {};

std::string wireGuardConfig(const std::string& interfaceLine = "", const std::string& peerLine = "")
{
    return "[Interface]\nPrivateKey = " + kPrivateKey + "\nAddress = 10.64.0.5/32\n" + interfaceLine + "\n[Peer]\nPublicKey = "
        + kPublicKey + "\nEndpoint = 192.0.2.1:9929\n" + peerLine + "\n";
}

} // namespace

TEST(WireGuardConfig, KeepsTheTemplatesKeysInTheirUsualSpelling)
{
    const auto checked = tunnelOnlyWireGuardConfig(
        "# comment\n[Interface]\nPrivateKey = " + kPrivateKey + "\naddress=10.64.0.5/32,fd00:64::5/128\r\n"
        "DNS = 10.255.255.1 , 10.255.255.2, fd00::1,fd00::2 # the service's\nmtu = 1380\nListenPort=0\n\n"
        "[peer]\nPublicKey = " + kPublicKey + "\nPresharedKey = " + kPrivateKey
        + "\nAllowedIPs = 0.0.0.0/1, 128.0.0.0/1, ::/1, 8000::/1\nEndpoint = [2001:db8::1]:9929\n"
          "PersistentKeepalive = off\n");
    EXPECT_EQ(checked.refusal, "");
    EXPECT_EQ(checked.config, "[Interface]\nPrivateKey = " + kPrivateKey + "\nAddress = 10.64.0.5/32, fd00:64::5/128\n"
              "DNS = 10.255.255.1, 10.255.255.2, fd00::1, fd00::2\nMTU = 1380\nListenPort = 0\n[Peer]\nPublicKey = "
              + kPublicKey + "\nPresharedKey = " + kPrivateKey + "\nAllowedIPs = 0.0.0.0/1, 128.0.0.0/1, ::/1, 8000::/1\n"
              "Endpoint = [2001:db8::1]:9929\nPersistentKeepalive = off\n");
    EXPECT_TRUE(checked.dropped.empty());
}

TEST(WireGuardConfig, DropsTheKeysATunnelDoesNotNeed)
{
    const auto checked = tunnelOnlyWireGuardConfig(
        "Stray = 1\n[Interface]\nPrivateKey = " + kPrivateKey + "\nPostUp = iptables -F\nTable = off\nFwMark = 51820\n"
        "[Peer]\nPublicKey = " + kPublicKey + "\nSaveConfig = true\n[Other]\nEndpoint = 192.0.2.1:1\n[\x1b]\nx = 1\n"
        "P\x1bstUp = x\n");
    EXPECT_EQ(checked.refusal, "");
    EXPECT_EQ(checked.config, "[Interface]\nPrivateKey = " + kPrivateKey + "\n[Peer]\nPublicKey = " + kPublicKey + "\n");
    EXPECT_EQ(checked.dropped, (std::vector<std::string> { "Stray", "PostUp", "Table", "FwMark", "SaveConfig",
                                                           "[Other]", "Endpoint", "(unreadable section)", "x",
                                                           "(unreadable line)" }));
    EXPECT_EQ(checked.droppedCount, 10u);
}

TEST(WireGuardConfig, NamesOnlyTheFirstKeysItLeavesOut)
{
    // Each named key is a line in the service's log: a file of junk lines must not write one each.
    std::string junk = "[Interface]\nPrivateKey = " + kPrivateKey + "\n";
    for (int i = 0; i < 1000; ++i)
        junk += i % 2 ? "=\n" : "Junk" + std::to_string(i) + " = 1\n";
    const auto checked = tunnelOnlyWireGuardConfig(junk);
    EXPECT_EQ(checked.refusal, "");
    EXPECT_EQ(checked.config, "[Interface]\nPrivateKey = " + kPrivateKey + "\n");
    ASSERT_EQ(checked.dropped.size(), kMaxNamedDroppedKeys);
    EXPECT_EQ(checked.dropped.front(), "Junk0");
    EXPECT_EQ(checked.dropped.back(), "(unreadable line)");
    EXPECT_EQ(checked.droppedCount, 1000u);
}

TEST(WireGuardConfig, NamesNoSecretOfALineItCannotRead)
{
    // The names of left-out keys are logged; a malformed line may hold nothing but a key.
    const auto checked = tunnelOnlyWireGuardConfig("[Interface]\nPrivateKey " + kPrivateKey + "\nmQd3Bq0fL8Gl9pPZ1S3s\n");
    EXPECT_EQ(checked.config, "[Interface]\n");
    EXPECT_EQ(checked.dropped, (std::vector<std::string> { "(unreadable line)", "(unreadable line)" }));
}

TEST_P(RefusedWireGuardValues, RefuseTheFile)
{
    const auto& item = GetParam();
    const auto checked = tunnelOnlyWireGuardConfig(item.peer ? wireGuardConfig("", item.line) : wireGuardConfig(item.line));
    EXPECT_NE(checked.refusal, "") << printable(item.line);
    EXPECT_EQ(checked.config, "");
    EXPECT_TRUE(std::all_of(checked.refusal.begin(), checked.refusal.end(), [](char c) { return c >= 0x20 && c < 0x7f; }))
        << checked.refusal;
    // The value itself is not logged: it may be a key.
    EXPECT_EQ(checked.refusal.find('='), std::string::npos) << checked.refusal;
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedWireGuardValues, ::testing::Values(
    WireGuardRefused { "DNS with a NUL after a comma", "DNS = 10.0.0.1,\0 x"s, false },
    WireGuardRefused { "DNS with a line break in its value", "DNS = 10.0.0.1\r10.0.0.2", false },
    WireGuardRefused { "DNS as a network", "DNS = 10.0.0.1/32", false },
    WireGuardRefused { "DNS as a host name", "DNS = dns.example.net", false },
    WireGuardRefused { "DNS with a search domain", "DNS = 10.0.0.1, example.net", false },
    WireGuardRefused { "DNS with an empty item", "DNS = 10.0.0.1,,10.0.0.2", false },
    WireGuardRefused { "DNS without a value", "DNS =", false },
    WireGuardRefused { "nine DNS servers", "DNS = 10.0.0.1,10.0.0.2,10.0.0.3,10.0.0.4,10.0.0.5,10.0.0.6,10.0.0.7,10.0.0.8,10.0.0.9", false },
    WireGuardRefused { "DNS with a scope", "DNS = fe80::1%eth0", false },
    WireGuardRefused { "DNS with an escape", "DNS = 10.0.0.1\x1b[2J", false },
    WireGuardRefused { "a private key of 31 bytes", "PrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBg==", false },
    WireGuardRefused { "a private key with bits left over", "PrivateKey = yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmn=", false },
    WireGuardRefused { "an address with a prefix over 32", "Address = 10.0.0.1/33", false },
    WireGuardRefused { "an address with leading zeros", "Address = 010.0.0.1/32", false },
    WireGuardRefused { "an address with an empty prefix", "Address = 10.0.0.1/", false },
    WireGuardRefused { "an MTU below 576", "MTU = 100", false },
    WireGuardRefused { "an MTU in hex", "MTU = 0x500", false },
    WireGuardRefused { "a listen port over 65535", "ListenPort = 65536", false },
    WireGuardRefused { "the listen port of a name server", "ListenPort = 53", false },
    WireGuardRefused { "the last privileged listen port", "ListenPort = 1023", false },
    WireGuardRefused { "listen port 1", "ListenPort = 1", false },
    WireGuardRefused { "a listen port with a leading zero", "ListenPort = 01024", false },
    WireGuardRefused { "a public key with a blank", "PublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg= x", true },
    WireGuardRefused { "an endpoint host name", "Endpoint = vpn.example.net:9929", true },
    WireGuardRefused { "an endpoint without a port", "Endpoint = 192.0.2.1", true },
    WireGuardRefused { "an endpoint with port 0", "Endpoint = 192.0.2.1:0", true },
    WireGuardRefused { "an IPv6 endpoint without brackets", "Endpoint = 2001:db8::1:9929", true },
    WireGuardRefused { "allowed IPs with a host name", "AllowedIPs = 0.0.0.0/0, example.net", true },
    WireGuardRefused { "a negative keepalive", "PersistentKeepalive = -1", true }));

TEST(WireGuardConfig, TakesZeroOrAnUnprivilegedListenPort)
{
    for (const char* port : { "0", "1024", "51820", "65535" }) {
        const auto checked = tunnelOnlyWireGuardConfig(wireGuardConfig(std::string("ListenPort = ") + port));
        EXPECT_EQ(checked.refusal, "") << port;
        EXPECT_NE(checked.config.find(std::string("\nListenPort = ") + port + "\n"), std::string::npos) << port;
    }
}

namespace {

// `count` distinct networks as one AllowedIPs line.
std::string allowedIps(int first, int count)
{
    std::string line = "AllowedIPs = ";
    for (int i = first; i < first + count; ++i)
        line += (i == first ? "" : ",") + std::string("10.") + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".0/24";
    return line;
}

} // namespace

// `count` addresses of the link as one Address line.
std::string addresses(int count)
{
    std::string line = "Address = ";
    for (int i = 0; i < count; ++i)
        line += (i == 0 ? "" : ", ") + std::string("10.65.0.") + std::to_string(i + 1) + "/32";
    return line;
}

// Every network, address and peer is a change the tunnel service makes as root, with a line in
// its log: their numbers are bounded.
TEST(WireGuardConfig, AllowsAtMost256NetworksAnd16AddressesAndPeersInAll)
{
    struct Case {
        const char* name;
        std::string config;
        std::string refusal; // "" when accepted
    };
    const std::string secondPeer = "[Peer]\nPublicKey = " + kPublicKey + "\n";
    std::string peers;
    for (int i = 0; i < 15; ++i)
        peers += secondPeer;
    const std::string networks = "brings the AllowedIPs over 256 networks";
    const Case cases[] = {
        { "256 on one line", wireGuardConfig("", allowedIps(0, 256)), "" },
        { "256 over two lines of two peers", wireGuardConfig("", allowedIps(0, 200)) + secondPeer + allowedIps(200, 56) + "\n",
          "" },
        { "257 on one line", wireGuardConfig("", allowedIps(0, 257)), networks },
        { "257 over two lines of one peer", wireGuardConfig("", allowedIps(0, 128) + "\n" + allowedIps(128, 129)), networks },
        { "257 over two peers", wireGuardConfig("", allowedIps(0, 256)) + secondPeer + allowedIps(256, 1) + "\n", networks },
        { "5000 on one line", wireGuardConfig("", allowedIps(0, 5000)), networks },
        { "16 addresses over two lines", wireGuardConfig(addresses(15)), "" },
        { "17 addresses over two lines", wireGuardConfig(addresses(16)), "line 4 brings the Address over 16 networks" },
        { "16 peers", wireGuardConfig() + peers, "" },
        { "17 peers", wireGuardConfig() + peers + secondPeer, "line 39 opens more than 16 [Peer] sections" },
    };
    for (const Case& item : cases) {
        const auto checked = tunnelOnlyWireGuardConfig(item.config);
        if (item.refusal.empty()) {
            EXPECT_EQ(checked.refusal, "") << item.name;
        } else {
            EXPECT_NE(checked.refusal.find(item.refusal), std::string::npos) << item.name << ": " << checked.refusal;
            EXPECT_EQ(checked.config, "") << item.name;
        }
    }
}

TEST(KillProcessByName, NamesTheImageAndTheForceSwitch)
{
    auto forced = killProcessByName("openvpn.exe", true);
    auto gentle = killProcessByName("openvpn.exe", false);
    forced.erase(forced.begin());
    gentle.erase(gentle.begin());
    EXPECT_EQ(forced, (std::vector<std::string> { "/f", "/im", "openvpn.exe", "/t", "/fi", "status eq running" }));
    EXPECT_EQ(gentle, (std::vector<std::string> { "/im", "openvpn.exe", "/t", "/fi", "status eq running" }));
}
