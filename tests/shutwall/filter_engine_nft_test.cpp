// The filter engine's nftables text: rules of a filter, placement by weight among the rules a
// table already holds, reading a filter's comment back, and error codes.
#include "platform/linux/filter_engine_nft.h"

#include "listing_support.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::nft;
using Vaxon::ShutWall::Testing::parseTableListing;

namespace {

const std::string kProvider = "{C9B77ADE-0A7A-40AC-AABA-C52182B50F0F}";
const std::string kSublayer = "{A803B0F6-0493-47B7-8187-48CC80C12838}";

FilterInfo filter(const std::string& key, std::uint8_t weight, FilterAction action, FilterLayer layer,
                  std::vector<FilterCondition> conditions = {})
{
    FilterInfo info;
    info.key = key;
    info.displayName = "test " + key.substr(1, 4);
    info.providerKey = kProvider;
    info.sublayerKey = kSublayer;
    info.layer = layer;
    info.weight = weight;
    info.action = action;
    info.conditions = std::move(conditions);
    return info;
}

// As `nft -a list table` prints a table with one block and one permit rule in connect_out.
const char* kListing = R"LIST(table inet t { # handle 4
	comment "{C9B77ADE-0A7A-40AC-AABA-C52182B50F0F} VAXO shutwall filter"
	chain connect_out { # handle 1
		comment "{A803B0F6-0493-47B7-8187-48CC80C12838} VAXO shutwall primary sublayer"
		meta nfproto ipv4 oif "lo" accept comment "{A3B176D8-B723-4CD8-9451-25317B3ABDA7} w15 VAXO: allow loopback (IPv4)" # handle 9
		meta nfproto ipv4 drop comment "{168F1ECB-0591-43C5-8EBB-F75E03CAF7D6} w0 VAXO: disable networks (IPv4)" # handle 12
	}

	chain output { # handle 3
		comment "{A803B0F6-0493-47B7-8187-48CC80C12838} VAXO shutwall primary sublayer"
		type filter hook output priority filter; policy accept;
		ct direction reply jump accept_out # handle 5
		jump connect_out # handle 6
	}
}
)LIST";

} // namespace

TEST(FilterEngineNft, FilterCommentGivesKeyAndWeight)
{
    const std::string key = "{168F1ECB-0591-43C5-8EBB-F75E03CAF7D6}";
    struct Case {
        std::string comment;
        bool filter;
        int weight;
    };
    const Case cases[] = {
        {key + " w0 VAXO: disable networks (IPv4)", true, 0},
        {key + " w15", true, 15},
        {" " + key + "\tw255 name", true, 255},
        {key + " w256 name", false, 0},
        {key + " w0015 name", false, 0},
        {key + " w name", false, 0},
        {key + " w1x name", false, 0},
        {key + " 15 name", false, 0},
        {key + "w15 name", false, 0},
        {key, false, 0},
        {"{168F1ECB-0591-43C5-8EBB-F75E03CAF7DX} w15 name", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        const auto entry = parseFilterComment(c.comment);
        ASSERT_EQ(entry.has_value(), c.filter) << c.comment;
        if (entry) {
            EXPECT_EQ(entry->key, key) << c.comment;
            EXPECT_EQ(entry->weight, c.weight) << c.comment;
        }
    }
}

TEST(FilterEngineNft, NewRulesStandBeforeLowerWeights)
{
    const TableState before = parseTableListing(kListing);
    const auto permit = filter("{00000000-0000-0000-0000-000000000001}", 15, FilterAction::Permit, FilterLayer::AuthConnectV4,
                               {{ConditionField::IpRemotePort, ConditionMatch::Equal, std::uint16_t(53)}});
    const auto block = filter("{00000000-0000-0000-0000-000000000002}", 0, FilterAction::Block, FilterLayer::AuthConnectV4);
    const auto higher = filter("{00000000-0000-0000-0000-000000000003}", 20, FilterAction::Permit, FilterLayer::AuthConnectV4);
    // Added lowest weight first: the batch still orders them by weight.
    const auto batch = std::get<std::string>(buildBatch("t", before, {AddFilter{block}, AddFilter{permit}, AddFilter{higher}}));
    const std::string expected =
        "insert rule inet t connect_out position 9 meta nfproto ipv4 accept comment \"{00000000-0000-0000-0000-000000000003} w20 test 0000\"\n"
        "insert rule inet t connect_out position 12 meta nfproto ipv4 th dport 53 accept comment \"{00000000-0000-0000-0000-000000000001} w15 test 0000\"\n"
        "add rule inet t connect_out meta nfproto ipv4 drop comment \"{00000000-0000-0000-0000-000000000002} w0 test 0000\"\n";
    EXPECT_EQ(batch.substr(0, expected.size()), expected);
}

TEST(FilterEngineNft, DeleteByKeyRemovesEveryRuleOfTheFilter)
{
    const TableState before = parseTableListing(kListing);
    const auto batch = std::get<std::string>(
        buildBatch("t", before, {DeleteFilter{"{168F1ECB-0591-43C5-8EBB-F75E03CAF7D6}"}, DeleteSublayer{kSublayer}}));
    EXPECT_EQ(batch.rfind("delete rule inet t connect_out handle 12\n", 0), 0u);
    // Base chains hold the jumps, so they go first.
    EXPECT_LT(batch.find("delete chain inet t output"), batch.find("delete chain inet t connect_out"));
    // Only chains the table holds: one left by an older version may lack some, and deleting a
    // missing chain would fail the whole batch.
    EXPECT_EQ(batch.find("delete chain inet t input"), std::string::npos);
    EXPECT_EQ(batch.find("delete chain inet t forward"), std::string::npos);
}

TEST(FilterEngineNft, ConditionsWithoutAnNftablesFormAreRefused)
{
    const std::vector<FilterInfo> invalid = {
        // An IPv4 address on an IPv6 layer.
        filter("{00000000-0000-0000-0000-000000000001}", 15, FilterAction::Permit, FilterLayer::AuthConnectV6,
               {{ConditionField::IpRemoteAddress, ConditionMatch::Equal, std::uint32_t(1)}}),
        // A mask that is no prefix.
        filter("{00000000-0000-0000-0000-000000000001}", 15, FilterAction::Permit, FilterLayer::AuthConnectV4,
               {{ConditionField::IpRemoteAddress, ConditionMatch::Equal, Ipv4AddressAndMask{0x0A000000, 0xFF00FF00}}}),
        // No interface has index 0, and indexes are 32-bit.
        filter("{00000000-0000-0000-0000-000000000001}", 15, FilterAction::Permit, FilterLayer::AuthConnectV4,
               {{ConditionField::IpLocalInterface, ConditionMatch::Equal, std::uint64_t(0)}}),
        filter("{00000000-0000-0000-0000-000000000001}", 15, FilterAction::Permit, FilterLayer::AuthConnectV4,
               {{ConditionField::IpLocalInterface, ConditionMatch::Equal, std::uint64_t(1) << 40}}),
        // A value of the wrong width for its field.
        filter("{00000000-0000-0000-0000-000000000001}", 15, FilterAction::Permit, FilterLayer::AuthConnectV4,
               {{ConditionField::IpRemotePort, ConditionMatch::Equal, std::uint32_t(53)}}),
        // A key that is not a GUID could carry text into the batch.
        filter("{x\" ; flush ruleset ; \"}", 15, FilterAction::Permit, FilterLayer::AuthConnectV4),
    };
    for (const FilterInfo& info : invalid)
        EXPECT_TRUE(std::holds_alternative<FilterResult>(filterRules(info))) << info.key;

    auto quote = filter("{00000000-0000-0000-0000-000000000001}", 15, FilterAction::Permit, FilterLayer::AuthConnectV4);
    quote.displayName = "name\" ; flush ruleset ; \"";
    EXPECT_TRUE(std::holds_alternative<FilterResult>(filterRules(quote)));
    EXPECT_EQ(std::get<FilterResult>(buildBatch("t", {}, {AddFilter{quote}})), kFilterInvalid);
}

TEST(FilterEngineNft, CommentFitsTheKernelOnACharacterBoundary)
{
    auto info = filter("{00000000-0000-0000-0000-000000000001}", 15, FilterAction::Permit, FilterLayer::AuthConnectV4);
    info.displayName = std::string(81, 'x') + "\xC3\xA9\xC3\xA9"; // ends with two two-byte characters
    const std::string comment = filterComment(info);
    EXPECT_LE(comment.size(), 127u);
    EXPECT_EQ(comment.size(), 126u); // the second character would not fit whole
    EXPECT_EQ(parseFilterComment(comment)->key, info.key);
}

TEST(FilterEngineNft, ErrorTextGivesErrno)
{
    EXPECT_EQ(errorFromMessage("Error: Could not process rule: No such file or directory\n"), ENOENT);
    EXPECT_EQ(errorFromMessage("netlink: Error: cache initialization failed: Operation not permitted\n"), EPERM);
    EXPECT_EQ(errorFromMessage("Error: Could not process rule: Device or resource busy\n"), EBUSY);
    EXPECT_EQ(errorFromMessage("Error: syntax error, unexpected junk"), EIO);
}
