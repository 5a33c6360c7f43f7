#include "platform/service_host.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

namespace {

constexpr char kStopByte = 's';
constexpr char kQuitByte = 'q';

// The write end of the running host's signal pipe. A signal handler can reach nothing but
// process-wide state; a lock-free atomic is safe to read there.
std::atomic<int> g_signalPipe{-1};

void onTermSignal(int)
{
    const int savedErrno = errno;
    const int fd = g_signalPipe.load();
    if (fd >= 0) {
        const char byte = kStopByte;
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

std::error_code lastError()
{
    return {errno, std::system_category()};
}

class ServiceHostCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "service host"; }
    std::string message(int value) const override
    {
        if (value == static_cast<int>(ServiceHostError::NotStartedByManager))
            return "The service process could not connect to the service manager";
        return "Unknown service host error";
    }
};

// The datagram socket over which systemd takes state changes ("READY=1", "STOPPING=1").
class NotifySocket {
public:
    // `address` as systemd gives it: a path, or "@name" for an abstract socket.
    bool open(const std::string& address, std::error_code& error)
    {
        if (address.empty() || (address.front() != '/' && address.front() != '@')) {
            error = std::make_error_code(std::errc::address_family_not_supported);
            return false;
        }
        if (address.size() >= sizeof(m_address.sun_path)) {
            error = std::make_error_code(std::errc::filename_too_long);
            return false;
        }
        m_address.sun_family = AF_UNIX;
        std::memcpy(m_address.sun_path, address.data(), address.size());
        if (address.front() == '@')
            m_address.sun_path[0] = '\0';
        m_addressLength = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size()
                                                 + (address.front() == '@' ? 0 : 1));
        m_fd.reset(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        if (!m_fd) {
            error = lastError();
            return false;
        }
        return true;
    }

    bool send(std::string_view state, std::error_code& error) const
    {
        ssize_t sent;
        do {
            sent = ::sendto(m_fd.get(), state.data(), state.size(), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&m_address), m_addressLength);
        } while (sent < 0 && errno == EINTR);
        if (sent < 0) {
            error = lastError();
            return false;
        }
        return true;
    }

private:
    UniqueFd m_fd;
    sockaddr_un m_address {};
    socklen_t m_addressLength = 0;
};

} // namespace

const std::error_category& serviceHostCategory()
{
    static const ServiceHostCategory category;
    return category;
}

std::error_code make_error_code(ServiceHostError error)
{
    return {static_cast<int>(error), serviceHostCategory()};
}

// Turns SIGTERM into calls of the host's stop handling on a thread of its own, and tells the
// manager about the service's state. A handler that only writes to a pipe, rather than a signal
// blocked in every thread, because children inherit a blocked mask across exec and would then
// ignore their own SIGTERM.
class ServiceHost::Watcher {
public:
    Watcher(ServiceHost& host, NotifySocket notify) : m_host(host), m_notify(std::move(notify)) {}

    bool start(std::error_code& error)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
            error = lastError();
            return false;
        }
        m_readEnd.reset(fds[0]);
        m_writeEnd.reset(fds[1]);
        g_signalPipe.store(m_writeEnd.get());

        struct sigaction action {};
        action.sa_handler = onTermSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(SIGTERM, &action, &m_previousAction) != 0) {
            error = lastError();
            g_signalPipe.store(-1);
            return false;
        }
        m_handlerInstalled = true;
        m_thread = std::thread(&Watcher::loop, this);
        return true;
    }

    ~Watcher()
    {
        if (m_handlerInstalled)
            ::sigaction(SIGTERM, &m_previousAction, nullptr);
        if (m_thread.joinable()) {
            const char byte = kQuitByte;
            while (::write(m_writeEnd.get(), &byte, 1) < 0 && errno == EINTR) {
            }
            m_thread.join();
        }
        g_signalPipe.store(-1);
    }

    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    bool notify(std::string_view state, std::error_code& error) const { return m_notify.send(state, error); }

private:
    void loop()
    {
        pollfd entry {m_readEnd.get(), POLLIN, 0};
        for (;;) {
            if (::poll(&entry, 1, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            char bytes[16];
            const ssize_t n = ::read(m_readEnd.get(), bytes, sizeof bytes);
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] == kQuitByte)
                    return;
                if (bytes[i] == kStopByte && m_host.acceptStopRequest()) {
                    std::error_code ignored;
                    notify("STOPPING=1", ignored);
                }
            }
        }
    }

    ServiceHost& m_host;
    NotifySocket m_notify;
    UniqueFd m_readEnd;
    UniqueFd m_writeEnd;
    struct sigaction m_previousAction {};
    bool m_handlerInstalled = false;
    std::thread m_thread;
};

ServiceHost::ServiceHost(TerminationHandler onTerminationRequest)
    : m_onTerminationRequest(std::move(onTerminationRequest))
{
}

ServiceHost::~ServiceHost() = default;

int ServiceHost::run(const Body& body, std::error_code& error)
{
    error.clear();
    const char* socketVariable = std::getenv("NOTIFY_SOCKET");
    if (socketVariable == nullptr || *socketVariable == '\0') {
        error = ServiceHostError::NotStartedByManager;
        return -1;
    }
    const std::string address = socketVariable;
    // The programs the service starts (OpenVPN among them) would otherwise report their own
    // state on the service's socket. No other thread runs yet, so changing the environment is safe.
    ::unsetenv("NOTIFY_SOCKET");

    NotifySocket notify;
    if (!notify.open(address, error))
        return -1;
    m_watcher = std::make_unique<Watcher>(*this, std::move(notify));
    if (!m_watcher->start(error) || !m_watcher->notify("READY=1", error)) {
        m_watcher.reset();
        return -1;
    }

    const int result = body(*this);
    m_watcher.reset();
    return result;
}

void ServiceHost::waitForTerminationRequest()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_terminated.wait(lock, [this] { return m_terminationAccepted; });
}

bool ServiceHost::acceptStopRequest()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The manager may repeat its request; the service is already on its way down.
        if (m_terminationAccepted)
            return false;
    }
    if (!m_onTerminationRequest())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_terminationAccepted = true;
    }
    m_terminated.notify_all();
    return true;
}

} // namespace platform
