/*
 * Pins the fixed texts, parsers and address helpers of the utils code to exact results. Most tests
 * run a table of inputs through one function and print the input on failure, so a broken row can
 * be told from its neighbours. The rejected inputs matter as much as the accepted ones: many are
 * spellings that a more lenient parser would take.
 */
#include "utils/constants.h"
#include "utils/utils.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

using namespace Vaxon::Utils;

namespace {

TEST(Words, BoolWordTableRows)
{
    // The row names put the word for true first, while the columns here start with the word for
    // false.
    const struct {
        BoolWords row;
        const char* falseWord;
        const char* trueWord;
    } rows[] = {
        { TrueFalse, "false", "true" },
        { EnabledDisabled, "disabled", "enabled" },
        { ActivatedInactivated, "inactivated", "activated" },
        { SuccessfulFailed, "failed", "successful" },
        { OpenClosed, "closed", "open" },
        { OnlineOffline, "offline", "online" },
    };
    for (const auto& r : rows) {
        EXPECT_EQ(boolToWord(false, r.row), r.falseWord);
        EXPECT_EQ(boolToWord(true, r.row), r.trueWord);
    }
    EXPECT_EQ(boolToString(true), "true");
    EXPECT_EQ(boolToString(false), "false");
}

TEST(Words, StateNameTables)
{
    EXPECT_STREQ(tunnelStateNames[0], "TunnelDown");
    EXPECT_STREQ(tunnelStateNames[4], "ManagementInterfaceError");
    // The loop below runs to the size of the tested table, so this list needs an entry for each
    // name in it and must grow along with it.
    const char* const connection[] = { "started", "stopped", "connected", "reconnecting", "disconnecting",
                                       "error", "prepare", "networkerror", "networkrestored", "pingfail" };
    for (std::size_t i = 0; i < connectionStateNames.size(); ++i)
        EXPECT_STREQ(connectionStateNames[i], connection[i]);
}

TEST(Words, FixedTexts)
{
    const std::string alphabet(leakTestAlphabet);
    // 62 is also 26 + 26 + 10, yet 'p' is missing, so the text must not be replaced by a generated
    // set of all letters and digits.
    EXPECT_EQ(alphabet.size(), 62u);
    EXPECT_EQ(alphabet[14], 'a');
    EXPECT_EQ(alphabet[15], 'o');
    EXPECT_EQ(alphabet.find('p'), std::string::npos);
    EXPECT_EQ(std::wcslen(networkClassKeyPath), 77u);
}

TEST(Words, StatisticsLinesFillTheirCounters)
{
    std::array<std::uint64_t, kStatisticsCounters> counters {};
    // Line i carries the value i + 1 and belongs in counter i, so two swapped counters would show.
    // The last value is 2^64 - 1, the largest a counter can hold, and its line ending must be
    // tolerated.
    const char* const lines[] = { "TUN/TAP read bytes,1", "TUN/TAP write bytes,2", "TCP/UDP read bytes,3",
                                  "TCP/UDP write bytes,4", "Auth read bytes,5", "pre-compress bytes,6",
                                  "post-compress bytes,7", "pre-decompress bytes,8",
                                  "post-decompress bytes,18446744073709551615\r\n" };
    for (const char* line : lines)
        EXPECT_TRUE(readStatisticsLine(line, counters)) << line;
    EXPECT_EQ(counters, (std::array<std::uint64_t, 9> { 1, 2, 3, 4, 5, 6, 7, 8, 18446744073709551615u }));

    // In turn: no digits, a sign, a trailing letter, an unknown name, and 2^64, one more than
    // fits.
    for (const char* bad : { "TUN/TAP read bytes,", "TUN/TAP read bytes,-1", "TUN/TAP read bytes,1x",
                             "Updated,2024", "TUN/TAP read bytes,18446744073709551616" })
        EXPECT_FALSE(readStatisticsLine(bad, counters)) << bad;
    // Four of the bad lines name the first counter; its 1 from above must survive them.
    EXPECT_EQ(counters[0], 1u);
}

TEST(Addresses, IsValidIPv4AcceptsOnlyTheDottedQuad)
{
    for (const char* good : { "0.0.0.0", "10.8.0.1", "255.255.255.255", "192.168.1.10" })
        EXPECT_TRUE(isValidIPv4(good)) << good;
    for (const char* bad : { "", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.-1", "1..3.4", "0x7f.0.0.1",
                             "127.1", "2130706433", " 1.2.3.4", "1.2.3.4 ", "01.2.3.4", "1.2.3.4/24",
                             "::1", "::ffff:1.2.3.4", "a.b.c.d", "1.2.3.٤" })
        EXPECT_FALSE(isValidIPv4(QString::fromUtf8(bad))) << bad;
}

TEST(Addresses, IPv6Checks)
{
    EXPECT_TRUE(isValidIPv6("fe80::1"));
    EXPECT_TRUE(isValidIPv6("::"));
    EXPECT_TRUE(isValidIPv6("2001:db8::8a2e:370:7334"));
    for (const char* bad : { "", "1.2.3.4", "10.8.0.1", "fe80::1::2", "gggg::1" })
        EXPECT_FALSE(isValidIPv6(bad)) << bad;
    EXPECT_TRUE(isIPv4(QHostAddress("1.2.3.4")));
    // A default QHostAddress has no protocol, so it belongs to neither family and one check is not
    // the negation of the other.
    EXPECT_FALSE(isIPv4(QHostAddress()));
    EXPECT_FALSE(isIPv6(QHostAddress()));
    EXPECT_TRUE(isIPv6(QHostAddress("::1")));
}

TEST(Addresses, TunnelAddressesAreAnAddressAndAPrefixOfDigits)
{
    struct Case {
        const char* text;
        bool ipv6;
        bool good;
    };
    // The flag picks the family, so the same text can pass with one value and fail with the other.
    // The prefix may be left out; if present it must be plain digits within 0-32 or 0-128, and
    // "0024" fails although its value is 24. A newline must fail because the text after it would
    // become a line of its own in a line-based file.
    for (const Case& c : { Case { "10.64.0.2", false, true }, Case { "10.64.0.2/32", false, true },
                           Case { "10.64.0.2/0", false, true }, Case { "fd00:64::2", true, true },
                           Case { "fd00:64::2/128", true, true }, Case { "10.64.0.2/+24", false, false },
                           Case { "10.64.0.2/ 24", false, false }, Case { "10.64.0.2/24 ", false, false },
                           Case { "10.64.0.2/33", false, false }, Case { "10.64.0.2/0024", false, false },
                           Case { "10.64.0.2/", false, false }, Case { "10.64.0.2/24/1", false, false },
                           Case { "fe80::1%eth0", true, false }, Case { "fe80::1%eth0/64", true, false },
                           Case { "fd00:64::2/129", true, false }, Case { "fd00:64::2", false, false },
                           Case { "10.64.0.2", true, false }, Case { "10.64.0.2\nPostUp = x", false, false },
                           Case { "", false, false } })
        EXPECT_EQ(isTunnelAddress(QString::fromUtf8(c.text), c.ipv6), c.good) << c.text;
}

TEST(Addresses, ExpandIPv6WritesEightFullGroups)
{
    EXPECT_EQ(expandIPv6("fe80::1"), "fe80:0000:0000:0000:0000:0000:0000:0001");
    EXPECT_EQ(expandIPv6("::"), "0000:0000:0000:0000:0000:0000:0000:0000");
    EXPECT_EQ(expandIPv6("2001:DB8::ABCD"), "2001:0db8:0000:0000:0000:0000:0000:abcd");
    // An IPv4 address comes out in its mapped form: 1.2 becomes 0102 and 3.4 becomes 0304, after
    // the ffff group.
    EXPECT_EQ(expandIPv6("1.2.3.4"), "0000:0000:0000:0000:0000:ffff:0102:0304");
    // Unreadable text gives the same result as "::", so a caller that must tell them apart has to
    // validate first.
    EXPECT_EQ(expandIPv6("not an address"), "0000:0000:0000:0000:0000:0000:0000:0000");
}

TEST(Lists, MergeUniqueAppendsEachNewTextOnce)
{
    QStringList target { "A" };
    // The comparison is case-sensitive: "a" is added beside "A", while the second "B" is dropped.
    // New texts keep the order of their first appearance.
    mergeUnique(target, { "B", "A", "B", "a" });
    EXPECT_EQ(target, (QStringList { "A", "B", "a" }));
}

} // namespace
