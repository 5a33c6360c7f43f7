#pragma once

// Debian 12's <sys/pidfd.h> declares these without C linkage, so they would not link from
// C++: call the kernel directly.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::linux_pidfd {

inline int open(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
}

inline int sendSignal(int pidFd, int signal)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidFd, signal, nullptr, 0U));
}

} // namespace platform::linux_pidfd
