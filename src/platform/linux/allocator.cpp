#include "platform/allocator.h"

#include <malloc.h>

namespace platform {

namespace {

// The allocator's own starting value; a fixed value also stops it from raising the threshold
// each time a large buffer is freed.
constexpr int kMapThresholdBytes = 128 * 1024;

} // namespace

void boundAllocatorMemory()
{
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_MMAP_THRESHOLD, kMapThresholdBytes);
}

} // namespace platform
