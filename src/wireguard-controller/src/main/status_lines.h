#pragma once

#include "main/stop_channel.h"
#include "main/wireguard_platform.h"
#include "main/wireguard_state.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The OpenVPN-style status lines the GUI's WireGuard listener follows, sent as UDP datagrams to
// 127.0.0.1 port 2000.
namespace Vaxon::WgPilot {

inline constexpr const char* kStatusHost = "127.0.0.1";
inline constexpr unsigned short kStatusPort = 2000;
// The longest line one datagram carries (the UDP payload limit over IPv4).
inline constexpr std::size_t kMaxStatusLineSize = 65507;

// ">LOG:1,,PUSH: Received control message: 'PUSH_REPLY,<dns>,ifconfig-ipv6 <v6> <v6>,ifconfig <v4> <v4>"
// The values come from the configuration file: their control characters are left out, so that
// none can end the line early for the GUI's parser or forge a line in the log.
std::string push_reply_line(const WireguardState& state);
// Throws FatalError when the push-reply line of `state` would not fit in one datagram.
void check_push_reply_line(const WireguardState& state);
// ">BYTECOUNT:<received>,<sent>" and a line feed.
std::string byte_count_line(std::uint64_t received, std::uint64_t sent);

// Prints the line to standard output and sends it from a fresh socket. Throws FatalError when
// the socket cannot be bound ("Cannot bind socket") or the datagram cannot be sent.
void send_status_line(std::string line);
// Builds the push-reply line of `state` and sends it.
void build_push_reply_line(const WireguardState& state);

// WireGuard makes its first handshake once the tunnel has something to carry, sends an unanswered
// one again every REKEY_TIMEOUT (5 s), and gives up after REKEY_ATTEMPT_TIME (90 s): a tunnel
// that has carried traffic out that long without a handshake reaches no server holding its key.
inline constexpr std::chrono::milliseconds kHandshakeLimit = std::chrono::seconds(90);

// Decides, pass by pass, which lines a statistics reading calls for.
class NetifStatusTracker {
public:
    using Clock = std::chrono::steady_clock;
    // Whether the tunnel has made a handshake; nullopt when that cannot be told.
    using HandshakeQuery = std::function<std::optional<bool>()>;

    struct Lines {
        std::vector<std::string> log;          // written to the log before the lines
        std::vector<std::string> fresh;        // sent one by one from fresh sockets, in order
        std::optional<std::string> byteCount;  // sent from the thread's own socket, last
    };

    explicit NetifStatusTracker(WireguardState state, std::chrono::milliseconds handshakeLimit = kHandshakeLimit);

    // `handshakeMade` is asked only while the run waits for its first handshake on a tunnel that
    // has sent something; once it has one, a healthy tunnel is never judged again, idle or not.
    Lines onReading(const std::optional<NetifStatistics>& reading, Clock::time_point now = Clock::now(),
                    const HandshakeQuery& handshakeMade = {});

private:
    // Failed reads reported as a missing interface before the reports turn into errors.
    static constexpr int kMissingInterfaceReports = 3;

    void watchHandshake(const NetifStatistics& reading, Clock::time_point now, const HandshakeQuery& handshakeMade,
                        Lines& lines);

    WireguardState m_state;
    bool m_connected = false;
    int m_failures = 0;
    std::chrono::milliseconds m_handshakeLimit;
    bool m_awaitingHandshake = true;
    std::optional<Clock::time_point> m_firstSent;
};

using StatisticsSource = std::function<std::optional<NetifStatistics>(const std::string&)>;
using HandshakeSource = std::function<std::optional<bool>(const std::string&)>;

// The statistics thread body: reads the counters, sends the lines, until the stop channel says
// so. Throws FatalError when a socket fails.
void netif_statistics_thread(std::string netif, std::string symmetricKey, WireguardState state,
                             StopChannel::Receiver stop, const StatisticsSource& source,
                             std::chrono::milliseconds period, const HandshakeSource& handshakes = {},
                             std::chrono::milliseconds handshakeLimit = kHandshakeLimit);

// Runs netif_statistics_thread on a thread of its own ("NETIF statistics thread").
class NetifStatisticsThread {
public:
    // Throws FatalError when the thread cannot be started.
    NetifStatisticsThread(std::string netif, std::string symmetricKey, WireguardState state,
                          StopChannel::Receiver stop, StatisticsSource source = netif_statistics,
                          std::chrono::milliseconds period = std::chrono::seconds(1),
                          HandshakeSource handshakes = netif_handshake_made,
                          std::chrono::milliseconds handshakeLimit = kHandshakeLimit);
    ~NetifStatisticsThread();

    NetifStatisticsThread(const NetifStatisticsThread&) = delete;
    NetifStatisticsThread& operator=(const NetifStatisticsThread&) = delete;

    // Waits for the thread to end; rethrows the FatalError that ended it, if any.
    void join();

private:
    std::exception_ptr m_failure;
    std::thread m_thread;
};

} // namespace Vaxon::WgPilot
