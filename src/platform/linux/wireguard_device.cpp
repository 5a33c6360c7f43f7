#include "platform/wireguard_device.h"

#include "platform/program_run.h"
#include "platform/unique_fd.h"
#include "unix_address.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/utsname.h>

#include <cerrno>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr const char* kSocketFolder = "/var/run/wireguard";
// An answer is "errno=N" and an empty line; anything longer is not an answer to a set request.
constexpr std::size_t kMaximumAnswer = 4096;
// A get request's answer holds a few lines a peer (a tunnel of ours has one).
constexpr std::size_t kMaximumGetAnswer = 65536;

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until `deadline`; 0, ETIMEDOUT or an errno.
int waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd watched{fd, events, 0};
        const int ready = ::poll(&watched, 1, remainingMs(deadline));
        if (ready > 0)
            return 0;
        if (ready == 0)
            return ETIMEDOUT;
        if (errno != EINTR)
            return errno;
    }
}

bool fileMentions(const fs::path& path, std::string_view text)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// No socket at `path`, or one that nobody listens on any more.
bool socketGone(const std::string& path)
{
    sockaddr_un address{};
    int error = 0;
    if (!linux_detail::fillUnixAddress(path, address, error))
        return true;
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket) {
        std::error_code ignored;
        return !fs::exists(path, ignored);
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return false;
    return errno == ENOENT || errno == ECONNREFUSED;
}

} // namespace

bool kernelWireGuardAvailable()
{
    std::error_code error;
    if (fs::exists("/sys/module/wireguard", error))
        return true;
    // Without loadable modules only a built-in driver would do, and that shows in /sys/module.
    if (!fs::exists("/proc/modules", error))
        return false;
    utsname system{};
    if (::uname(&system) != 0)
        return false;
    const fs::path modules = fs::path("/lib/modules") / system.release;
    return fs::exists(modules / "kernel/drivers/net/wireguard", error)
        || fileMentions(modules / "modules.builtin", "/wireguard.ko");
}

std::string userspaceWireGuardSocket(const std::string& name)
{
    return std::string(kSocketFolder) + "/" + name + ".sock";
}

namespace {

// Sends `request` to the userspace device `name` and reads its answer up to the empty line that
// ends it, at most `maximum` bytes, all within `limit`. 0, or the error of the socket (ENOENT when
// there is no such device, EPROTO for an answer that is cut off or too long).
int exchangeWithUserspaceWireGuard(const std::string& name, const std::string& request,
                                   std::chrono::milliseconds limit, std::size_t maximum, std::string& answer)
{
    const Clock::time_point deadline = Clock::now() + limit;
    sockaddr_un address{};
    int error = 0;
    if (!linux_detail::fillUnixAddress(userspaceWireGuardSocket(name), address, error))
        return error;
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket)
        return errno;
    // A local stream socket connects at once, or says EAGAIN while the device's queue of
    // connections is full: then it is tried again.
    while (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EAGAIN && errno != EINTR)
            return errno;
        if (Clock::now() >= deadline)
            return ETIMEDOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t written = ::send(socket.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (written >= 0) {
            sent += static_cast<std::size_t>(written);
        } else if (errno == EAGAIN) {
            if ((error = waitFor(socket.get(), POLLOUT, deadline)) != 0)
                return error;
        } else if (errno != EINTR) {
            return errno;
        }
    }

    answer.clear();
    while (answer.find("\n\n") == std::string::npos) {
        char buffer[512];
        const ssize_t received = ::recv(socket.get(), buffer, sizeof buffer, 0);
        if (received > 0) {
            answer.append(buffer, static_cast<std::size_t>(received));
            if (answer.size() > maximum)
                return EPROTO;
        } else if (received == 0) {
            return EPROTO; // closed before it answered
        } else if (errno == EAGAIN) {
            if ((error = waitFor(socket.get(), POLLIN, deadline)) != 0)
                return error;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// The number of the "errno=N" line that ends every answer; -1 when there is none.
int answeredErrno(const std::string& answer)
{
    constexpr std::string_view kErrno = "errno=";
    const std::size_t at = answer.compare(0, kErrno.size(), kErrno) == 0 ? 0 : answer.rfind("\nerrno=");
    if (at == std::string::npos)
        return -1;
    const std::size_t begin = at == 0 ? kErrno.size() : at + 1 + kErrno.size();
    const std::string number = answer.substr(begin, answer.find('\n', begin) - begin);
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(number);
}

} // namespace

int configureUserspaceWireGuard(const std::string& name, const std::string& request, std::chrono::milliseconds limit)
{
    std::string answer;
    if (const int error = exchangeWithUserspaceWireGuard(name, request, limit, kMaximumAnswer, answer))
        return error;
    // A set request is answered by "errno=N" alone.
    if (answer.compare(0, 6, "errno=") != 0)
        return EPROTO;
    const int answered = answeredErrno(answer);
    return answered < 0 ? EPROTO : answered;
}

std::optional<bool> wireGuardHandshakeMade(const std::string& name, std::chrono::milliseconds limit)
{
    std::string answer;
    const int error = exchangeWithUserspaceWireGuard(name, "get=1\n\n", limit, kMaximumGetAnswer, answer);
    if (error == 0) {
        if (answeredErrno(answer) != 0)
            return std::nullopt;
        // One "last_handshake_time_sec" a peer: 0 until its first handshake.
        constexpr std::string_view kHandshake = "\nlast_handshake_time_sec=";
        for (std::size_t at = answer.find(kHandshake); at != std::string::npos; at = answer.find(kHandshake, at + 1)) {
            const std::size_t begin = at + kHandshake.size();
            const std::string seconds = answer.substr(begin, answer.find('\n', begin) - begin);
            if (seconds.empty() || seconds.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            if (seconds.find_first_not_of('0') != std::string::npos)
                return true;
        }
        return false;
    }
    if (error != ENOENT && error != ECONNREFUSED)
        return std::nullopt;
    // No userspace device of that name: a kernel link, which wg asks through netlink.
    const std::string wg = findExecutable({"/usr/bin/wg", "/bin/wg"});
    if (wg.empty())
        return std::nullopt;
    RunOptions options;
    options.captureOutput = true;
    options.quietErrors = true;
    const ProgramResult shown = runProgram({wg, "show", name, "latest-handshakes"}, options);
    if (!shown.started || shown.exitCode != 0)
        return std::nullopt;
    // "<peer's public key>\t<seconds>" a line.
    std::istringstream lines(shown.output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos && line.find_first_not_of("0", tab + 1) != std::string::npos)
            return true;
    }
    return false;
}

bool waitUserspaceWireGuardGone(const std::string& name, std::chrono::milliseconds limit)
{
    const Clock::time_point deadline = Clock::now() + limit;
    const std::string path = userspaceWireGuardSocket(name);
    // Watched before the first look, so that a removal in between still wakes us.
    UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    const bool watching = watch && ::inotify_add_watch(watch.get(), kSocketFolder,
                                                       IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF) >= 0;
    // A device that was killed leaves its socket behind: nobody will remove that one, so it counts
    // as gone. It is looked at again now and then, as its end sends no event.
    const auto slice = std::chrono::milliseconds(50);
    while (!socketGone(path)) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        const Clock::time_point wake = std::min(deadline, now + slice);
        if (!watching) {
            std::this_thread::sleep_until(std::min(wake, now + std::chrono::milliseconds(5)));
            continue;
        }
        if (waitFor(watch.get(), POLLIN, wake) == 0) {
            char events[4096];
            while (::read(watch.get(), events, sizeof events) > 0) {
            }
        }
    }
    return true;
}

bool removeDeadUserspaceWireGuardSocket(const std::string& name)
{
    const std::string path = userspaceWireGuardSocket(name);
    std::error_code error;
    // Only a socket: anything else at that path is not a device's, and stays.
    if (!fs::is_socket(fs::symlink_status(path, error)) || !socketGone(path))
        return false;
    return fs::remove(path, error);
}

} // namespace platform
