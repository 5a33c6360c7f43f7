#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace Vaxon::WgPilot {

// A channel that carries one message without content from one thread to another. The receiver
// also learns when the sending end is gone.
class StopChannel {
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool sent = false;
        bool senderGone = false;
        bool receiverGone = false;
    };

public:
    class Sender {
    public:
        explicit Sender(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
        Sender(Sender&&) = default;
        Sender& operator=(Sender&&) = default;
        ~Sender();
        // False when the receiving end is already gone.
        bool send();

    private:
        std::shared_ptr<Shared> m_shared;
    };

    class Receiver {
    public:
        explicit Receiver(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}
        Receiver(Receiver&&) = default;
        Receiver& operator=(Receiver&&) = default;
        ~Receiver();
        // True when the message is there or the sender is gone; never blocks.
        bool stopRequested() const;
        // Waits up to `timeout` for the message (or the sender's end); true when it came.
        bool waitFor(std::chrono::milliseconds timeout) const;

    private:
        std::shared_ptr<Shared> m_shared;
    };

    static std::pair<Sender, Receiver> create();
};

} // namespace Vaxon::WgPilot
