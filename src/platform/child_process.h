#pragma once

#include "platform/unique_fd.h"

#include <boost/asio/io_context.hpp>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Starting programs: always by absolute path with an argument vector, never through a shell or
// a PATH search. The service's own descriptors never leak into a child.
namespace platform {

// A descriptor the child receives under a fixed number (for example an already-opened log).
struct HandedFd {
    int fd = -1;     // the parent's descriptor; stays open in the parent
    int childFd = 3; // its number in the child
};

// The exit code while the program still runs (the Windows value the service reports against).
constexpr int kStillActive = 259;

// One started program. Destroying the object does not end the program.
class ChildHandle {
public:
    ~ChildHandle();
    ChildHandle(const ChildHandle&) = delete;
    ChildHandle& operator=(const ChildHandle&) = delete;

    pid_t pid() const { return m_pid; }
    // Never blocks. Once the program has ended this collects it (no zombie is left) and keeps
    // its exit code: 0..255, or 128+N when signal N ended it.
    bool running();
    // kStillActive until running() has seen the end.
    int exitCode() const { return m_exitCode; }
    // Calls onExit on the I/O loop once the program has ended. The watch holds its own copy of
    // the process descriptor, so it may outlive this object; it ends with the loop. False when
    // the end cannot be watched (no process descriptor): only a look (running()) then sees it.
    bool watchExit(boost::asio::io_context& io, std::function<void()> onExit) const;

private:
    friend std::unique_ptr<ChildHandle> startChild(const std::vector<std::string>&, const std::vector<HandedFd>&, int&);
    ChildHandle(pid_t pid, UniqueFd pidFd);

    pid_t m_pid;
    UniqueFd m_pidFd;
    bool m_ended = false;
    int m_exitCode = kStillActive;
};

// Starts arguments[0] with the whole list as its argument vector. Null when the program cannot
// be started (empty list, missing file, no execute right); `error` then holds the errno.
std::unique_ptr<ChildHandle> startChild(const std::vector<std::string>& arguments,
                                        const std::vector<HandedFd>& handed, int& error);

// Starts a program nobody waits for: it runs in its own session, as a child of init, so it can
// never become a zombie of this process. `pid` is the program's process id.
bool startDetachedChild(const std::vector<std::string>& arguments, pid_t& pid, int& error);
// The same, handing the program the descriptors in `handed` (for example a pipe as its standard
// input, childFd 0).
bool startDetachedChild(const std::vector<std::string>& arguments, const std::vector<HandedFd>& handed, pid_t& pid,
                        int& error);

} // namespace platform
