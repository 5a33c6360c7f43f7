/*
 * Passes a single stop message between two threads through shared flags guarded by one mutex. The
 * receiver treats a destroyed sender like a sent message, so it cannot be left waiting for one.
 */
#include "main/stop_channel.h"

namespace Vaxon::WgPilot {

StopChannel::Sender::~Sender()
{
    if (!m_shared)
        return;
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->senderGone = true;
    m_shared->changed.notify_all();
}

bool StopChannel::Sender::send()
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    // False tells the caller that nobody is left to see the message; true means it was recorded,
    // not yet acted on.
    if (m_shared->receiverGone)
        return false;
    m_shared->sent = true;
    m_shared->changed.notify_all();
    return true;
}

StopChannel::Receiver::~Receiver()
{
    if (!m_shared)
        return;
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->receiverGone = true;
}

bool StopChannel::Receiver::stopRequested() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->sent || m_shared->senderGone;
}

bool StopChannel::Receiver::waitFor(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    // The predicate also catches a stop set before the wait began; false means the timeout passed
    // without one.
    return m_shared->changed.wait_for(lock, timeout, [this] { return m_shared->sent || m_shared->senderGone; });
}

std::pair<StopChannel::Sender, StopChannel::Receiver> StopChannel::create()
{
    auto shared = std::make_shared<Shared>();
    return {Sender(shared), Receiver(shared)};
}

} // namespace Vaxon::WgPilot
