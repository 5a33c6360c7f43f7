#include "vaxo-daemon/command_thread.h"

#include "vaxo-daemon/child_process.h"
#include "vaxo-daemon/command.h"
#include "vaxo-daemon/logging.h"
#include "vaxo-daemon/session.h"

#include <chrono>

namespace Vaxon::Daemon {

namespace {

constexpr std::chrono::milliseconds kTick(10);

// The running instance, for the pipe thread's requests and the child list's replies.
std::mutex g_runningMutex;
CommandThread* g_running = nullptr;

} // namespace

CommandThread::CommandThread(boost::asio::io_context& io, SessionList& sessions)
    : m_io(io)
    , m_sessions(sessions)
    , m_timer(io)
{
    std::lock_guard<std::mutex> lock(g_runningMutex);
    g_running = this;
}

CommandThread::~CommandThread()
{
    std::lock_guard<std::mutex> lock(g_runningMutex);
    if (g_running == this)
        g_running = nullptr;
}

void CommandThread::addRequest(std::string line, platform::PeerIdentity peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back({ std::move(line), std::move(peer) });
}

void CommandThread::addReply(std::string line)
{
    std::lock_guard<std::mutex> runningLock(g_runningMutex);
    if (g_running == nullptr)
        return;
    std::lock_guard<std::mutex> lock(g_running->m_mutex);
    g_running->m_replies.push_back(std::move(line));
}

void CommandThread::addRunningRequest(std::string line, platform::PeerIdentity peer)
{
    std::lock_guard<std::mutex> runningLock(g_runningMutex);
    if (g_running != nullptr)
        g_running->addRequest(std::move(line), std::move(peer));
}

void CommandThread::run()
{
    logInfo("CommandThread", "Run");
    std::lock_guard<std::mutex> lock(m_mutex);
    arm();
}

void CommandThread::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
}

void CommandThread::arm()
{
    m_timer.expires_after(kTick);
    m_timer.async_wait([this](const boost::system::error_code& error) {
        if (!error)
            tick();
    });
}

void CommandThread::tick()
{
    ChildProcess::instance().reap(false);

    std::shared_ptr<Command> command;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_requests.empty()) {
            Request request = std::move(m_requests.front());
            m_requests.pop_front();
            logInfo("CommandThread", "New command: '" + request.line + "'");
            // A single request can never end the server: whatever it holds stays within it.
            try {
                command = createCommand(request.line, request.peer);
            } catch (const std::exception& error) {
                logError("CommandThread", std::string("Request failed: ") + error.what());
            }
            if (!command)
                logInfo("CommandThread", "Wrong command, skipping");
        }
        if (!m_replies.empty()) {
            const std::string reply = std::move(m_replies.front());
            m_replies.pop_front();
            logInfo("CommandThread", "New reply: '" + reply + "'");
            m_sessions.reply(reply);
        }
    }

    if (command) {
        logInfo("CommandThread", "Execute command: '" + command->keyword() + "'");
        try {
            runCommand(command);
        } catch (const std::exception& error) {
            logError("CommandThread", std::string("Command failed: ") + error.what());
        }
        // A command whose program runs is kept by the child-process list; otherwise it ends here.
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    arm();
}

} // namespace Vaxon::Daemon
