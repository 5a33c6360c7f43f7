#pragma once

#include "platform/local_pipe.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <deque>
#include <mutex>
#include <string>

namespace Vaxon::Daemon {

class SessionList;

// Turns requests into commands and replies into pipe messages on one 10 ms tick of the I/O
// loop: each tick builds at most one command and sends at most one reply, in arrival order.
// While there is nothing to do (no request, no reply, no listed child) the tick rests, and the
// next request or reply wakes it on the same 10 ms grid, so an idle service costs nothing.
class CommandThread {
public:
    CommandThread(boost::asio::io_context& io, SessionList& sessions);
    ~CommandThread();

    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;

    void addRequest(std::string line, platform::PeerIdentity peer);
    // Queue on the running instance; dropped when no command thread runs.
    static void addReply(std::string line);
    static void addRunningRequest(std::string line, platform::PeerIdentity peer);

    // Body of the start-up thread: arms the first tick.
    void run();
    void stop();

private:
    struct Request {
        std::string line;
        platform::PeerIdentity peer;
    };

    void tick();
    void arm();
    void wake();

    boost::asio::io_context& m_io;
    SessionList& m_sessions;
    boost::asio::steady_timer m_timer;

    std::mutex m_mutex; // guards the queues, m_running and the timer
    bool m_running = true;
    bool m_armed = false;
    std::uint64_t m_lastConnection = 0;
    std::deque<Request> m_requests;
    std::deque<std::string> m_replies;
};

} // namespace Vaxon::Daemon
