#include "platform/route_table.h"

#include <gtest/gtest.h>

// The routes of a namespace with a gateway are looked at by the WireGuard tests in the lab; here
// only what needs no particular network.
TEST(RouteTable, NoGatewayForWhatNeedsNone)
{
    EXPECT_EQ(platform::bestRouteGateway("127.0.0.1"), "") << "a local address is reached directly";
    EXPECT_EQ(platform::bestRouteGateway("not an address"), "");
    EXPECT_EQ(platform::bestRouteGateway("::1"), "") << "IPv4 only";
}
