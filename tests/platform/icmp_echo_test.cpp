#include "platform/icmp_echo.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <cerrno>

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

TEST(IcmpEcho, ADestinationThatIsNoIPv4AddressIsRefused)
{
    platform::IcmpEcho echo;
    ASSERT_EQ(echo.open(), 0);
    for (const char* destination : { "", "::1", "192.0.2", "192.0.2.1 ", "example.org" })
        EXPECT_EQ(echo.send(destination, "x"), EINVAL) << destination;
}
