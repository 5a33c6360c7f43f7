#pragma once

#include <string>
#include <vector>

// What a support report shows of this machine's network set-up (Windows: ipconfig).
namespace platform {

// The programs whose standard output, in this order, describes the network interfaces, their
// addresses and the routes. Each is an argument vector whose first entry is an absolute path
// (never a shell, never a PATH search). Empty when the tool is not installed.
std::vector<std::vector<std::string>> networkReportCommands();

} // namespace platform
