/*
 * Works out each wait afresh from the failure count, so changed waits apply from the next call
 * without losing the count.
 */
#include "utils/backoff.h"

#include <algorithm>

namespace Vaxon {

Backoff::Backoff(int firstMs, int limitMs)
{
    setWaits(firstMs, limitMs);
}

void Backoff::setWaits(int firstMs, int limitMs)
{
    m_firstMs = std::max(firstMs, 0);
    // A limit below the first wait is raised to it: (500, 100) acts as (500, 500).
    m_limitMs = std::max(limitMs, m_firstMs);
}

int Backoff::next()
{
    return next(0);
}

int Backoff::next(int atLeastMs)
{
    long long wait = m_firstMs;
    // With 1000 and 5000 the waits are 1000, 2000, 4000, then 8000 cut to 5000. Doubling stops at
    // the limit, so a long run of failures cannot overflow.
    for (int i = 0; i < m_failures && wait < m_limitMs; ++i)
        wait *= 2;
    ++m_failures;
    // The minimum is applied last and may therefore exceed the limit.
    return int(std::max<long long>(std::min<long long>(wait, m_limitMs), atLeastMs));
}

} // namespace Vaxon
