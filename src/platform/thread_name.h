#pragma once

#include <string>

namespace platform {

// Names the calling thread for debuggers and /proc (Linux keeps the first 15 bytes).
void setCurrentThreadName(const std::string& name);

} // namespace platform
