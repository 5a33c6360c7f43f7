#include "vaxo-daemon/commands/kill_vaxo.h"
#include "vaxo-daemon/commands/tunnel_config_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <ostream>

using namespace Vaxon::Daemon;

namespace {

struct DirectiveCase {
    const char* config;
    const char* forbidden;
};

void PrintTo(const DirectiveCase& item, std::ostream* out)
{
    std::string text = item.config;
    for (char& c : text) {
        if (c == '\n' || c == '\r' || c == '\t')
            c = '|';
    }
    *out << text;
}

class OpenVpnDirectives : public ::testing::TestWithParam<DirectiveCase> {};

} // namespace

TEST_P(OpenVpnDirectives, FindsTheFirstDirectiveThatRunsLoadsOrWrites)
{
    EXPECT_EQ(forbiddenOpenVpnDirective(GetParam().config), GetParam().forbidden);
}

INSTANTIATE_TEST_SUITE_P(Cases, OpenVpnDirectives, ::testing::Values(
    DirectiveCase { "client\ndev tun\nremote 192.0.2.1 1194\n", "" },
    DirectiveCase { "client\nup /bin/sh\n", "up" },
    DirectiveCase { "  \tscript-security 2\r\n", "script-security" },
    DirectiveCase { "--plugin x.so\n", "plugin" },
    DirectiveCase { "'down' /bin/sh\n", "down" },
    DirectiveCase { "u\\p /bin/sh\n", "up" },
    DirectiveCase { "setenv opt setenv opt writepid /tmp/p\n", "writepid" },
    DirectiveCase { "setenv FOO up\n", "" },
    DirectiveCase { "# up /bin/sh\n; down /bin/sh\n", "" },
    DirectiveCase { "<ca>\nup\nlog /x\n</ca>\n", "" },
    DirectiveCase { "<ca>\n</ca>\nstatus /tmp/s\n", "status" },
    DirectiveCase { "<connection>\nremote a\nlearn-address /x\n</connection>\n", "learn-address" },
    DirectiveCase { "<up>\n/bin/sh\n</up>\n", "up" },
    DirectiveCase { "remote a\ncd /tmp\nchroot /tmp\n", "cd" },
    DirectiveCase { "upx 1\nupdown\n", "" },
    DirectiveCase { "client\nmanagement ::1 7505\n", "" },
    DirectiveCase { "management ::1 7506\n", "management" },
    DirectiveCase { "management /tmp/m unix\n", "management" },
    // OpenVPN ends a block at a line that starts with the closing tag, whatever follows it.
    DirectiveCase { "<ca>\nx\n</ca>junk\nscript-security 2\n", "script-security" },
    DirectiveCase { "<ca>\nx\n\t</ca>\nup /bin/sh\n", "up" },
    // A tag is the line's only word the way OpenVPN reads it: quoted, dashed or with a comment.
    DirectiveCase { "<up> # inline\n/bin/sh\n</up>\n", "up" },
    DirectiveCase { "\"<script-security>\"\n2\n</script-security>\n", "script-security" },
    DirectiveCase { "--<plugin>\nx\n</plugin>\n", "plugin" },
    // Credentials files are read with root's rights and sent to the server or the proxy.
    DirectiveCase { "auth-user-pass\nhttp-proxy p 8080\nsocks-proxy p 1080\n", "" },
    DirectiveCase { "http-proxy p 8080 auto-nct\nhttp-proxy p 8080 auto\nauth-user-pass stdin\n", "" },
    DirectiveCase { "auth-user-pass /etc/shadow\n", "auth-user-pass" },
    DirectiveCase { "http-proxy p 8080 /etc/shadow basic\n", "http-proxy" },
    DirectiveCase { "socks-proxy p 1080 /etc/shadow\n", "socks-proxy" }));

TEST(OpenVpnDirectivesWithNul, EndTheLineAtTheNulAsOpenVpnDoes)
{
    using namespace std::string_literals;
    EXPECT_EQ(forbiddenOpenVpnDirective("client\ndaemon\0 x\n"s), "daemon");
    EXPECT_EQ(forbiddenOpenVpnDirective("<ca>\0\nx\n</ca>\0x\nmktun\0\n"s), "mktun");
}

TEST(WireGuardConfig, KeepsOnlyTheTunnelKeys)
{
    std::vector<std::string> dropped;
    const std::string kept = tunnelOnlyWireGuardConfig(
        "# comment\n[Interface]\nPrivateKey = a=\nPostUp = iptables -F\nTable = off\nmtu=1380\n"
        "[Peer]\nPublicKey=b=\nEndpoint = 192.0.2.1:9929 # the server\nSaveConfig = true\n[Other]\nx = 1\n",
        dropped);
    EXPECT_EQ(kept, "[Interface]\nPrivateKey = a=\nmtu = 1380\n[Peer]\nPublicKey = b=\nEndpoint = 192.0.2.1:9929\n");
    EXPECT_EQ(dropped, (std::vector<std::string> { "PostUp", "Table", "SaveConfig", "[Other]", "x" }));
}

TEST(WireGuardConfig, NamesNoSecretOfALineItCannotRead)
{
    // The names of left-out keys are logged; a malformed line may hold nothing but a key.
    std::vector<std::string> dropped;
    const std::string kept = tunnelOnlyWireGuardConfig(
        "[Interface]\nPrivateKey yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=\nmQd3Bq0fL8Gl9pPZ1S3s\n", dropped);
    EXPECT_EQ(kept, "[Interface]\n");
    ASSERT_EQ(dropped.size(), 2u);
    for (const auto& name : dropped)
        EXPECT_EQ(name.find("5TF"), std::string::npos) << name;
    EXPECT_EQ(std::count(dropped.begin(), dropped.end(), "mQd3Bq0fL8Gl9pPZ1S3s"), 0);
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
