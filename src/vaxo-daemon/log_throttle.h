#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace Vaxon::Daemon {

// Keeps an event that anyone may cause at will (a rejected client, a refused request) from
// writing one log line each: the first of a burst is written in full, the rest are counted and
// written as one summary line per interval, and once more when the burst is over. The log then
// grows by at most two lines per interval, however fast the events come.
class LogThrottle {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr Clock::duration kDefaultInterval = std::chrono::seconds(10);

    explicit LogThrottle(Clock::duration interval = kDefaultInterval);

    // One event at `now`. True when its line is to be written in full; otherwise it was counted.
    bool admit(Clock::time_point now = Clock::now());
    // The count for a summary line, when one is due: the events counted since the last line,
    // once the interval has passed since that line or when `burstOver`. 0 when no line is due.
    std::uint64_t takeSummary(bool burstOver, Clock::time_point now = Clock::now());

private:
    const Clock::duration m_interval;
    std::mutex m_mutex;
    bool m_written = false;   // whether a line was ever written
    Clock::time_point m_last; // of the last line written
    std::uint64_t m_counted = 0;
};

} // namespace Vaxon::Daemon
