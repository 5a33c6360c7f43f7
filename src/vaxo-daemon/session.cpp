/*
 * Carries requests from the pipe to the command thread and replies back. The pipe server calls
 * SessionIPC's static callbacks with the session pointer that init gave it; an admitted message
 * goes through onRequest into CommandThread's queue. A reply enters at SessionList::reply, which
 * picks the first ready session and sends through its transport. The list and each session's ready
 * flag have a mutex of their own, as different threads use them.
 */
#include "vaxo-daemon/session.h"

#include "vaxo-daemon/command_thread.h"
#include "vaxo-daemon/logging.h"

#include <algorithm>

namespace Vaxon::Daemon {

SessionBase::SessionBase(SessionList& owner, int id, std::string name)
    : m_owner(owner)
    , m_id(id)
    , m_name(std::move(name))
{
    logInfo(channel(), "Created");
}

SessionBase::~SessionBase() = default;

std::string SessionBase::channel() const
{
    return m_name + "[" + std::to_string(m_id) + "]";
}

bool SessionBase::onRequest(const std::string& line, const platform::PeerIdentity& peer)
{
    logInfo(channel(), "New request: '" + shortForLog(line) + "'");
    // The queue's answer goes back unchanged to the transport that delivered the line.
    return CommandThread::addRunningRequest(line, peer);
}

bool SessionBase::isReady() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_ready;
}

void SessionBase::setReady()
{
    // Readiness is only ever switched on; a session leaves service by being removed from the list.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ready = true;
}

SessionIPC::SessionIPC(SessionList& owner, int id, std::shared_ptr<IPCBase> ipc)
    : SessionBase(owner, id, "SessionIPC")
    , m_ipc(std::move(ipc))
{
    logInfo(channel(), "Created");
}

SessionIPC::~SessionIPC()
{
    // Without a successful init there is no running server to shut down.
    if (m_started)
        m_ipc->shutdown();
}

bool SessionIPC::onPipeMessage(void* session, const std::string& text, const platform::PeerIdentity& peer)
{
    // This must be the same pointer type that init passes as `this`; a void pointer made from a
    // SessionBase pointer could not be cast back this way.
    auto* self = static_cast<SessionIPC*>(session);
    if (self == nullptr || text.empty())
        return false;
    // A full queue refuses the message before anything of it is logged: a flood would
    // otherwise fill the log as fast as it fills the queue.
    if (!CommandThread::admitRunningRequest())
        return false;
    logInfo(self->channel(), "Process message: '" + shortForLog(text) + "'");
    return self->onRequest(text, peer);
}

void SessionIPC::onPipeConnection(void*, const platform::PeerIdentity* client)
{
    // Client changes concern the command thread alone, so the session pointer is not needed.
    CommandThread::runningClientChanged(client);
}

void SessionIPC::init()
{
    m_started = m_ipc->start(this, &SessionIPC::onPipeMessage, &SessionIPC::onPipeConnection);
    if (!m_started) {
        logError(channel(), "Cannot initialize IPC");
        m_owner.remove(this);
    }
    setReady();
}

SendResult SessionIPC::reply(const std::string& line, const platform::PeerIdentity& recipient)
{
    logInfo(channel(), "Reply '" + escapeForLog(line) + "' done");
    return m_ipc->send(line, recipient);
}

void SessionList::add(std::shared_ptr<SessionBase> session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.push_back(std::move(session));
}

void SessionList::remove(const SessionBase* session)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Entries are matched by address; a session that is not in the list changes nothing.
    m_sessions.erase(std::remove_if(m_sessions.begin(), m_sessions.end(),
                                    [session](const auto& entry) { return entry.get() == session; }),
                     m_sessions.end());
    if (m_sessions.empty())
        logInfo("SessionList", "No active sessions");
}

SendResult SessionList::reply(const std::string& line, const platform::PeerIdentity& recipient)
{
    // The shared pointer keeps the session alive once the lock is released, even if another thread
    // removes it meanwhile. The send then runs outside the lock, so a slow client does not hold up
    // add, remove or other replies.
    std::shared_ptr<SessionBase> target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_sessions.empty()) {
            logError("SessionList", "No active sessions, skipping");
            return SendResult::Failed;
        }
        for (const auto& session : m_sessions) {
            if (session->isReady()) {
                target = session;
                break;
            }
        }
        if (!target) {
            logError("SessionList", "Can't get current session, skipping");
            return SendResult::Failed;
        }
        // Only a note in the log: the reply still goes to the target found above. The numbers are
        // positions in the list, not session ids, so three sessions give "0,1,2".
        if (m_sessions.size() > 1) {
            std::string indices;
            for (std::size_t i = 0; i < m_sessions.size(); ++i)
                indices += (i ? "," : "") + std::to_string(i);
            logInfo("SessionList", "Too many sessions: " + indices);
        }
    }
    return target->reply(line, recipient);
}

} // namespace Vaxon::Daemon
