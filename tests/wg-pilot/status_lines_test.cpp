/*
 * Pins down the text lines wg-pilot reports about a tunnel and the logic that decides when each is
 * sent. The formatting functions turn a WireguardState or counters into exact strings.
 * NetifStatusTracker turns a series of interface readings, good or missing, into fresh lines, an
 * optional byte count and log entries, keeping its state from one reading to the next.
 * NetifStatisticsThread takes its readings from a supplied function until its StopChannel receiver
 * is told to end.
 */
#include "main/fatal_error.h"
#include "main/status_lines.h"
#include "main/wireguard_platform.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Vaxon::WgPilot;

namespace {

// The initialisers are positional: interface name, DNS servers, IPv4 address, IPv6 address. The
// reply line prints the IPv6 address before the IPv4 one.
const WireguardState kState{"wg-vaxo", {"192.0.2.53", "192.0.2.54"}, "10.64.0.5", "fd00:64::5"};

TEST(PushReplyLine, CarriesDnsAndBothAddressesTwice)
{
    EXPECT_EQ(push_reply_line(kState),
              ">LOG:1,,PUSH: Received control message: 'PUSH_REPLY,dhcp-option DNS 192.0.2.53,dhcp-option DNS "
              "192.0.2.54,ifconfig-ipv6 fd00:64::5 fd00:64::5,ifconfig 10.64.0.5 10.64.0.5");
}

TEST(PushReplyLine, EmptyPartsLeaveTheirSeparators)
{
    // No DNS server leaves two commas in a row, and an empty address leaves the two spaces that
    // would surround its copies. The fields therefore keep their places in the line.
    EXPECT_EQ(push_reply_line(WireguardState{"wg-vaxo", {}, "10.64.0.5", ""}),
              ">LOG:1,,PUSH: Received control message: 'PUSH_REPLY,,ifconfig-ipv6  ,ifconfig 10.64.0.5 10.64.0.5");
    EXPECT_EQ(push_reply_line(WireguardState{"wg-vaxo", {"192.0.2.53"}, "", "fd00::1"}),
              ">LOG:1,,PUSH: Received control message: 'PUSH_REPLY,dhcp-option DNS 192.0.2.53,ifconfig-ipv6 fd00::1 "
              "fd00::1,ifconfig  ");
}

// The values come from a file; the line goes to the GUI's parser and into the log.
TEST(PushReplyLine, LeavesOutControlCharactersOfTheValues)
{
    // The explicit length 20 is needed to carry the final NUL into the string: 10 characters of
    // address, 2 of line break, 7 of ">ERROR:" and the NUL. Without the line break, ">ERROR:"
    // cannot begin a line of its own. Printable remains such as "[2J" stay, because single control
    // characters are dropped, not whole escape sequences.
    const WireguardState state{"wg-vaxo",
                               {std::string("192.0.2.53\r\n>ERROR:\0", 20), "\x1b[2J192.0.2.54\x7f"},
                               "10.64.0.5\t",
                               "\afd00:64::5"};
    EXPECT_EQ(push_reply_line(state),
              ">LOG:1,,PUSH: Received control message: 'PUSH_REPLY,dhcp-option DNS 192.0.2.53>ERROR:,dhcp-option DNS "
              "[2J192.0.2.54,ifconfig-ipv6 fd00:64::5 fd00:64::5,ifconfig 10.64.0.5 10.64.0.5");
}

TEST(PushReplyLine, MustFitInOneDatagram)
{
    WireguardState state = kState;
    state.dns = {""};
    // The line is measured while the DNS entry is still empty but its "dhcp-option DNS " prefix is
    // already counted. Filling the entry with the remaining number of digits makes the line
    // exactly kMaxStatusLineSize long, which is still allowed; one more digit must throw.
    state.dns[0].assign(kMaxStatusLineSize - push_reply_line(state).size(), '1');
    EXPECT_NO_THROW(check_push_reply_line(state));
    state.dns[0] += '1';
    EXPECT_THROW(check_push_reply_line(state), FatalError);
}

TEST(ByteCountLine, IsDecimalPairWithLineFeed)
{
    EXPECT_EQ(byte_count_line(0, 0), ">BYTECOUNT:0,0\n");
    // The largest 64-bit value shows that the counters are never narrowed or printed as signed,
    // which would give -1 here.
    EXPECT_EQ(byte_count_line(std::numeric_limits<std::uint64_t>::max(), 7),
              ">BYTECOUNT:18446744073709551615,7\n");
}

TEST(ExitStatusText, HexOnlyWithTheTopBitSet)
{
    EXPECT_EQ(exit_status_text(0), "exit code: 0");
    EXPECT_EQ(exit_status_text(255), "exit code: 255");
    EXPECT_EQ(exit_status_text(0xC0000005u), "exit code: 0xc0000005");
}

std::optional<NetifStatistics> good(std::uint64_t received, std::uint64_t sent)
{
    return NetifStatistics{received, sent};
}

TEST(NetifStatusTracker, FirstGoodReadAnnouncesTheTunnelOnce)
{
    // Missing readings before the first good one yield neither lines nor a byte count, so an
    // adapter that is still coming up is not reported as lost.
    NetifStatusTracker tracker(kState);
    EXPECT_TRUE(tracker.onReading(std::nullopt).fresh.empty()) << "silent before the first good read";
    EXPECT_FALSE(tracker.onReading(std::nullopt).byteCount);

    const auto first = tracker.onReading(good(1, 2));
    ASSERT_EQ(first.fresh.size(), 3u);
    EXPECT_EQ(first.fresh[0], ">CONNECTED:");
    EXPECT_EQ(first.fresh[1], ">DEVNAME:wg-vaxo");
    EXPECT_EQ(first.fresh[2], push_reply_line(kState));
    EXPECT_EQ(first.byteCount, ">BYTECOUNT:1,2\n");

    const auto second = tracker.onReading(good(10, 20));
    EXPECT_TRUE(second.fresh.empty());
    EXPECT_EQ(second.byteCount, ">BYTECOUNT:10,20\n");
}

TEST(NetifStatusTracker, ThreeMissingReportsPerRunThenErrors)
{
    NetifStatusTracker tracker(kState);
    // One good reading has to come first, since missing readings are silent until the tunnel has
    // been announced.
    tracker.onReading(good(0, 0));
    std::vector<std::string> lines;
    auto fail = [&](int times) {
        for (int i = 0; i < times; ++i) {
            const auto pass = tracker.onReading(std::nullopt);
            EXPECT_FALSE(pass.byteCount);
            lines.insert(lines.end(), pass.fresh.begin(), pass.fresh.end());
        }
    };
    // Five misses in a row give three interface reports and then two errors. The good reading that
    // follows does not refill the allowance, so the next two misses are errors at once.
    fail(5);
    EXPECT_EQ(lines, (std::vector<std::string>{">NO WG INTERFACE:", ">NO WG INTERFACE:", ">NO WG INTERFACE:",
                                               ">ERROR:", ">ERROR:"}));

    const auto back = tracker.onReading(good(5, 6));
    EXPECT_TRUE(back.fresh.empty()) << "no second CONNECTED when the adapter comes back";
    EXPECT_EQ(back.byteCount, ">BYTECOUNT:5,6\n");

    lines.clear();
    fail(2);
    EXPECT_EQ(lines, (std::vector<std::string>{">ERROR:", ">ERROR:"})) << "the three reports are spent for the run";
}

// A tunnel whose server never answers a handshake is reported as failed once WireGuard itself
// would have given up; one that carried nothing, or made a handshake once, never is.
TEST(NetifStatusTracker, ATunnelThatSendsWithoutAHandshakeFailsOnce)
{
    using namespace std::chrono_literals;
    using Clock = NetifStatusTracker::Clock;
    struct Reading {
        std::chrono::seconds at;
        std::uint64_t sent;
        std::optional<bool> handshake;  // what the query answers
    };
    // Times are offsets from a common start, so minutes of tunnel life are tested without waiting.
    // The number of queries is checked too, because the tracker should ask about the handshake
    // just while the answer can still matter.
    struct Case {
        const char* name;
        std::vector<Reading> readings;
        std::vector<std::string> errors;  // the fresh lines of every pass, joined
        int queries;
    };
    // In the first row the period starts at 1 s, when bytes are first sent. The queries fall at 1,
    // 60, 90 and 91 s; at 90 s only 89 s have passed, at 91 s the full 90 s, so the error comes
    // there and 200 s asks nothing more. In the second row the handshake seen at 90 s ends the
    // asking, so 300 s is not queried. An unknown answer keeps being queried but never counts as a
    // failure.
    const std::vector<Case> cases = {
        {"no handshake for 90 s of traffic",
         {{0s, 0, false}, {1s, 80, false}, {60s, 400, false}, {90s, 900, false}, {91s, 900, false}, {200s, 900, false}},
         {">ERROR:"}, 4},
        {"a handshake after 89 s", {{1s, 80, false}, {90s, 400, true}, {300s, 900, false}}, {}, 2},
        {"idle: nothing sent", {{0s, 0, false}, {200s, 0, false}, {400s, 0, false}}, {}, 0},
        {"the handshake cannot be told", {{1s, 80, std::nullopt}, {200s, 900, std::nullopt}}, {}, 2},
    };
    for (const Case& c : cases) {
        NetifStatusTracker tracker(kState);
        const Clock::time_point start = Clock::now();
        int queries = 0;
        std::vector<std::string> errors;
        std::vector<std::string> log;
        for (const Reading& r : c.readings) {
            const auto pass = tracker.onReading(good(0, r.sent), start + r.at, [&] {
                ++queries;
                return r.handshake;
            });
            for (const std::string& line : pass.fresh) {
                // The first good reading also brings the three announcement lines, which are left
                // out of the comparison.
                if (line == ">ERROR:")
                    errors.push_back(line);
            }
            log.insert(log.end(), pass.log.begin(), pass.log.end());
            // Byte counts go on after the handshake error, since the interface itself is still
            // readable.
            EXPECT_TRUE(pass.byteCount) << c.name;
        }
        EXPECT_EQ(errors, c.errors) << c.name;
        EXPECT_EQ(queries, c.queries) << c.name;
        EXPECT_EQ(log.size(), c.errors.size()) << c.name;
        if (!log.empty()) {
            EXPECT_EQ(log[0], "No handshake with the server within 90 s of the tunnel's first traffic: the server "
                              "does not take this tunnel's key");
        }
    }
}

TEST(StopChannel, ReceiverSeesTheMessageOrTheSendersEnd)
{
    {
        auto [sender, receiver] = StopChannel::create();
        EXPECT_FALSE(receiver.stopRequested());
        EXPECT_FALSE(receiver.waitFor(std::chrono::milliseconds(1)));
        EXPECT_TRUE(sender.send());
        EXPECT_TRUE(receiver.stopRequested());
    }
    {
        // The pair is kept whole so that one end can be moved into an inner scope and destroyed
        // there while the other lives on. A destroyed sender reads as a stop request, so a
        // receiver is not left waiting for a message that can no longer come.
        auto channel = StopChannel::create();
        StopChannel::Receiver receiver = std::move(channel.second);
        { StopChannel::Sender gone = std::move(channel.first); }
        EXPECT_TRUE(receiver.stopRequested());
    }
    {
        auto channel = StopChannel::create();
        StopChannel::Sender sender = std::move(channel.first);
        { StopChannel::Receiver gone = std::move(channel.second); }
        EXPECT_FALSE(sender.send()) << "a thread that already ended simply does not get it";
    }
}

TEST(NetifStatisticsThread, EndsOnStopAndPassesNoFailureWhenTheAdapterNeverComes)
{
    auto [sender, receiver] = StopChannel::create();
    int reads = 0;
    // The reader runs on the thread and changes reads through a reference, so the counter is
    // examined only after join. Stop may arrive before the first pass, yet at least one reading is
    // still expected.
    NetifStatisticsThread thread("wg-vaxo", "zob-rud", kState, std::move(receiver),
                                 [&](const std::string& netif) -> std::optional<NetifStatistics> {
                                     EXPECT_EQ(netif, "wg-vaxo");
                                     ++reads;
                                     return std::nullopt;
                                 },
                                 std::chrono::milliseconds(5));
    sender.send();
    EXPECT_NO_THROW(thread.join());
    EXPECT_GE(reads, 1);
}

} // namespace
