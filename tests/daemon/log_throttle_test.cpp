#include "vaxo-daemon/log_throttle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Vaxon::Daemon::LogThrottle;
using namespace std::chrono_literals;

namespace {

// What a throttled log writes for events at the given times (ms from 0): "line" for an event
// written in full, "<n> more" for a summary. A summary is asked for before every event, as the
// service does, and at the moments a burst is over.
struct Event {
    int ms;
    bool burstOver = false; // instead of an event: the burst ended at this moment
};

std::vector<std::string> written(const std::vector<Event>& events)
{
    LogThrottle throttle(10s);
    const LogThrottle::Clock::time_point zero;
    std::vector<std::string> lines;
    for (const Event& event : events) {
        const auto now = zero + std::chrono::milliseconds(event.ms);
        if (const auto counted = throttle.takeSummary(event.burstOver, now))
            lines.push_back(std::to_string(counted) + " more");
        if (!event.burstOver && throttle.admit(now))
            lines.push_back("line");
    }
    return lines;
}

} // namespace

TEST(LogThrottle, WritesAtMostALineAndASummaryPerInterval)
{
    struct Case {
        const char* name;
        std::vector<Event> events;
        std::vector<std::string> lines;
    };
    std::vector<Event> steady;
    for (int ms = 0; ms < 35000; ms += 10)
        steady.push_back({ ms });
    const Case cases[] = {
        { "one event", { { 0 } }, { "line" } },
        { "events an interval apart", { { 0 }, { 10000 }, { 25000 } }, { "line", "line", "line" } },
        { "a burst, then its end", { { 0 }, { 1 }, { 2 }, { 3 }, { 50, true } }, { "line", "3 more" } },
        { "a burst that never ends is counted once per interval", steady,
          { "line", "999 more", "1000 more", "1000 more" } },
        { "a new burst soon after a summary is counted, not written in full",
          { { 0 }, { 1 }, { 2, true }, { 3 }, { 4 }, { 5, true } }, { "line", "1 more", "2 more" } },
        { "a new burst an interval after the last line is written in full",
          { { 0 }, { 1 }, { 2, true }, { 10002 }, { 10003 }, { 10004, true } }, { "line", "1 more", "line", "1 more" } },
        { "the end of a burst with nothing counted writes nothing", { { 0 }, { 5, true }, { 6, true } }, { "line" } },
    };
    for (const Case& item : cases)
        EXPECT_EQ(written(item.events), item.lines) << item.name;
}
