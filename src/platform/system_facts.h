#pragma once

#include <optional>
#include <string>

// Facts about the machine and the user's session that the desktop program reads at start
// (Windows: tasklist, wmic, the monitor API).
namespace platform {

// Whether a process of the calling user runs a program called `name` (the file name of its
// program, or of the script it was started as). nullopt when the process list cannot be read.
std::optional<bool> userRunsProgramNamed(const std::string& name);

// The processor's name as the system reports it ("model name" of /proc/cpuinfo, or its
// equivalent on processors that name it otherwise); empty when unknown.
std::string processorName();

// Whether a local message pipe is waiting for clients at `path` (a socket file with a listener
// bound to it in this network namespace). Looks without connecting: the service serves one
// client at a time, and a look that connected would take the place of the program's own link.
bool pipeListening(const std::string& path);

} // namespace platform
