#include "platform/child_process.h"

#include <boost/asio/posix/stream_descriptor.hpp>

#include <fcntl.h>
#include <signal.h>
#include "platform/linux/pidfd.h"
#include "platform/linux/spawn_objects.h"
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

extern char** environ;

namespace platform {

namespace {

// Everything the child needs, prepared before fork: after fork in a threaded process only
// async-signal-safe calls are allowed, so nothing here allocates.
struct ExecPlan {
    std::vector<std::string> storage;
    std::vector<char*> argv;
    std::vector<HandedFd> handed;
    int firstFree = 3; // descriptors from here up are closed on exec
};

ExecPlan makePlan(const std::vector<std::string>& arguments, const std::vector<HandedFd>& handed)
{
    ExecPlan plan;
    plan.storage = arguments;
    for (auto& argument : plan.storage)
        plan.argv.push_back(argument.data());
    plan.argv.push_back(nullptr);
    plan.handed = handed;
    for (const auto& fd : handed) {
        if (fd.childFd + 1 > plan.firstFree)
            plan.firstFree = fd.childFd + 1;
    }
    return plan;
}

void writeInt(int fd, std::int32_t value)
{
    ssize_t written;
    do {
        written = ::write(fd, &value, sizeof value);
    } while (written < 0 && errno == EINTR);
}

// Reads one int; false at end of file (every writer has closed or exec'd).
bool readInt(int fd, std::int32_t& value)
{
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&value);
    while (got < sizeof value) {
        const ssize_t n = ::read(fd, bytes + got, sizeof value - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// In the forked child: a clean signal state, exactly the handed descriptors, then the program.
// On failure the errno goes to `errorFd` (close-on-exec, so a successful exec closes it).
[[noreturn]] void execInChild(const ExecPlan& plan, int errorFd, bool ownSession)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        sigaction(sig, &standard, nullptr);
    if (ownSession)
        setsid();
    // The error pipe must survive the handing below, whatever number it has.
    if (errorFd < plan.firstFree) {
        const int moved = ::fcntl(errorFd, F_DUPFD_CLOEXEC, plan.firstFree);
        if (moved >= 0)
            errorFd = moved;
    }

    // Lift each handed descriptor above every target first, so that no dup2 overwrites a
    // descriptor still to be handed; dup2 then clears close-on-exec on the target.
    int lifted[16];
    const std::size_t count = plan.handed.size() < 16 ? plan.handed.size() : 16;
    for (std::size_t i = 0; i < count; ++i) {
        lifted[i] = ::fcntl(plan.handed[i].fd, F_DUPFD_CLOEXEC, plan.firstFree);
        if (lifted[i] < 0) {
            writeInt(errorFd, errno);
            _exit(127);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (::dup2(lifted[i], plan.handed[i].childFd) < 0) {
            writeInt(errorFd, errno);
            _exit(127);
        }
    }
    if (::close_range(static_cast<unsigned>(plan.firstFree), ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = plan.firstFree; fd < 4096; ++fd) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0)
                ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }

    ::execve(plan.argv[0], plan.argv.data(), environ);
    writeInt(errorFd, errno);
    _exit(127);
}

} // namespace

ChildHandle::ChildHandle(pid_t pid, UniqueFd pidFd)
    : m_pid(pid)
    , m_pidFd(std::move(pidFd))
{
}

ChildHandle::~ChildHandle() = default;

bool ChildHandle::running()
{
    if (m_ended)
        return false;
    int status = 0;
    const pid_t result = ::waitpid(m_pid, &status, WNOHANG);
    if (result == 0 || (result < 0 && errno == EINTR))
        return true;
    m_ended = true;
    if (result < 0)
        m_exitCode = 255; // collected elsewhere: the code is lost
    else if (WIFEXITED(status))
        m_exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        m_exitCode = 128 + WTERMSIG(status);
    else
        m_exitCode = 255;
    m_pidFd.reset();
    return false;
}

bool ChildHandle::watchExit(boost::asio::io_context& io, std::function<void()> onExit) const
{
    if (!m_pidFd)
        return false;
    const int copy = ::fcntl(m_pidFd.get(), F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    auto watch = std::make_shared<boost::asio::posix::stream_descriptor>(io, copy);
    // A process descriptor becomes readable when the process has ended.
    watch->async_wait(boost::asio::posix::stream_descriptor::wait_read,
                      [watch, onExit = std::move(onExit)](const boost::system::error_code& error) {
                          // A failed wait says nothing of the process: a look finds out.
                          if (error != boost::asio::error::operation_aborted)
                              onExit();
                      });
    return true;
}

std::unique_ptr<ChildHandle> startChild(const std::vector<std::string>& arguments,
                                        const std::vector<HandedFd>& handed, int& error)
{
    error = 0;
    if (arguments.empty() || arguments[0].empty() || arguments[0][0] != '/') {
        error = ENOENT;
        return nullptr;
    }
    const ExecPlan plan = makePlan(arguments, handed);
    // Each handed descriptor is first lifted above every target, so that no dup2 in the child
    // overwrites a descriptor still to be handed; dup2 then clears close-on-exec on the target.
    std::vector<UniqueFd> lifted;
    for (const auto& fd : plan.handed) {
        lifted.emplace_back(::fcntl(fd.fd, F_DUPFD_CLOEXEC, plan.firstFree));
        if (!lifted.back()) {
            error = errno;
            return nullptr;
        }
    }

    // posix_spawn shares the service's memory with the child until its exec instead of copying
    // it as fork does, which costs the service far more on some machines than the program's
    // own start. The child gets a clean signal state and exactly the handed descriptors.
    linux_detail::SpawnActions actions;
    linux_detail::CleanSignalAttributes attributes;
    for (std::size_t i = 0; i < lifted.size(); ++i) {
        if (const int result = ::posix_spawn_file_actions_adddup2(&actions.value, lifted[i].get(),
                                                                  plan.handed[i].childFd)) {
            error = result;
            return nullptr;
        }
    }
    if (const int result = ::posix_spawn_file_actions_addclosefrom_np(&actions.value, plan.firstFree)) {
        error = result;
        return nullptr;
    }

    pid_t pid = -1;
    if (const int result = ::posix_spawn(&pid, plan.argv[0], &actions.value, &attributes.value, plan.argv.data(),
                                         environ)) {
        error = result;
        return nullptr;
    }
    // The pid stays ours until we collect it, so opening its descriptor now cannot race.
    UniqueFd pidFd(linux_pidfd::open(pid));
    return std::unique_ptr<ChildHandle>(new ChildHandle(pid, std::move(pidFd)));
}

bool startDetachedChild(const std::vector<std::string>& arguments, pid_t& pid, int& error)
{
    return startDetachedChild(arguments, {}, pid, error);
}

bool startDetachedChild(const std::vector<std::string>& arguments, const std::vector<HandedFd>& handed, pid_t& pid,
                        int& error)
{
    error = 0;
    pid = -1;
    if (arguments.empty() || arguments[0].empty() || arguments[0][0] != '/') {
        error = ENOENT;
        return false;
    }
    const ExecPlan plan = makePlan(arguments, handed);
    int pidPipe[2];
    int execPipe[2];
    if (::pipe2(pidPipe, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    UniqueFd pidRead(pidPipe[0]);
    UniqueFd pidWrite(pidPipe[1]);
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    UniqueFd execRead(execPipe[0]);
    UniqueFd execWrite(execPipe[1]);

    const pid_t middle = ::fork();
    if (middle < 0) {
        error = errno;
        return false;
    }
    if (middle == 0) {
        // The middle process only forks the program and leaves at once, so the program is
        // adopted by init and never waits here as a zombie.
        const pid_t program = ::fork();
        if (program == 0)
            execInChild(plan, execWrite.get(), true);
        writeInt(pidWrite.get(), program < 0 ? -errno : program);
        _exit(0);
    }

    pidWrite.reset();
    execWrite.reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    std::int32_t value = 0;
    if (!readInt(pidRead.get(), value)) {
        error = ECHILD;
        return false;
    }
    if (value < 0) {
        error = -value;
        return false;
    }
    std::int32_t execError = 0;
    if (readInt(execRead.get(), execError)) {
        error = execError;
        return false;
    }
    pid = value;
    return true;
}

} // namespace platform
