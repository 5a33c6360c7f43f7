#include "vaxo-daemon/log_throttle.h"

namespace Vaxon::Daemon {

LogThrottle::LogThrottle(Clock::duration interval) : m_interval(interval) {}

bool LogThrottle::admit(Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted events still owe their summary: a new line now would come before it.
    if (m_counted == 0 && (!m_written || now - m_last >= m_interval)) {
        m_written = true;
        m_last = now;
        return true;
    }
    ++m_counted;
    return false;
}

std::uint64_t LogThrottle::takeSummary(bool burstOver, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_counted == 0 || (!burstOver && now - m_last < m_interval))
        return 0;
    const std::uint64_t counted = m_counted;
    m_counted = 0;
    m_last = now;
    return counted;
}

} // namespace Vaxon::Daemon
