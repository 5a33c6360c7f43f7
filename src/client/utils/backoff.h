#pragma once

namespace Vaxon {

// The waits before the attempts of something that keeps failing: the first wait, then twice
// the one before, never longer than the limit. A success starts it over.
class Backoff {
public:
    Backoff(int firstMs, int limitMs);

    // The wait before the next attempt; the one after will be twice as long (within the limit).
    int next();
    // As next(), but never shorter than `atLeastMs` (a wait the other side asked for, which the
    // caller bounds).
    int next(int atLeastMs);
    void reset() { m_failures = 0; }
    // Attempts that failed in a row since the last start-over.
    int failures() const { return m_failures; }
    void setWaits(int firstMs, int limitMs);

private:
    int m_firstMs;
    int m_limitMs;
    int m_failures = 0;
};

} // namespace Vaxon
