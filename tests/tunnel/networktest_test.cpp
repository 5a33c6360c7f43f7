/*
 * Feeds NetworkTest::anyPingValid fixed lists of "address:time" strings and checks its verdict on
 * each list.
 */
#include "vaxo/networktest.h"

#include <gtest/gtest.h>

using Vaxon::Vaxo::NetworkTest;

// The echoes themselves are tested in the lab (tests/watches/test_echoes.py).
TEST(NetworkTestResults, AnyValidPingNeedsATimeBelowTheUnreachableValue)
{
    // One good entry is enough: 999998 passes, 999999 does not, and neither no colon nor two
    // colons make an entry.
    const struct {
        QStringList results;
        bool valid;
    } cases[] = {
        { {}, false },
        { { "192.0.2.1:999999", "192.0.2.2:999999" }, false },
        { { "192.0.2.1:999999", "192.0.2.2:35" }, true },
        { { "192.0.2.1:999998" }, true },
        { { "192.0.2.1" }, false },
        { { "192.0.2.1:35:1" }, false },
        { { "" }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkTest::anyPingValid(c.results), c.valid) << c.results.join(' ').toStdString();
}
