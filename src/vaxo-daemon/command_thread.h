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

    boost::asio::io_context& m_io;
    SessionList& m_sessions;
    boost::asio::steady_timer m_timer;

    std::mutex m_mutex; // guards the queues, m_running and the timer
    bool m_running = true;
    std::deque<Request> m_requests;
    std::deque<std::string> m_replies;
};

} // namespace Vaxon::Daemon
