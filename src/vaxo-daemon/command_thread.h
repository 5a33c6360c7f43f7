#pragma once

#include "vaxo-daemon/firewall_facts_publisher.h"
#include "vaxo-daemon/log_throttle.h"

#include "platform/local_pipe.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace Vaxon::Daemon {

class SessionList;

// Turns requests into commands and replies into pipe messages on one 10 ms tick of the I/O
// loop: each tick builds at most one command and sends at most one reply, in arrival order.
// While there is nothing to do (no request, no reply, no listed child that only a scan would
// see end) the tick rests, and the next request or reply wakes it at once: an idle service, or
// one whose tunnel program runs, costs nothing, and a request that finds nothing ahead of it
// does not wait. While work is queued the ticks keep 10 ms apart.
class CommandThread {
public:
    CommandThread(boost::asio::io_context& io, SessionList& sessions);
    ~CommandThread();

    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;

    // Requests beyond this many waiting are refused: the tick takes one request per 10 ms, so
    // a client that sends faster would otherwise make every later request, of any client, wait
    // behind all of its own.
    static constexpr std::size_t kMaxQueuedRequests = 256;

    // False when the request was refused because the queue is full.
    bool addRequest(std::string line, platform::PeerIdentity peer);
    // Queue on the running instance; dropped when no command thread runs.
    static void addReply(std::string line);
    static bool addRunningRequest(std::string line, platform::PeerIdentity peer);
    // Whether the running instance would queue a request now. A refusal is counted here: the
    // first of a burst is logged at once, the rest as one count per interval and when the
    // queue has emptied.
    static bool admitRunningRequest();

    // Body of the start-up thread: arms the first tick.
    void run();
    void stop();

private:
    struct Request {
        std::string line;
        platform::PeerIdentity peer;
    };

    void tick();
    void arm(std::chrono::milliseconds delay);
    void wake();
    bool hasRoom(); // under m_mutex; counts a refusal when there is none

    boost::asio::io_context& m_io;
    SessionList& m_sessions;
    boost::asio::steady_timer m_timer;

    std::mutex m_mutex; // guards the queues, m_running and the timer
    bool m_running = true;
    bool m_armed = false;
    std::uint64_t m_lastConnection = 0;
    LogThrottle m_refusals; // of requests that found the queue full
    std::deque<Request> m_requests;
    std::deque<std::string> m_replies;
    FirewallFactsPublisher m_facts; // used by the tick only
};

} // namespace Vaxon::Daemon
