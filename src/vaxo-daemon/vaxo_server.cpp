#include "vaxo-daemon/vaxo_server.h"

#include "vaxo-daemon/command_thread.h"
#include "vaxo-daemon/daemon_main.h"
#include "vaxo-daemon/ipc_controller.h"
#include "vaxo-daemon/logging.h"
#include "vaxo-daemon/session.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/signal_set.hpp>

#include <csignal>

namespace Vaxon::Daemon {

namespace {

constexpr int kWorkerThreads = 3;

std::mutex g_ioMutex;
boost::asio::io_context* g_io = nullptr;

void publish(boost::asio::io_context* io)
{
    std::lock_guard<std::mutex> lock(g_ioMutex);
    g_io = io;
}

} // namespace

VaxoServer::VaxoServer(bool handleSignals) : m_handleSignals(handleSignals) {}
VaxoServer::~VaxoServer() = default;

boost::asio::io_context* VaxoServer::ioContext()
{
    std::lock_guard<std::mutex> lock(g_ioMutex);
    return g_io;
}

int VaxoServer::run()
{
    boost::asio::io_context io;
    publish(&io);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_io = &io;
        if (m_stopRequested)
            io.stop();
    }

    // Only stop() ends the loop: without a pending signal wait (service mode) the loop would
    // otherwise run dry before the command thread has armed its first tick.
    auto work = boost::asio::make_work_guard(io);

    // Caught from here on, so a Ctrl-C while the session starts is a clean stop, not a kill;
    // the handler runs once the loop does.
    boost::asio::signal_set signals(io);
    if (m_handleSignals) {
        signals.add(SIGINT);
        signals.add(SIGTERM);
        signals.async_wait([this](const boost::system::error_code& error, int) {
            if (!error)
                onSignal();
        });
    }

    SessionList sessions;
    CommandThread commandThread(io, sessions);
    std::thread startup(&CommandThread::run, &commandThread);

    logInfo("VaxoServer", "Run session");
    auto session = std::make_shared<SessionIPC>(sessions, 1, IPCController::instance().ipc());
    session->init();
    sessions.add(session);

    logInfo("VaxoServer", "Run");
    for (int i = 0; i < kWorkerThreads; ++i)
        m_workers.emplace_back([&io] { io.run(); });
    logInfo("VaxoServer", "Starting I/O");
    io.run();

    for (auto& worker : m_workers)
        worker.join();
    m_workers.clear();
    commandThread.stop();
    startup.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_io = nullptr;
    }
    logInfo("VaxoServer", "Bye...");
    publish(nullptr);
    signals.cancel();
    return 0;
}

void VaxoServer::stop()
{
    logInfo("VaxoServer", "Stopping...");
    // "Exiting..." is written under the lock that run() takes before its "Bye...", so the two
    // keep their order also when the stop comes from another thread than the loop's.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_io)
        m_io->stop();
    else
        m_stopRequested = true;
    logInfo("VaxoServer", "Exiting...");
}

void VaxoServer::onSignal()
{
    logInfo("VaxoServer", "Catch SIGINT/SIGTERM signal");
    stop();
}

int runServer(VaxoServer& server)
{
    recoverAtStartup();
    return server.run();
}

void stopServer(VaxoServer& server)
{
    logInfo("Preparing to stop");
    server.stop();
    logInfo("Server stopped");
}

} // namespace Vaxon::Daemon
