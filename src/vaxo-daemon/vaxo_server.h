#pragma once

#include <boost/asio/io_context.hpp>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Vaxon::Daemon {

// The running service: owns the I/O loop (ticks, signals, child exits), the command thread and
// the pipe session, and runs until stopped by a signal or by the service host.
class VaxoServer {
public:
    // In the console the server ends on SIGINT or SIGTERM itself; under the service host the
    // host owns SIGTERM and stops the server through stopServer, so the server leaves signals alone.
    explicit VaxoServer(bool handleSignals = true);
    virtual ~VaxoServer();

    VaxoServer(const VaxoServer&) = delete;
    VaxoServer& operator=(const VaxoServer&) = delete;

    // Blocks until the I/O loop is stopped; returns 0.
    int run();
    // Callable from any thread, also before run() has created the loop: such a stop is kept
    // and makes run() return as soon as it starts.
    void stop();

    // The loop of the running server, for watching child processes; null when none runs.
    static boost::asio::io_context* ioContext();

private:
    void onSignal();

    const bool m_handleSignals;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    boost::asio::io_context* m_io = nullptr;
    bool m_stopRequested = false;
};

// Start-up recovery, then the server's run.
int runServer(VaxoServer& server);
void stopServer(VaxoServer& server);

} // namespace Vaxon::Daemon
