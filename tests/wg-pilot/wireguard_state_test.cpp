/*
 * Checks how configuration text is read into a WireguardState, and how dump prints such a state as
 * one line. The reading cases are a table run through one parameterized test; the dump test builds
 * its state by hand, so it does not depend on the reader.
 */
#include "main/wireguard_state.h"

#include <gtest/gtest.h>

#include <sstream>

using Vaxon::WgPilot::dump;
using Vaxon::WgPilot::read_wireguard_state;
using Vaxon::WgPilot::WireguardState;

namespace {

WireguardState read(const std::string& text)
{
    std::istringstream input(text);
    return read_wireguard_state(input, "wg-vaxo");
}

struct StateCase {
    // Also becomes the suffix of the test's name, so it must be unique and hold only letters and
    // digits.
    const char* name;
    const char* config;
    std::vector<std::string> dns;
    std::string ipv4;
    std::string ipv6;
};

// Keeps CTest's test names readable: the case's name instead of its bytes.
void PrintTo(const StateCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConfigurationReading : public testing::TestWithParam<StateCase> {};

TEST_P(ConfigurationReading, TakesDnsAndAddressesAsTheLinesSay)
{
    const StateCase& c = GetParam();
    const WireguardState state = read(c.config);
    EXPECT_EQ(state.netif, "wg-vaxo");
    EXPECT_EQ(state.dns, c.dns);
    EXPECT_EQ(state.ipv4, c.ipv4);
    EXPECT_EQ(state.ipv6, c.ipv6);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigurationReading,
    testing::Values(
        StateCase{"TwoServersCommaBlank", "DNS = 192.0.2.53, 192.0.2.54\n", {"192.0.2.53", "192.0.2.54"}, "", ""},
        StateCase{"BareCommaIsOneEntry", "DNS = 192.0.2.53,192.0.2.54\n", {"192.0.2.53,192.0.2.54"}, "", ""},
        StateCase{"TwoDnsLinesInFileOrder", "DNS = 192.0.2.1\r\nX\r\nDNS = 192.0.2.2, 192.0.2.3\r\n",
                  {"192.0.2.1", "192.0.2.2", "192.0.2.3"}, "", ""},
        StateCase{"BothFamilies", "Address = 10.64.0.5/32, fd00:64::5/128\n", {}, "10.64.0.5", "fd00:64::5"},
        StateCase{"NoPrefixTakenWhole", "Address = 10.64.0.5\n", {}, "10.64.0.5", ""},
        StateCase{"SecondAddressLineWins", "Address = 10.64.0.5/32\nAddress = 10.64.0.9/32\n", {}, "10.64.0.9", ""},
        StateCase{"NeitherFamilyDropped", "Address = nothing/32, 10.1.1.1/32\n", {}, "10.1.1.1", ""},
        StateCase{"AllowedIpsMatchesNoRule", "AllowedIPs = 0.0.0.0/0, ::/0\n", {}, "", ""},
        StateCase{"CommentedDnsStillCounts", "# DNS = 192.0.2.9\n", {"192.0.2.9"}, "", ""},
        StateCase{"NeitherLine", "[Interface]\nPrivateKey = x\n", {}, "", ""}),
    [](const testing::TestParamInfo<StateCase>& info) { return info.param.name; });

TEST(ConfigurationDump, QuotesEveryTextAndEscapesWhatWouldBreakTheLine)
{
    WireguardState state{"wg-vaxo", {"192.0.2.53", "a\"b"}, "10.64.0.5", ""};
    EXPECT_EQ(dump(state),
              "WireguardState { netif: \"wg-vaxo\", dns: [\"192.0.2.53\", \"a\\\"b\"], ipv4: \"10.64.0.5\", ipv6: \"\" }");
    state.dns = {"x\ty\x01"};
    EXPECT_EQ(dump(state), "WireguardState { netif: \"wg-vaxo\", dns: [\"x\\ty\\u{1}\"], ipv4: \"10.64.0.5\", ipv6: \"\" }");
}

} // namespace
