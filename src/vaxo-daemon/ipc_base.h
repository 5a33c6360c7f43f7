#pragma once

#include "platform/local_pipe.h"

#include <string>

namespace Vaxon::Daemon {

// The service's end of the service pipe.
class IPCBase {
public:
    // Called on the pipe thread for every message, with the sender as the pipe saw it.
    using MessageCallback = bool (*)(void* userData, const std::string& text, const platform::PeerIdentity& peer);

    virtual ~IPCBase() = default;
    virtual bool start(void* userData, MessageCallback callback) = 0;
    virtual bool stop() = 0;
    virtual bool send(const std::string& text) = 0;
    // Ends the server thread quietly when its user goes away, so that no message reaches a
    // callback whose data is gone. Nothing in the service stops the pipe server on purpose:
    // this is the end of the process, not a stop, and leaves no line in the log.
    virtual void shutdown() = 0;
};

} // namespace Vaxon::Daemon
