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
#include <optional>
#include <string>

namespace Vaxon::Daemon {

class SessionList;

// Turns requests into commands and replies into pipe messages on one 10 ms tick of the I/O
// loop: each tick builds at most one command and sends at most one reply, in arrival order.
// While there is nothing to do (no request, no reply, no listed child that only a scan would
// see end) the tick rests, and the next request or reply wakes it at once: an idle service, or
// one whose tunnel program runs, costs nothing, and a request that finds nothing ahead of it
// does not wait. While work is queued the ticks begin 10 ms apart, however long one of them
// takes, and their replies leave 10 ms apart.
//
// A reply belongs to the client process whose request started it (pid and start time, as the
// pipe saw the sender): it leaves only while that process is the client connected, so the same
// program connecting again after a lost link gets what it started, and no other process ever
// does. The replies of a client that has gone (its process ended) are dropped with one counted
// line, and so are its queued requests once another client comes or the queue is full.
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

    // Replies kept for clients that are not connected, beyond which the oldest are dropped: a
    // client that leaves and stays away must not make the service keep its replies for ever.
    static constexpr std::size_t kMaxWaitingReplies = 1024;

    // False when the request was refused because the queue is full.
    bool addRequest(std::string line, platform::PeerIdentity peer);
    // Queue on the running instance for the client process `owner`; dropped when no command
    // thread runs.
    static void addReply(std::string line, platform::PeerIdentity owner);
    // The client now served, or none (null); from the pipe thread. A new client has what clients
    // that have gone left dropped at once.
    void clientChanged(const platform::PeerIdentity* client);
    static void runningClientChanged(const platform::PeerIdentity* client);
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
    struct Reply {
        std::string line;
        platform::PeerIdentity owner;
        bool waiting = false; // its owner was not connected, but ran: it waits for it
    };

    void tick();
    void arm(std::chrono::steady_clock::time_point at);
    void wake();
    bool hasRoom(); // under m_mutex; counts a refusal when there is none
    // The rest, under m_mutex.
    bool isClient(const platform::PeerIdentity& peer) const;
    // Whether the client connected now can take replies over its connection.
    bool clientReads() const;
    // A reply that may leave now, or that must first be checked; end() when none.
    std::deque<Reply>::iterator nextReply();
    // Drops what the clients that have gone left; only clients other than the connected one
    // are looked at.
    void dropGoneClients();
    // Drops the replies of that process and, `withRequests`, its queued requests, with one line.
    void dropClient(platform::PeerIdentity gone, bool withRequests);
    // Writes the count of refused requests not named yet, when one is due.
    void reportRefusals();

    boost::asio::io_context& m_io;
    SessionList& m_sessions;
    boost::asio::steady_timer m_timer;

    std::mutex m_mutex; // guards the queues, m_running and the timer
    bool m_running = true;
    bool m_armed = false;
    std::uint64_t m_lastConnection = 0;
    // The connection whose client cannot read: it shut its receiving side and kept the link. Its
    // replies are not tried again on it (each try would fail, and log so, every tick); they wait
    // for that client's next connection, or go with it once it has gone.
    std::uint64_t m_unreadableConnection = 0;
    LogThrottle m_refusals; // of requests that found the queue full
    LogThrottle m_overflows; // of replies dropped beyond kMaxWaitingReplies
    std::chrono::steady_clock::time_point m_lastFullCheck; // of a full queue for gone clients
    std::optional<platform::PeerIdentity> m_client; // served now
    std::deque<Request> m_requests;
    std::deque<Reply> m_replies;
    FirewallFactsPublisher m_facts; // used by the tick only
};

} // namespace Vaxon::Daemon
