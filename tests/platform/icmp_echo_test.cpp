#include "platform/icmp_echo.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace {

std::optional<platform::IcmpEchoAnswer> awaitAnswer(platform::IcmpEcho& echo, int timeoutMs)
{
    for (;;) {
        pollfd watched { echo.fd(), POLLIN, 0 };
        if (::poll(&watched, 1, timeoutMs) != 1)
            return std::nullopt;
        if (auto answer = echo.receive())
            return answer;
    }
}

} // namespace

// The tests run as root, where a raw socket stands in when the datagram kind is not allowed.
TEST(IcmpEcho, TheLoopbackAnswersAnEchoWithItsOwnPayload)
{
    platform::IcmpEcho echo;
    ASSERT_EQ(echo.open(), 0);
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(echo.send("127.0.0.1", std::string("Data Buffer\0", 12)), 0);
        const auto answer = awaitAnswer(echo, 5000);
        ASSERT_TRUE(answer.has_value()) << "round " << round;
        EXPECT_EQ(answer->status, platform::IcmpStatus::Success);
        EXPECT_GE(answer->roundTrip.count(), 0);
    }
}

// An answer read long after it arrived (a busy event loop) still counts the time on the wire.
// The kernel switches arrival stamps on for the whole machine a moment after the first socket
// asks for them (deferred work); until then it stamps at the read. So the late read is tried a
// few times on one open socket, and one of them must show the time on the wire.
TEST(IcmpEcho, AnAnswerReadLateKeepsItsArrivalTime)
{
    using namespace std::chrono;
    platform::IcmpEcho echo;
    ASSERT_EQ(echo.open(), 0);
    microseconds best = microseconds::max();
    for (int attempt = 0; attempt < 10 && best >= milliseconds(300); ++attempt) {
        ASSERT_EQ(echo.send("127.0.0.1", "late"), 0);
        pollfd watched { echo.fd(), POLLIN, 0 };
        ASSERT_EQ(::poll(&watched, 1, 5000), 1);
        const auto readAt = steady_clock::now() + milliseconds(300);
        while (steady_clock::now() < readAt)
            ::poll(nullptr, 0, 50);
        const auto answer = awaitAnswer(echo, 5000);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->status, platform::IcmpStatus::Success);
        best = std::min(best, answer->roundTrip);
    }
    EXPECT_LT(best, milliseconds(300));
}

TEST(IcmpEcho, ADestinationThatIsNoIPv4AddressIsRefused)
{
    platform::IcmpEcho echo;
    ASSERT_EQ(echo.open(), 0);
    for (const char* destination : { "", "::1", "192.0.2", "192.0.2.1 ", "example.org" })
        EXPECT_EQ(echo.send(destination, "x"), EINVAL) << destination;
}
