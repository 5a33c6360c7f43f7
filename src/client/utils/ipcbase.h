#pragma once

#include <QString>

#include <cstdint>

namespace Vaxon {
namespace Utils {

// The GUI's client end of the service pipe.
class IPCBase {
public:
    // Called on the reader's thread with each received message; the result is ignored.
    using MessageCallback = bool (*)(void* user, const char* message);
    // Called on the owner's thread when the reader has ended; the result is ignored.
    using DisconnectCallback = bool (*)(void* user);

    virtual ~IPCBase() = default;
    // Opens the pipe and starts reading; true when the pipe is open.
    virtual bool start(void* user, MessageCallback onMessage, DisconnectCallback onDisconnect) = 0;
    // Ends the reader and releases the pipe; the callbacks are not called afterwards.
    virtual bool stop() = 0;
    virtual bool isConnected() = 0;
    // The process-wide count of messages handed to the pipe, or 0 when nothing was written.
    virtual std::uint64_t send(const QString& message) = 0;
};

} // namespace Utils
} // namespace Vaxon
