#pragma once

#include <string>

namespace platform {

// A regular file that the system can run: it has an execute bit and is a binary program or a
// script with an interpreter line. A data file of the right name does not count.
bool isExecutableProgram(const std::string& path);

// Whether the machine runs a 64-bit system (Windows: the 32-bit service runs under WOW64).
bool isSixtyFourBitSystem();

} // namespace platform
