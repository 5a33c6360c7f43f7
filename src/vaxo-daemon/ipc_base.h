#pragma once

#include "platform/local_pipe.h"

#include <string>

namespace Vaxon::Daemon {

// How a reply fared: sent; not sent because its client is not the one connected now (it may
// connect again: the reply waits for it); or failed for good (logged).
enum class SendResult { Sent, NotConnected, Failed };

// The service's end of the service pipe.
class IPCBase {
public:
    // Called on the pipe thread for every message, with the sender as the pipe saw it.
    using MessageCallback = bool (*)(void* userData, const std::string& text, const platform::PeerIdentity& peer);
    // Called on the pipe thread when a checked client is served (`client` names it) and when it
    // has left (`client` is null).
    using ConnectionCallback = void (*)(void* userData, const platform::PeerIdentity* client);

    virtual ~IPCBase() = default;
    virtual bool start(void* userData, MessageCallback callback, ConnectionCallback connection = nullptr) = 0;
    virtual bool stop() = 0;
    // Sends the text to `recipient`, the client process that the reply belongs to, and to no
    // other client.
    virtual SendResult send(const std::string& text, const platform::PeerIdentity& recipient) = 0;
    // Ends the server thread quietly when its user goes away, so that no message reaches a
    // callback whose data is gone. Nothing in the service stops the pipe server on purpose:
    // this is the end of the process, not a stop, and leaves no line in the log.
    virtual void shutdown() = 0;
};

} // namespace Vaxon::Daemon
