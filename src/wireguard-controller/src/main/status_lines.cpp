/*
 * Turns periodic interface statistics into status lines, which are written to standard output and
 * sent as UDP datagrams. NetifStatusTracker holds the state and decides which lines a reading
 * calls for, but does no output itself. The thread body feeds it readings, prints and sends what
 * it returns, then checks the stop channel. NetifStatisticsThread runs that body and carries an
 * exception from it over to whoever calls join().
 */
#include "main/status_lines.h"

#include "main/fatal_error.h"
#include "platform/thread_name.h"
#include "platform/udp_link.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <iostream>
#include <system_error>

namespace Vaxon::WgPilot {

namespace {

namespace asio = boost::asio;
using asio::ip::udp;

udp::endpoint statusDestination()
{
    return udp::endpoint(asio::ip::make_address_v4(kStatusHost), kStatusPort);
}

// A UDP socket on any local address. Datagrams go out with unconnected sendto, so a missing
// listener (ICMP port unreachable) never turns into an error.
// The port is a privileged one where it can be had: the GUI believes only lines that root sent,
// and a line sent from a socket that is closed right after cannot be traced to its owner any
// more, but only a privileged program can have sent it from such a port. Without one (not run
// as root, or no privileged port free) an ephemeral port still carries the lines.
class StatusSocket {
public:
    StatusSocket() : m_socket(m_context)
    {
        boost::system::error_code error;
        m_socket.open(udp::v4(), error);
        // A nonzero result means no privileged port was bound, and the socket then takes a port
        // chosen by the system. After a failed open neither bind is tried, and `error` still holds
        // the cause.
        if (!error && platform::bindPrivilegedPort(m_socket.native_handle()) != 0)
            m_socket.bind(udp::endpoint(asio::ip::address_v4::any(), 0), error);
        if (error)
            throw FatalError("Cannot bind socket", std::error_code(error.value(), std::generic_category()));
    }

    void send(const std::string& payload)
    {
        boost::system::error_code error;
        m_socket.send_to(asio::buffer(payload), statusDestination(), 0, error);
        if (error)
            throw FatalError("", std::error_code(error.value(), std::generic_category()));
    }

private:
    asio::io_context m_context;
    udp::socket m_socket;
};

std::string withoutControlCharacters(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test below; as
        // unsigned they pass, so UTF-8 text survives.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f)
            out += c;
    }
    return out;
}

} // namespace

std::string push_reply_line(const WireguardState& state)
{
    std::string dns;
    for (std::size_t i = 0; i < state.dns.size(); ++i) {
        if (i > 0)
            dns += ",";
        dns += "dhcp-option DNS " + withoutControlCharacters(state.dns[i]);
    }
    const std::string ipv6 = withoutControlCharacters(state.ipv6);
    const std::string ipv4 = withoutControlCharacters(state.ipv4);
    return ">LOG:1,,PUSH: Received control message: 'PUSH_REPLY," + dns + ",ifconfig-ipv6 " + ipv6 + " " + ipv6
        + ",ifconfig " + ipv4 + " " + ipv4;
}

void check_push_reply_line(const WireguardState& state)
{
    const std::size_t size = push_reply_line(state).size();
    if (size > kMaxStatusLineSize)
        throw FatalError("the push reply of the WireGuard configuration (" + std::to_string(state.dns.size())
                         + " DNS servers) is " + std::to_string(size) + " bytes long; a status line carries at most "
                         + std::to_string(kMaxStatusLineSize));
}

std::string byte_count_line(std::uint64_t received, std::uint64_t sent)
{
    return ">BYTECOUNT:" + std::to_string(received) + "," + std::to_string(sent) + "\n";
}

void send_status_line(std::string line)
{
    // Opened before printing, so a line is not logged when no socket can be bound. The line feed
    // below is for the log only; the datagram carries the line as given.
    StatusSocket socket;
    std::cout << line + "\n";
    socket.send(line);
}

void build_push_reply_line(const WireguardState& state)
{
    send_status_line(push_reply_line(state));
}

NetifStatusTracker::NetifStatusTracker(WireguardState state, std::chrono::milliseconds handshakeLimit)
    : m_state(std::move(state))
    , m_handshakeLimit(handshakeLimit)
{
}

void NetifStatusTracker::watchHandshake(const NetifStatistics& reading, Clock::time_point now,
                                        const HandshakeQuery& handshakeMade, Lines& lines)
{
    // Does nothing once the question is settled, before any traffic has gone out, or when no query
    // was supplied.
    if (!m_awaitingHandshake || reading.sent == 0 || !handshakeMade)
        return;
    const std::optional<bool> made = handshakeMade();
    // An unknown answer neither starts nor resets the clock, so a later pass simply asks again.
    if (!made)
        return;
    if (*made) {
        m_awaitingHandshake = false;
        return;
    }
    // Time runs from the first pass that saw sent bytes and no handshake. With a limit of 90 s and
    // that pass at second 10, the error comes on the first such pass at second 100 or later.
    if (!m_firstSent)
        m_firstSent = now;
    if (now - *m_firstSent < m_handshakeLimit)
        return;
    // Reported once, the way a tunnel that failed is: the tunnel is not one any more.
    m_awaitingHandshake = false;
    lines.log.push_back(
        "No handshake with the server within "
        + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(m_handshakeLimit).count())
        + " s of the tunnel's first traffic: the server does not take this tunnel's key");
    lines.fresh.push_back(">ERROR:");
}

NetifStatusTracker::Lines NetifStatusTracker::onReading(const std::optional<NetifStatistics>& reading,
                                                        Clock::time_point now, const HandshakeQuery& handshakeMade)
{
    Lines lines;
    if (!reading) {
        // Before the first good read the adapter is still coming up: nothing to report.
        if (m_connected) {
            // The count runs over the whole life of the tracker and a good reading does not reset
            // it. Five failed reads after connecting give three missing-interface lines, then two
            // errors.
            if (m_failures < kMissingInterfaceReports) {
                lines.fresh.push_back(">NO WG INTERFACE:");
                ++m_failures;
            } else {
                lines.fresh.push_back(">ERROR:");
            }
        }
        return lines;
    }
    if (!m_connected) {
        lines.fresh.push_back(">CONNECTED:");
        lines.fresh.push_back(">DEVNAME:" + withoutControlCharacters(m_state.netif));
        lines.fresh.push_back(push_reply_line(m_state));
    }
    // Comes after the connection lines, so a handshake error found on the first good reading still
    // follows >CONNECTED: in the output.
    watchHandshake(*reading, now, handshakeMade, lines);
    lines.byteCount = byte_count_line(reading->received, reading->sent);
    m_connected = true;
    return lines;
}

void netif_statistics_thread(std::string netif, std::string /*symmetricKey*/, WireguardState state,
                             StopChannel::Receiver stop, const StatisticsSource& source,
                             std::chrono::milliseconds period, const HandshakeSource& handshakes,
                             std::chrono::milliseconds handshakeLimit)
{
    // Kept open for the byte counts of every pass, while the other lines each get a new socket in
    // send_status_line.
    StatusSocket socket;
    NetifStatusTracker tracker(std::move(state), handshakeLimit);
    NetifStatusTracker::HandshakeQuery handshakeMade;
    // An empty source leaves the query empty too, which turns the handshake watch off. The lambda
    // refers to this function's own parameters, so it must not outlive the call.
    if (handshakes)
        handshakeMade = [&] { return handshakes(netif); };
    for (;;) {
        const NetifStatusTracker::Lines lines
            = tracker.onReading(source(netif), NetifStatusTracker::Clock::now(), handshakeMade);
        for (const std::string& line : lines.log)
            std::cout << line + "\n";
        for (const std::string& line : lines.fresh)
            send_status_line(line);
        if (lines.byteCount) {
            std::cout << *lines.byteCount + "\n";
            socket.send(*lines.byteCount);
        }
        // Checked after sending, so even a stop requested before the start lets one reading
        // through, and a stop during the wait is followed by one last pass.
        if (stop.stopRequested()) {
            std::cout << "Terminating.\n";
            return;
        }
        // Waking on the stop message instead of sleeping the full period only shortens the stop.
        stop.waitFor(period);
    }
}

NetifStatisticsThread::NetifStatisticsThread(std::string netif, std::string symmetricKey, WireguardState state,
                                             StopChannel::Receiver stop, StatisticsSource source,
                                             std::chrono::milliseconds period, HandshakeSource handshakes,
                                             std::chrono::milliseconds handshakeLimit)
{
    try {
        // The lambda captures `this` to store a failure, so the object has to stay at its address
        // while the thread runs.
        m_thread = std::thread([this, netif = std::move(netif), symmetricKey = std::move(symmetricKey),
                                state = std::move(state), stop = std::move(stop), source = std::move(source),
                                period, handshakes = std::move(handshakes), handshakeLimit]() mutable {
            platform::setCurrentThreadName("NETIF statistics thread");
            try {
                netif_statistics_thread(std::move(netif), std::move(symmetricKey), std::move(state), std::move(stop),
                                        source, period, handshakes, handshakeLimit);
            } catch (...) {
                // An exception leaving a thread function would call std::terminate. It is stored
                // without a lock because join() reads it only after the thread has ended.
                m_failure = std::current_exception();
            }
        });
    } catch (const std::system_error& error) {
        throw FatalError("", error.code());
    }
}

NetifStatisticsThread::~NetifStatisticsThread()
{
    // Destroying a joinable std::thread terminates the program. This wait lasts until the body
    // ends, so the stop must have been sent or the sender destroyed by then; a stored failure is
    // dropped here.
    if (m_thread.joinable())
        m_thread.join();
}

void NetifStatisticsThread::join()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
}

} // namespace Vaxon::WgPilot
