#pragma once

#include "vaxo-daemon/ipc_base.h"
#include "vaxo-daemon/log_throttle.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Vaxon::Daemon {

// Serves the service pipe on a thread of its own: one client at a time, each checked before
// anything is read; messages go to the callback, replies leave through send() from any thread.
class IPCWin : public IPCBase {
public:
    IPCWin();
    ~IPCWin() override;

    bool start(void* userData, MessageCallback callback, ConnectionCallback connection = nullptr) override;
    bool stop() override;
    SendResult send(const std::string& text, const platform::PeerIdentity& recipient) override;
    void shutdown() override;

    // Where clients connect.
    static std::string pipeName();

private:
    void serve();
    void readLoop(const platform::PeerIdentity& peer);
    bool isClientAllowed(const platform::PeerIdentity& peer) const;
    void reject(const std::optional<platform::PeerIdentity>& peer);
    // Writes the count of rejected clients not named yet, when one is due.
    void reportRejections(bool burstOver);
    void pause(int ms);

    std::thread m_thread;
    std::atomic<bool> m_stopping { false };
    platform::Interrupter m_interrupter;

    void* m_userData = nullptr;
    MessageCallback m_callback = nullptr;
    ConnectionCallback m_connectionCallback = nullptr;
    std::vector<std::uint8_t> m_readBuffer;
    std::uint64_t m_connections = 0;
    LogThrottle m_rejections;

    // Guards the connection against being closed or replaced while a reply is sent, and the
    // readiness for sending.
    std::mutex m_connectionMutex;
    platform::PipeConnection m_connection;
    platform::PeerIdentity m_client; // of m_connection
    bool m_ready = false;
};

} // namespace Vaxon::Daemon
