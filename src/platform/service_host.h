#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>

// Runs a program as a service of the system's service manager. Windows services talk to the
// service control manager through a hosting kit; here the manager is systemd with a Type=notify
// unit: the host reports READY=1 and STOPPING=1 over the notify socket that systemd names in
// NOTIFY_SOCKET, and the manager's stop request (SIGTERM) reaches the termination handler.
namespace platform {

enum class ServiceHostError {
    // The process was not started by the service manager (Windows: the service process could
    // not connect to the service controller, which has the same number there).
    NotStartedByManager = 1063,
};

const std::error_category& serviceHostCategory();
std::error_code make_error_code(ServiceHostError error);

class ServiceHost {
public:
    // Called on the host's own thread for each stop request; true accepts it.
    using TerminationHandler = std::function<bool()>;
    using Body = std::function<int(ServiceHost&)>;

    explicit ServiceHost(TerminationHandler onTerminationRequest);
    ~ServiceHost();

    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    // Runs `body` on the calling thread as the service and returns its result. When the process
    // is not running under the service manager, or the manager cannot be told that the service
    // is ready, `error` is set, the body is not run and the result is -1. SIGTERM belongs to the
    // host while it runs. Call it before the process starts other threads: it takes NOTIFY_SOCKET
    // out of the environment so that the service's children do not inherit it.
    int run(const Body& body, std::error_code& error);

    // Blocks until the termination handler has accepted a stop request.
    void waitForTerminationRequest();

private:
    class Watcher;

    // A stop request from the manager: true when the termination handler accepted it now.
    bool acceptStopRequest();

    TerminationHandler m_onTerminationRequest;
    std::mutex m_mutex;
    std::condition_variable m_terminated;
    bool m_terminationAccepted = false;
    std::unique_ptr<Watcher> m_watcher;
};

} // namespace platform

namespace std {
template <>
struct is_error_code_enum<platform::ServiceHostError> : true_type {};
} // namespace std
