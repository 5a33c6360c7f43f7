#pragma once

namespace platform {

// For a long-running service whose few threads take turns at the same work. The C library's
// allocator would give every thread an arena of its own, each keeping the memory that the work
// last done on that thread freed, and would keep large freed buffers in the heap once it has
// seen one freed: the resident set grows with every thread that ever did the work. One arena,
// and large buffers handed back to the system when freed, keep it flat. Call before the
// process starts its second thread.
void boundAllocatorMemory();

} // namespace platform
