// The tool's command line, condition lists and filter table, and the nftables batch they become.
#include "batch_support.h"

#include "shutwall/conditionlist.h"
#include "shutwall/filterset.h"
#include "shutwall/shutwallconfig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace Vaxon::ShutWall;
using platform::FilterAction;
using platform::FilterLayer;

namespace {

// The file's lines without its comment lines.
std::string readBatch(const std::string& path)
{
    // A file that cannot be opened reads as an empty string: nothing is thrown, and the comparison
    // with the built batch is what shows it.
    std::ifstream in(path);
    std::string text;
    // Only a '#' in the first column makes a comment line, since the search is held to position 0.
    // An indented '#' stays in the text. Each kept line gets a newline back, so the result ends
    // with one even if the file does not.
    for (std::string line; std::getline(in, line);)
        if (line.rfind('#', 0) != 0)
            text += line + "\n";
    return text;
}

// Plain substring search that keeps the order of the text. The tests that pick results by index,
// such as relay[3], depend on that order.
std::vector<std::string> linesWith(const std::string& text, const std::string& part)
{
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    return found;
}

// The arguments leave out the program name: element 0 is already the protocol word. An empty list
// is passed as a count of 0.
ShutWallConfig parsed(std::vector<const char*> arguments)
{
    ShutWallConfig config;
    config.parse(static_cast<int>(arguments.size()), arguments.data());
    return config;
}

} // namespace

TEST(ShutWallConfig, ArgumentsGiveProtocolActionAndServer)
{
    using Proto = ShutWallConfig::Proto;
    struct Case {
        std::vector<const char*> arguments;
        bool valid;
        Proto proto;
        bool enable;
        std::string server;
    };
    // The count decides validity: none or exactly six are valid, while one, five and seven are
    // not. An invalid count leaves the defaults even where the words are good: five arguments with
    // "all enable" and an address still give no enable and an empty server. The protocol word
    // ignores case ("IPV4"), while the action word does not ("Enable").
    const Case cases[] = {
        {{}, true, Proto::All, false, ""},
        {{"all", "enable", "shutwall", "192.0.2.7", "0.0.0.0", "-1"}, true, Proto::All, true, "192.0.2.7"},
        {{"ipv6", "enable", "shutwall", "192.0.2.7", "0.0.0.0", "-1"}, true, Proto::IPv6, true, "192.0.2.7"},
        {{"IPV4", "enable", "shutwall", "198.51.100.1", "0.0.0.0", "-1"}, true, Proto::IPv4, true, "198.51.100.1"},
        {{"update", "enable", "all", "192.0.2.7", "0.0.0.0", "-1"}, true, Proto::All, true, "192.0.2.7"},
        // Only the exact word enables; the server address is then not kept.
        {{"ipv6", "Enable", "shutwall", "192.0.2.7", "0.0.0.0", "-1"}, true, Proto::IPv6, false, ""},
        {{"all", "disable", "shutwall", "192.0.2.7", "0.0.0.0", "-1"}, true, Proto::All, false, ""},
        {{"all", "enable", "shutwall", "192.0.2.7", "0.0.0.0"}, false, Proto::All, false, ""},
        {{"all", "enable", "shutwall", "192.0.2.7", "0.0.0.0", "-1", "x"}, false, Proto::All, false, ""},
        {{"all"}, false, Proto::All, false, ""},
    };
    for (const Case& c : cases) {
        const ShutWallConfig config = parsed(c.arguments);
        SCOPED_TRACE(c.arguments.size());
        EXPECT_EQ(config.valid, c.valid);
        EXPECT_EQ(config.proto, c.proto);
        EXPECT_EQ(config.action, c.enable);
        EXPECT_EQ(config.serverAddress, c.server);
        EXPECT_TRUE(config.allowLocalShares);
        // An empty command line is valid and still installs nothing, because both validity and the
        // enable word are needed.
        EXPECT_EQ(config.shouldInstall(), c.valid && c.enable);
    }
}

TEST(ShutWallConfig, PrintShowsEveryItem)
{
    std::ostringstream out;
    parsed({"ipv6", "enable", "shutwall", "192.0.2.7", "0.0.0.0", "-1"}).print(out);
    EXPECT_EQ(out.str(), "\nCurrent configuration:\n\tAction: enable\n\tProto: IPv6\n\tServer IPv4 address: 192.0.2.7\n"
                         "\tAllow local shares: enable\n\n");
    std::ostringstream empty;
    parsed({}).print(empty);
    EXPECT_EQ(empty.str(), "\nCurrent configuration:\n\tAction: disable\n\tProto: all\n\tServer IPv4 address: \n"
                           "\tAllow local shares: enable\n\n");
}

// The backslash is escaped as well, which keeps the output unambiguous: a typed backslash followed
// by n prints as \\n, a real newline as \n. Bytes without a short form, such as 0x1b and 0xff,
// print as \x and two hex digits.
TEST(ShutWallConfig, PrintShowsAnArgumentAsOneLine)
{
    // The service's console and journal carry this print: an argument must not add lines.
    const std::pair<const char*, const char*> cases[] = {
        {"192.0.2.7\n\tAction: disable", "192.0.2.7\\n\\tAction: disable"},
        {"192.0.2.7\r\x1b[2K", "192.0.2.7\\r\\x1b[2K"},
        {"192.0.2.7\\n\xff", "192.0.2.7\\\\n\\xff"},
    };
    for (const auto& [argument, shown] : cases) {
        std::ostringstream out;
        parsed({"all", "enable", "shutwall", argument, "0.0.0.0", "-1"}).print(out);
        EXPECT_EQ(out.str(), std::string("\nCurrent configuration:\n\tAction: enable\n\tProto: all\n"
                                         "\tServer IPv4 address: ") + shown + "\n\tAllow local shares: enable\n\n");
    }
}

TEST(ShutWallConfig, TextHelpers)
{
    EXPECT_STREQ(flagText(true), "enable");
    EXPECT_STREQ(flagText(false), "disable");
    // Lengths must agree too: "IPv4x" begins with "IPv4" and still differs.
    EXPECT_TRUE(equalsIgnoreCase("ipV4", "IPv4"));
    EXPECT_TRUE(equalsIgnoreCase("", ""));
    EXPECT_FALSE(equalsIgnoreCase("IPv4x", "IPv4"));
    EXPECT_FALSE(equalsIgnoreCase("IPv6", "IPv4"));
}

TEST(ConditionList, ParsesOnlyDottedIpv4)
{
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"192.0.2.7", 0xC0000207u}, {"0.0.0.0", 0u},     {"255.255.255.255", 0xFFFFFFFFu},
        {"256.0.0.1", std::nullopt}, {"1.2.3", std::nullopt}, {"1.2.3.4.5", std::nullopt},
        {"", std::nullopt},          {"1.2.3.4 ", std::nullopt}, {"a.b.c.d", std::nullopt},
        {"1.2.3.0004", std::nullopt}, {"1.2.3.4; drop", std::nullopt},
        // A leading zero reads as octal elsewhere in the system: refused, not taken as decimal.
        {"010.0.0.1", std::nullopt}, {"192.0.2.07", std::nullopt}, {"1.00.2.3", std::nullopt},
        {"10.0.0.0", 0x0A000000u},   {"0.10.100.0", 0x000A6400u},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseIpv4(text), expected) << text;
}

TEST(ConditionList, IndexOutsideTheArrayIsIgnored)
{
    // Setting index 2 in an empty list makes the count 3, the highest index used plus one.
    // kCapacity is the first index outside, so that call changes neither the count nor the value
    // 53.
    ConditionList list;
    list.setRemotePort(2, 53);
    list.setRemotePort(ConditionList::kCapacity, 54);
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(std::get<std::uint16_t>(list.conditions()[2].value), 53);
}

TEST(FilterTable, RowsCarryTheirKeysLayersAndWeights)
{
    const auto& rows = filterRows();
    ASSERT_EQ(rows.size(), 23u);
    std::set<std::string> keys;
    // filterFor counts rows from 1, while filterRows() is indexed from 0: row 1 is rows[0]. Rows 1
    // to 4 are the blocks at weight 0. The permits have 15, and since higher weights stand first
    // in a chain, they are met before the blocks.
    for (int row = 1; row <= 23; ++row) {
        const auto filter = FilterSet::filterFor(row, ConditionList());
        keys.insert(filter.key);
        EXPECT_EQ(filter.providerKey, FilterProvider::kKey);
        EXPECT_EQ(filter.sublayerKey, FilterSublayer::kKey);
        EXPECT_EQ(filter.weight, row <= 4 ? 0 : 15) << row;
        EXPECT_EQ(filter.action, row <= 4 ? FilterAction::Block : FilterAction::Permit) << row;
    }
    // Keys must be distinct because filters are deleted by key: two rows sharing one would be
    // removed together. Display names may repeat, as rows[6] and rows[7] do.
    EXPECT_EQ(keys.size(), 23u);
    EXPECT_EQ(rows[0].key, std::string("{168F1ECB-0591-43C5-8EBB-F75E03CAF7D6}"));
    EXPECT_EQ(rows[6].displayName, std::string("VAXO: allow loopback (IPv6)"));
    EXPECT_EQ(rows[7].displayName, std::string("VAXO: allow loopback (IPv6)"));
    EXPECT_EQ(rows[12].layer, FilterLayer::AuthConnectV4);
    EXPECT_EQ(rows[22].displayName, std::string("VAXO filter: allow outbound DHCP response (IPv4)"));
}

// The whole installation with one adapter, checked line by line against the reviewed batch.
TEST(InstallBatch, FullSetWithOneAdapter)
{
    // The path is joined by literal concatenation, so SHUTWALL_TEST_DATA has to be defined as a
    // string literal. The comparison covers rule order as well as content.
    EXPECT_EQ(Testing::installBatch({7}, "192.0.2.7"), readBatch(SHUTWALL_TEST_DATA "/install_batch_one_adapter.nft"));
}

TEST(InstallBatch, RoutedTrafficMeetsOnlyTheBlockTunnelRelayAndLanRows)
{
    std::set<std::string> expected;
    for (int row : {1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16})
        expected.insert(filterRows()[static_cast<std::size_t>(row - 1)].key);
    std::set<std::string> routed;
    for (const auto& line : linesWith(Testing::installBatch({7}, "192.0.2.7"), "add rule inet vaxo_shutwall forward_")) {
        const auto key = line.find("comment \"{");
        ASSERT_NE(key, std::string::npos) << line;
        // The match starts at the word comment, and the brace is 9 characters further on. A key is
        // 38 characters long: 36 of GUID and two braces.
        routed.insert(line.substr(key + 9, 38));
        // Where a routed packet arrives, a permit only hands it on to where it leaves.
        const bool arriving = line.find(" forward_accept_in ") != std::string::npos
                              || line.find(" forward_connect_in ") != std::string::npos;
        // Drop rules are left out of this check because a drop is final in either chain. A permit
        // that accepted on arrival would skip the rules of the leaving side.
        if (line.find(" drop comment") == std::string::npos) {
            EXPECT_NE(line.find(arriving ? " return comment" : " accept comment"), std::string::npos) << line;
        }
    }
    // Several rules of one row fold into one key here. Equality fails both for a listed row with
    // no routed rule and for an extra row that has one.
    EXPECT_EQ(routed, expected);
}

TEST(InstallBatch, EveryAdapterIsOneInterfaceOfTheTunnelRows)
{
    const std::string batch = Testing::installBatch({7, 12}, "192.0.2.7");
    // Four rows in two directions for two kinds of traffic make 16 rules, and the two connect rows
    // add 4. The adapters share one set inside each rule. The text "if {" is the end of both iif
    // and oif, so one search covers both directions.
    const auto tunnel = linesWith(batch, "allow VPN tunnel");
    // Rows 9-12, two directions each, for own and for routed traffic; the connect rows 9 and 11
    // also on the accept layer for the flows they cover.
    ASSERT_EQ(tunnel.size(), 20u);
    for (const auto& line : tunnel)
        EXPECT_TRUE(line.find("if { 7, 12 } accept") != std::string::npos
                    || line.find("if { 7, 12 } return") != std::string::npos
                    || line.find("if { 7, 12 } ct state established accept") != std::string::npos)
            << line;
}

TEST(InstallBatch, NoAdapterLeavesTheTunnelRowsOut)
{
    // A permit without conditions becomes a rule that accepts the whole address family, so a
    // tunnel row with no interface to name must be absent, not empty. The relay rows depend on the
    // server address and the drops on neither, so both remain.
    const std::string batch = Testing::installBatch({}, "192.0.2.7");
    EXPECT_TRUE(linesWith(batch, "allow VPN tunnel").empty());
    EXPECT_EQ(linesWith(batch, "allow VPN relay").size(), 6u);
    EXPECT_EQ(linesWith(batch, " drop comment").size(), 16u);
}

TEST(InstallBatch, MoreAdaptersThanConditionsKeepOnlyTheFirstTwenty)
{
    // The values run from 101 to 121. The first twenty end at 120, which must close the set, and
    // 121 must not appear.
    std::vector<std::uint64_t> luids;
    for (std::uint64_t i = 1; i <= 21; ++i)
        luids.push_back(i + 100);
    const auto tunnel = linesWith(Testing::installBatch(luids, "192.0.2.7"), "allow VPN tunnel");
    ASSERT_FALSE(tunnel.empty());
    EXPECT_NE(tunnel[0].find(" 120 }"), std::string::npos);
    EXPECT_EQ(tunnel[0].find("121"), std::string::npos);
}

TEST(InstallBatch, ServerAddressThatDoesNotParseBecomesZero)
{
    for (const char* server : {"", "not-an-address", "192.0.2.7 accept; flush ruleset", "300.1.1.1", "010.0.0.1"}) {
        const auto relay = linesWith(Testing::installBatch({7}, server), "allow VPN relay");
        ASSERT_EQ(relay.size(), 6u) << server;
        // The server is the destination of outgoing packets and the source of incoming ones, hence
        // daddr and saddr. The last two rules accept only packets of established connections.
        EXPECT_NE(relay[0].find("ip daddr 0.0.0.0 accept"), std::string::npos) << server;
        EXPECT_NE(relay[1].find("ip saddr 0.0.0.0 accept"), std::string::npos) << server;
        EXPECT_NE(relay[2].find("ip daddr 0.0.0.0 accept"), std::string::npos) << server;
        EXPECT_NE(relay[3].find("ip saddr 0.0.0.0 return"), std::string::npos) << server;
        EXPECT_NE(relay[4].find("ip saddr 0.0.0.0 ct state established accept"), std::string::npos) << server;
        EXPECT_NE(relay[5].find("ip daddr 0.0.0.0 ct state established accept"), std::string::npos) << server;
    }
}
