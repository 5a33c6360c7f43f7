#include "vaxo-daemon/ipc_win.h"

#include "vaxo-daemon/logging.h"
#include "vaxo-daemon/paths.h"

#include "platform/system_paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <utility>

namespace Vaxon::Daemon {

namespace {

// Read waits are sliced so a long-idle client keeps exactly one read pending and a stop is
// noticed; a failing create or connect wait is retried after this pause, never in a busy loop.
constexpr int kSliceMs = 1000;
// A rejected connection is closed only after this hold: whoever connects again and again only
// to be turned away waits that long for each end. The server goes on taking clients meanwhile,
// so a client that passes the check is never kept waiting by them.
constexpr auto kRejectionHold = std::chrono::milliseconds(100);
// At most this many are held; beyond, the oldest is closed at once.
constexpr std::size_t kMaxHeld = 16;

// The rejected connections whose hold has not ended yet.
class HeldConnections {
public:
    using Clock = std::chrono::steady_clock;

    void hold(platform::PipeConnection connection, Clock::time_point now)
    {
        if (m_held.size() >= kMaxHeld)
            m_held.pop_front();
        m_held.emplace_back(now + kRejectionHold, std::move(connection));
    }

    // Closes those whose hold has ended; returns how long to wait for the next end, at most
    // `limitMs`.
    int release(Clock::time_point now, int limitMs)
    {
        while (!m_held.empty() && m_held.front().first <= now)
            m_held.pop_front();
        if (m_held.empty())
            return limitMs;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_held.front().first - now).count() + 1;
        return static_cast<int>(std::min<long long>(left, limitMs));
    }

    void releaseAll() { m_held.clear(); }

private:
    std::deque<std::pair<Clock::time_point, platform::PipeConnection>> m_held;
};

} // namespace

IPCWin::IPCWin() = default;

IPCWin::~IPCWin()
{
    shutdown();
}

std::string IPCWin::pipeName()
{
    return platform::pipeSocketPath("vaxo");
}

bool IPCWin::start(void* userData, MessageCallback callback, ConnectionCallback connection)
{
    logInfo("Windows IPC Start");
    m_userData = userData;
    m_callback = callback;
    m_connectionCallback = connection;
    if (m_thread.joinable())
        return false;

    m_readBuffer.assign(platform::pipe_codec::kReadBufferBytes, 0);
    {
        std::lock_guard<std::mutex> lock(m_connectionMutex);
        m_ready = true;
    }
    m_stopping = false;
    m_interrupter.clear();
    m_thread = std::thread(&IPCWin::serve, this);
    return true;
}

bool IPCWin::stop()
{
    logInfo("Windows IPC Stop");
    shutdown();
    return true;
}

void IPCWin::shutdown()
{
    m_stopping = true;
    m_interrupter.trigger();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    m_connection.close();
    m_ready = false;
    m_readBuffer.clear();
    m_readBuffer.shrink_to_fit();
}

SendResult IPCWin::send(const std::string& text, const platform::PeerIdentity& recipient)
{
    if (text.empty()) {
        logError("Windows IPC Empty reply !");
        return SendResult::Failed;
    }
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    if (!m_ready) {
        logError("Windows IPC is not ready !");
        return SendResult::Failed;
    }
    const auto message = platform::pipe_codec::encode(text);
    if (!message) {
        logError("Windows IPC: cannot send, because message is longer than '"
                 + std::to_string(platform::pipe_codec::kMaxUnits) + "'");
        return SendResult::Failed;
    }
    // Checked under the lock that guards the connection: it cannot change to another client
    // between the check and the send.
    if (!m_connection.isOpen() || !platform::isSameProcess(m_client, recipient))
        return SendResult::NotConnected;
    // Never blocks: a client that does not read loses the reply; one whose link has just broken
    // may connect again and get it then.
    int error = 0;
    if (!m_connection.send(*message, error)) {
        logError("Pipe WriteFile failed, GLE = " + std::to_string(error));
        return error == EPIPE || error == ECONNRESET || error == ENOTCONN ? SendResult::NotConnected
                                                                           : SendResult::Failed;
    }
    return SendResult::Sent;
}

void IPCWin::pause(int ms)
{
    m_interrupter.wait(ms);
}

void IPCWin::serve()
{
    const std::string name = pipeName();
    platform::PipeListener listener(name);
    HeldConnections held;
    auto lastRejection = HeldConnections::Clock::time_point();
    while (!m_stopping) {
        int error = 0;
        // After a rejected client the listener is still open, with whoever is queued behind it.
        if (!listener.isOpen()) {
            logInfo("Waiting for client connection on '" + escapeForLog(name) + "'");
            if (!listener.create(error)) {
                logInfo("CreateNamedPipe failed, GLE = '" + std::to_string(error) + "'");
                pause(kSliceMs);
                continue;
            }
        }

        platform::PipeConnection connection;
        platform::PipeWait waited = platform::PipeWait::Timeout;
        while (!m_stopping && waited == platform::PipeWait::Timeout) {
            const auto now = HeldConnections::Clock::now();
            // A quiet second ends a burst of rejected clients.
            if (now - lastRejection >= std::chrono::milliseconds(kSliceMs))
                reportRejections(true);
            waited = listener.waitForClient(held.release(now, kSliceMs), connection, error, &m_interrupter);
        }
        if (m_stopping)
            break;
        if (waited == platform::PipeWait::Failed) {
            logError("The client could not connect, so close the pipe.");
            listener.close();
            pause(kSliceMs);
            continue;
        }

        auto peer = connection.peer();
        if (peer)
            peer->connection = ++m_connections;
        // Replies may leave at any moment, so only a checked client becomes the connection
        // they are sent to: a rejected one gets nothing.
        if (!peer || !isClientAllowed(*peer)) {
            reject(peer);
            lastRejection = HeldConnections::Clock::now();
            held.hold(std::move(connection), lastRejection);
            continue;
        }
        // One client at a time: with the listener gone, further clients are refused (the pipe
        // is busy) until this one leaves; the turned-away need not wait for that.
        listener.close();
        held.releaseAll();
        logInfo("Client connected, starting processing.");
        {
            std::lock_guard<std::mutex> lock(m_connectionMutex);
            m_connection = std::move(connection);
            m_client = *peer;
        }
        if (m_connectionCallback)
            m_connectionCallback(m_userData, &*peer);
        readLoop(*peer);
        {
            std::lock_guard<std::mutex> lock(m_connectionMutex);
            m_connection.close();
            m_client = {};
        }
        if (m_connectionCallback)
            m_connectionCallback(m_userData, nullptr);
        // A connection cut by the end of the process is no end of a client's session: the
        // log's last word stays the server's own.
        if (!m_stopping)
            logInfo("Pipe processing exiting.");
    }
}

void IPCWin::reject(const std::optional<platform::PeerIdentity>& peer)
{
    reportRejections(false);
    if (m_rejections.admit())
        logInfo("Client rejected: '" + escapeForLog(peer ? peer->image : std::string()) + "' pid "
                + std::to_string(peer ? peer->pid : -1) + " is not a program of this installation");
}

void IPCWin::reportRejections(bool burstOver)
{
    if (const auto rejected = m_rejections.takeSummary(burstOver))
        logInfo("Rejected " + std::to_string(rejected) + " more clients that are not programs of this installation");
}

bool IPCWin::isClientAllowed(const platform::PeerIdentity& peer) const
{
    // The service runs programs with its own rights on a client's word, so only the programs of
    // this installation may talk to it.
    return platform::runsProgramIn(peer, programDirectory());
}

void IPCWin::readLoop(const platform::PeerIdentity& peer)
{
    while (!m_stopping) {
        std::size_t size = 0;
        int error = 0;
        const auto result = m_connection.read(m_readBuffer, size, kSliceMs, error, &m_interrupter);
        if (result == platform::PipeRead::Timeout)
            continue;
        if (result == platform::PipeRead::Failed) {
            logError("ReadFile failed, GLE = " + std::to_string(error));
            return;
        }
        if (result == platform::PipeRead::Closed) {
            logError("ReadFile failed. Cannot get result of Async read.");
            return;
        }
        const std::string text = platform::pipe_codec::decode(m_readBuffer.data(), size);
        if (m_callback)
            m_callback(m_userData, text, peer);
    }
}

} // namespace Vaxon::Daemon
