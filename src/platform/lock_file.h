#pragma once

#include "platform/unique_fd.h"

#include <string>

namespace platform {

// An exclusive lock on a file, held until the object goes away (or the process ends), so that two
// runs of a program never overlap. The file is created root-only: nobody else can take the lock
// and keep a privileged program waiting.
class LockFile {
public:
    // Waits for the lock on `path`, creating the file (0600) and its folder when missing.
    // Returns 0 or the errno of the step that failed.
    int acquire(const std::string& path);
    // The same without waiting: EWOULDBLOCK when another holds the lock.
    int tryAcquire(const std::string& path);
    bool held() const { return m_fd.valid(); }

private:
    int take(const std::string& path, bool wait);

    UniqueFd m_fd;
};

} // namespace platform
