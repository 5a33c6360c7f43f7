/*
 * Checks how a WireGuard configuration text becomes a TunnelConfig, and what comes out of
 * setconfText, tunnelRoutes and tunnelNameOf. Configuration cases go through the local parse
 * helper and end either at the parsed fields or at a std::invalid_argument. Routes and names are
 * tested on their own, without a configuration.
 */
#include "tools/wireguard/tunnel_config.h"
#include "tools/wireguard/tunnel_service.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Vaxon::Tools;

namespace {

const std::string kKeyA = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
const std::string kKeyB = "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=";

// Takes a std::string, so a text with an embedded NUL reaches the parser at its full length.
TunnelConfig parse(const std::string& text)
{
    std::istringstream input(text);
    return parseTunnelConfig(input);
}

TEST(TunnelConfig, KeepsOnlyWhatTheTunnelNeedsAndNeverTheHooks)
{
    const TunnelConfig config = parse("[Interface]\n"
                                      "PrivateKey = " + kKeyA + "\n"
                                      "Address = 10.64.0.5/32, fd00:64::5/128\n"
                                      "DNS = 192.0.2.53\n"
                                      "PostUp = touch /tmp/owned\n"
                                      "PreDown = rm -rf /\n"
                                      "MTU = 1380\n"
                                      "[Peer]  # the server\n"
                                      "publickey = " + kKeyB + "\n"
                                      "AllowedIPs = 0.0.0.0/0,::/0\n"
                                      "Endpoint = 198.18.0.1:51820\n"
                                      "PersistentKeepalive = 25\n");
    // ASSERT ends the test on a wrong count, because the indexed reads below would run past the
    // vector.
    ASSERT_EQ(config.addresses.size(), 2u);
    EXPECT_EQ(config.addresses[0].text(), "10.64.0.5/32");
    EXPECT_EQ(config.addresses[1].text(), "fd00:64::5/128");
    EXPECT_EQ(config.mtu, 1380u);
    ASSERT_EQ(config.peers.size(), 1u);
    EXPECT_EQ(config.peers[0].endpointHost, "198.18.0.1");
    EXPECT_EQ(config.peers[0].endpointPort, 51820);

    // The lower-case publickey comes back as PublicKey, and the bare comma in AllowedIPs gains a
    // blank. Address and MTU were parsed above but do not appear in this text.
    const std::string setconf = setconfText(config, {"198.18.0.1:51820"});
    EXPECT_EQ(setconf, "[Interface]\nPrivateKey = " + kKeyA + "\n\n[Peer]\nPublicKey = " + kKeyB +
                           "\nAllowedIPs = 0.0.0.0/0, ::/0\nEndpoint = 198.18.0.1:51820\nPersistentKeepalive = 25\n");
    EXPECT_EQ(setconf.find("touch"), std::string::npos);
    EXPECT_EQ(setconf.find("DNS"), std::string::npos);
}

TEST(TunnelConfig, RefusesValuesThatAreNotWhatTheirKeySays)
{
    // A complete [Interface] section, so a case built on it is refused for what follows it.
    const std::string head = "[Interface]\nPrivateKey = " + kKeyA + "\n";
    // /33 exceeds the 32 bits of an IPv4 address and 70000 the highest port, 65535. The NULs are
    // added as a char, since a C string would end at the first one. The two altered keys differ
    // from kKeyA and kKeyB only in the last character before the =: 32 bytes leave two spare bits
    // there, which strict base64 wants to be zero.
    const std::vector<std::string> refused = {
        "[Interface]\nAddress = 10.0.0.1/32\n",                              // no private key
        "[Interface]\nPrivateKey = short\n",
        // 44 characters but no 32-byte key: wg would refuse it and print it whole on stderr
        "[Interface]\nPrivateKey = yAjc8JQ+fDYEdm01cof6flUMi+jm7jUYAbWVoX2zVgU=\n",
        head + "[Peer]\nPublicKey = " + kKeyB + "\nPresharedKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dh=\n",
        head + "Address = 10.0.0.1/33\n",
        head + "Address = 10.0.0.1/32 dev lo\n",
        head + "Address = -6 10.0.0.1\n",
        head + "Address = 10.0.0.1" + '\0' + "junk/32\n",               // an address parser stops at the NUL
        head + "[Peer]\nPublicKey = " + kKeyB + "\nEndpoint = [::1" + '\0' + "x]:51820\n",
        head + "ListenPort = 70000\n",
        head + "MTU = 12\n",
        head + "[Peer]\nAllowedIPs = 10.0.0.0/8\n",                         // peer without key
        head + "[Peer]\nPublicKey = " + kKeyB + "\nAllowedIPs = 10.0.0.0/8;reboot\n",
        head + "[Peer]\nPublicKey = " + kKeyB + "\nEndpoint = 198.18.0.1\n",
        head + "[Peer]\nPublicKey = " + kKeyB + "\nEndpoint = host name:51820\n",
        head + "[Peer]\nPublicKey = " + kKeyB + "\nEndpoint = [::1:51820\n",
        head + "[Peer]\nPublicKey = " + kKeyB + "\nEndpoint = 198.18.0.1:0\n",
        head + "[Bogus]\n",
        "PrivateKey = " + kKeyA + "\n",                                      // outside a section
    };
    for (const std::string& text : refused)
        EXPECT_THROW(parse(text), std::invalid_argument) << text;
}

std::string dnsLine(int count)
{
    std::string line = "DNS = ";
    for (int i = 0; i < count; ++i)
        line += (i > 0 ? ", " : "") + ("10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250));
    return line + "\n";
}

// The DNS servers are not set here, but they travel on to the GUI in one status line: a value
// that is not a server or a search domain, or more of them than a tunnel can use, is refused.
TEST(TunnelConfig, DnsHoldsAddressesAndDomainsUpToABound)
{
    const std::string head = "[Interface]\nPrivateKey = " + kKeyA + "\n";
    const TunnelConfig config = parse(head + "DNS = 192.0.2.53, fd00::53,corp.example\nDNS = 192.0.2.54\n");
    EXPECT_EQ(config.dns, (std::vector<std::string>{"192.0.2.53", "fd00::53", "corp.example", "192.0.2.54"}));
    EXPECT_EQ(parse(head + dnsLine(kMaxDnsEntries)).dns.size(), static_cast<std::size_t>(kMaxDnsEntries));

    const struct {
        std::string text;
        std::string message;
    } refused[] = {
        {head + dnsLine(kMaxDnsEntries + 1), "line 3: DNS holds more than 64 entries"},
        {head + dnsLine(40) + dnsLine(25), "line 4: DNS holds more than 64 entries"},
        {head + "DNS = 192.0.2.53 ifconfig 6.6.6.6\n",
         "line 3: DNS holds an entry that is neither an address nor a domain: 192.0.2.53 ifconfig 6.6.6.6"},
        {head + std::string("DNS = 192.0.2.53\0\x1b[2J\n", 22),
         "line 3: DNS holds an entry that is neither an address nor a domain: 192.0.2.53\\x00\\x1b[2J"},
        {head + "Address = 10.0.0.1/32\x07\n", "line 3: Address holds an entry that is not an address: 10.0.0.1/32\\x07"},
    };
    for (const auto& [text, message] : refused) {
        try {
            parse(text);
            // Reached only when parse returns; without it an accepted text would pass unnoticed.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
}

TEST(TunnelRoutes, DefaultRouteBecomesTwoHalvesAndHostBitsAreCleared)
{
    std::vector<IpNetwork> allowed;
    for (const char* text : {"0.0.0.0/0", "::/0", "10.66.0.7/24", "fd00:66::9/64", "10.66.0.1/24", "192.0.2.1"})
        allowed.push_back(*parseIpNetwork(text));
    std::vector<std::string> routes;
    for (const IpNetwork& route : tunnelRoutes(allowed))
        routes.push_back(route.text());
    EXPECT_EQ(routes, (std::vector<std::string>{"0.0.0.0/1", "128.0.0.0/1", "::/1", "8000::/1", "10.66.0.0/24",
                                               "fd00:66::/64", "192.0.2.1/32"}));
}

TEST(TunnelName, IsTheFileBaseNameWhenItIsALinkName)
{
    EXPECT_EQ(tunnelNameOf("/root/.config/VAXO/client/config/wg-vaxo.conf"), "wg-vaxo");
    EXPECT_FALSE(tunnelNameOf("/x/wg-vaxo.txt"));
    // This base name has 19 characters; a Linux link name holds at most 15.
    EXPECT_FALSE(tunnelNameOf("/x/a-name-far-too-long.conf"));
    EXPECT_FALSE(tunnelNameOf("/x/wg vaxo.conf"));
    EXPECT_FALSE(isTunnelName("../x"));
    EXPECT_FALSE(isTunnelName(""));
}

} // namespace
