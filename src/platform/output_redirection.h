#pragma once

#include <string>

#include "platform/unique_fd.h"

// Sends the process's standard output into a file, so that our own prints and every program we
// start (which inherits it) land there.
namespace platform {

class StdoutRedirection {
public:
    // Opens `path` for reading and writing, created when missing and emptied, kept as the
    // system's logs are (root and the log readers' group, 0640; see secureLogFile), and puts it
    // in place of standard output. Throws std::system_error when either step fails.
    explicit StdoutRedirection(const std::string& path);
    // Flushes and puts the original standard output back.
    ~StdoutRedirection();

    StdoutRedirection(const StdoutRedirection&) = delete;
    StdoutRedirection& operator=(const StdoutRedirection&) = delete;

private:
    UniqueFd m_saved;
};

} // namespace platform
