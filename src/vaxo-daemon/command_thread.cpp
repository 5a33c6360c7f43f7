#include "vaxo-daemon/command_thread.h"

#include "vaxo-daemon/child_process.h"
#include "vaxo-daemon/command.h"
#include "vaxo-daemon/logging.h"
#include "vaxo-daemon/session.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace Vaxon::Daemon {

namespace {

constexpr std::chrono::milliseconds kTick(10);
// While the queue is full, a refused request looks for gone clients' requests to drop at most
// this often: a flood would otherwise read the process table for every message it sends.
constexpr std::chrono::seconds kFullCheckInterval(1);

// The same process, also when its start time is unknown: what is dropped for a gone client.
bool samePeer(const platform::PeerIdentity& a, const platform::PeerIdentity& b)
{
    return a.pid == b.pid && a.startTime == b.startTime;
}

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
    // A client that has gone must not keep the others out with what it left.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastFullCheck >= kFullCheckInterval) {
        m_lastFullCheck = now;
        dropGoneClients();
        if (m_requests.size() < kMaxQueuedRequests)
            return true;
    }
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

void CommandThread::addReply(std::string line, platform::PeerIdentity owner)
{
    std::lock_guard<std::mutex> runningLock(g_runningMutex);
    if (g_running == nullptr)
        return;
    CommandThread& self = *g_running;
    std::lock_guard<std::mutex> lock(self.m_mutex);
    self.m_replies.push_back({ std::move(line), std::move(owner) });
    if (self.m_replies.size() > kMaxWaitingReplies) {
        const auto oldest = std::find_if(self.m_replies.begin(), self.m_replies.end(),
                                         [&self](const Reply& reply) { return !self.isClient(reply.owner); });
        if (oldest != self.m_replies.end()) {
            self.m_replies.erase(oldest);
            if (self.m_overflows.admit())
                logError("CommandThread", "More than " + std::to_string(kMaxWaitingReplies)
                                              + " replies wait for clients that are not connected, dropping the oldest");
        }
    }
    self.wake();
}

void CommandThread::clientChanged(const platform::PeerIdentity* client)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_client = client ? std::optional<platform::PeerIdentity>(*client) : std::nullopt;
    // Until another client comes, what reached the service runs also when its sender has
    // ended since: a program that quits while the service is busy relies on its last requests
    // (they give the machine's settings back). A new client must not find the queue filled by
    // a gone one, nor wait behind it: that is dropped before its first request is read.
    if (client)
        dropGoneClients();
    wake();
}

void CommandThread::runningClientChanged(const platform::PeerIdentity* client)
{
    std::lock_guard<std::mutex> runningLock(g_runningMutex);
    if (g_running != nullptr)
        g_running->clientChanged(client);
}

bool CommandThread::isClient(const platform::PeerIdentity& peer) const
{
    return m_client && platform::isSameProcess(*m_client, peer);
}

bool CommandThread::clientReads() const
{
    return !m_client || m_client->connection != m_unreadableConnection;
}

void CommandThread::dropClient(platform::PeerIdentity gone, bool withRequests)
{
    const auto requestsBefore = m_requests.size();
    if (withRequests)
        m_requests.erase(std::remove_if(m_requests.begin(), m_requests.end(),
                                        [&gone](const Request& request) { return samePeer(request.peer, gone); }),
                         m_requests.end());
    const auto repliesBefore = m_replies.size();
    m_replies.erase(std::remove_if(m_replies.begin(), m_replies.end(),
                                   [&gone](const Reply& reply) { return samePeer(reply.owner, gone); }),
                    m_replies.end());
    const auto requests = requestsBefore - m_requests.size();
    const auto replies = repliesBefore - m_replies.size();
    if (requests + replies > 0)
        logInfo("CommandThread", "Client pid " + std::to_string(gone.pid) + " is gone: dropped "
                                     + std::to_string(requests) + " queued requests and " + std::to_string(replies)
                                     + " replies");
    if (requests > 0)
        reportRefusals();
}

void CommandThread::reportRefusals()
{
    if (const auto refused = m_refusals.takeSummary(m_requests.empty()))
        logInfo("CommandThread", "Request queue refused " + std::to_string(refused) + " more requests");
}

void CommandThread::dropGoneClients()
{
    std::vector<platform::PeerIdentity> others;
    const auto consider = [this, &others](const platform::PeerIdentity& peer) {
        if (isClient(peer))
            return;
        if (std::none_of(others.begin(), others.end(), [&peer](const auto& other) { return samePeer(other, peer); }))
            others.push_back(peer);
    };
    for (const Request& request : m_requests)
        consider(request.peer);
    for (const Reply& reply : m_replies)
        consider(reply.owner);
    for (const auto& other : others) {
        if (!platform::isRunning(other))
            dropClient(other, true);
    }
}

std::deque<CommandThread::Reply>::iterator CommandThread::nextReply()
{
    return std::find_if(m_replies.begin(), m_replies.end(), [this](const Reply& reply) {
        return isClient(reply.owner) ? clientReads() : !reply.waiting;
    });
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
        arm(std::chrono::steady_clock::now() + kTick);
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
    arm(std::chrono::steady_clock::now());
}

void CommandThread::arm(std::chrono::steady_clock::time_point at)
{
    m_armed = true;
    m_timer.expires_at(at);
    m_timer.async_wait([this](const boost::system::error_code& error) {
        if (!error)
            tick();
    });
}

void CommandThread::tick()
{
    // The pace counts from the tick's start, not its end: a command whose program is slow to
    // start must not push back the replies of the ticks after it.
    auto paced = std::chrono::steady_clock::now();
    ChildProcess::instance().reap(false);

    std::shared_ptr<Command> command;
    bool repliedTo = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_requests.empty()) {
            Request request = std::move(m_requests.front());
            m_requests.pop_front();
            reportRefusals();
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

        // A reply whose client is not connected is looked at once: it waits while that process
        // runs, and goes with the other replies of it once it has gone.
        auto next = nextReply();
        while (next != m_replies.end() && !isClient(next->owner)) {
            next->waiting = true;
            if (!platform::isRunning(next->owner))
                dropClient(next->owner, false);
            next = nextReply();
        }
        if (next != m_replies.end()) {
            repliedTo = true;
            const auto position = next - m_replies.begin();
            Reply reply = std::move(*next);
            m_replies.erase(next);
            logInfo("CommandThread", "New reply: '" + escapeForLog(reply.line) + "'");
            // The next reply leaves no sooner than 10 ms after this one.
            paced = std::chrono::steady_clock::now();
            // The client left as the reply went, or cannot read on its link: the reply stays
            // for the client's next connection, and is not tried again on this one.
            if (m_sessions.reply(reply.line, reply.owner) == SendResult::NotConnected) {
                reply.waiting = true;
                if (isClient(reply.owner))
                    m_unreadableConnection = m_client->connection;
                m_replies.insert(m_replies.begin() + position, std::move(reply));
            }
        }
        if (const auto dropped = m_overflows.takeSummary(m_replies.size() < kMaxWaitingReplies))
            logInfo("CommandThread", "Dropped " + std::to_string(dropped)
                                         + " more replies of clients that are not connected");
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
    // wakes the tick. Replies that wait for a client that is away need none either: its
    // connection wakes the tick.
    const bool childrenNeedScan = ChildProcess::instance().needsScan();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (childrenNeedScan || !m_requests.empty() || nextReply() != m_replies.end())
        arm(paced + kTick);
    else
        m_armed = false;
}

} // namespace Vaxon::Daemon
