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

bool CommandThread::hasRoom()
{
    if (m_requests.size() < kMaxQueuedRequests)
        return true;
    // One line per refused request would flood the log in the queue's place.
    if (m_refusals.admit())
        logError("CommandThread", "Request queue is full (" + std::to_string(kMaxQueuedRequests)
                                      + " requests), refusing requests");
    return false;
}

bool CommandThread::addRequest(std::string line, platform::PeerIdentity peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!hasRoom())
        return false;
    m_requests.push_back({ std::move(line), std::move(peer) });
    wake();
    return true;
}

void CommandThread::addReply(std::string line)
{
    std::lock_guard<std::mutex> runningLock(g_runningMutex);
    if (g_running == nullptr)
        return;
    std::lock_guard<std::mutex> lock(g_running->m_mutex);
    g_running->m_replies.push_back(std::move(line));
    g_running->wake();
}

bool CommandThread::addRunningRequest(std::string line, platform::PeerIdentity peer)
{
    std::lock_guard<std::mutex> runningLock(g_runningMutex);
    return g_running != nullptr && g_running->addRequest(std::move(line), std::move(peer));
}

bool CommandThread::admitRunningRequest()
{
    std::lock_guard<std::mutex> runningLock(g_runningMutex);
    if (g_running == nullptr)
        return true;
    std::lock_guard<std::mutex> lock(g_running->m_mutex);
    return g_running->hasRoom();
}

void CommandThread::run()
{
    logInfo("CommandThread", "Run");
    std::lock_guard<std::mutex> lock(m_mutex);
    // A request may have woken the tick already; arming again could run two ticks at once.
    if (!m_armed)
        arm(kTick);
}

void CommandThread::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
}

void CommandThread::wake()
{
    // A tick that is armed keeps its pace; only a resting one runs at once, since nothing
    // queued is waiting behind what just came.
    if (m_armed || !m_running)
        return;
    arm(std::chrono::milliseconds(0));
}

void CommandThread::arm(std::chrono::milliseconds delay)
{
    m_armed = true;
    m_timer.expires_after(delay);
    m_timer.async_wait([this](const boost::system::error_code& error) {
        if (!error)
            tick();
    });
}

void CommandThread::tick()
{
    ChildProcess::instance().reap(false);

    std::shared_ptr<Command> command;
    bool repliedTo = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_requests.empty()) {
            Request request = std::move(m_requests.front());
            m_requests.pop_front();
            if (const auto refused = m_refusals.takeSummary(m_requests.empty()))
                logInfo("CommandThread", "Request queue refused " + std::to_string(refused) + " more requests");
            logInfo("CommandThread", "New command: '" + shortForLog(request.line) + "'");
            // A new client numbers from 1 again: a GUI restarted after sending only "1,setup init"
            // must not have its next "1,setup init" refused as a repeat.
            if (request.peer.connection != m_lastConnection) {
                m_lastConnection = request.peer.connection;
                Command::lastMessageId = 0;
            }
            // A single request can never end the server: whatever it holds stays within it.
            try {
                command = createCommand(request.line, request.peer);
            } catch (const std::exception& error) {
                logError("CommandThread", "Request failed: " + escapeForLog(error.what()));
            }
            if (!command)
                logInfo("CommandThread", "Wrong command, skipping");
        }
        if (!m_replies.empty()) {
            repliedTo = true;
            const std::string reply = std::move(m_replies.front());
            m_replies.pop_front();
            logInfo("CommandThread", "New reply: '" + escapeForLog(reply) + "'");
            m_sessions.reply(reply);
        }
    }

    if (command) {
        logInfo("CommandThread", "Execute command: '" + command->keyword() + "'");
        try {
            runCommand(command);
        } catch (const std::exception& error) {
            logError("CommandThread", "Command failed: " + escapeForLog(error.what()));
        }
        // A command whose program runs is kept by the child-process list; otherwise it ends here.
    }
    // After the command's program has started, never before it: the program run by the user,
    // which may not read the packet filter, learns who filters from these facts; they are read
    // when a tunnel has started, whose STARTED reply leaves in a later tick. The GUI's first
    // request lists them afresh in any case.
    if (command || repliedTo) {
        if (command && command->keyword() == "setup" && command->tokenCount() > 1 && command->token(1) == "init")
            m_facts.publish();
        else
            m_facts.publishIfChanged();
    }

    // Listed children are only added by a tick, so this cannot miss one. A child the scans
    // have seen, and whose end is watched, needs no tick: its end queues its replies, which
    // wakes the tick.
    const bool childrenNeedScan = ChildProcess::instance().needsScan();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (childrenNeedScan || !m_requests.empty() || !m_replies.empty())
        arm(kTick);
    else
        m_armed = false;
}

} // namespace Vaxon::Daemon
