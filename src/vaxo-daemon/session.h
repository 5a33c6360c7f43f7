#pragma once

#include "vaxo-daemon/ipc_base.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Vaxon::Daemon {

class SessionList;

// Stands between one transport and the command thread: passes requests in, replies out.
class SessionBase {
public:
    SessionBase(SessionList& owner, int id, std::string name);
    virtual ~SessionBase();

    virtual void init() = 0;
    // Sends a reply to `recipient`, the client process that it belongs to.
    virtual SendResult reply(const std::string& line, const platform::PeerIdentity& recipient) = 0;

    bool onRequest(const std::string& line, const platform::PeerIdentity& peer);
    bool isReady() const;
    // "<name>[<id>]", the channel of the session's log lines.
    std::string channel() const;

protected:
    void setReady();

    SessionList& m_owner;

private:
    mutable std::mutex m_mutex;
    bool m_ready = false;
    int m_id;
    std::string m_name;
};

// The session over the service pipe.
class SessionIPC : public SessionBase {
public:
    SessionIPC(SessionList& owner, int id, std::shared_ptr<IPCBase> ipc);
    // Stops the pipe server, so no message is ever handed to a session that is gone.
    ~SessionIPC() override;

    static bool onPipeMessage(void* session, const std::string& text, const platform::PeerIdentity& peer);
    static void onPipeConnection(void* session, const platform::PeerIdentity* client);

    void init() override;
    SendResult reply(const std::string& line, const platform::PeerIdentity& recipient) override;

private:
    std::shared_ptr<IPCBase> m_ipc;
    bool m_started = false;
};

// The server's sessions; replies go to the first one that is ready.
class SessionList {
public:
    void add(std::shared_ptr<SessionBase> session);
    void remove(const SessionBase* session);
    SendResult reply(const std::string& line, const platform::PeerIdentity& recipient);

private:
    std::mutex m_mutex;
    std::vector<std::shared_ptr<SessionBase>> m_sessions;
};

} // namespace Vaxon::Daemon
