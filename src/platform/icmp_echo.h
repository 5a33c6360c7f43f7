#pragma once

#include "platform/unique_fd.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <time.h>

// ICMP echo ("ping") to an IPv4 address, in the shape of the IP Helper's echo with a completion:
// the caller sends one echo, watches a descriptor on its own event loop and reads the answer,
// whose status uses the IP Helper's reply status numbers. Nothing here waits.
namespace platform {

// Reply status numbers of the IP Helper's echo replies.
namespace IcmpStatus {
constexpr std::uint32_t Success = 0;
constexpr std::uint32_t DestNetUnreachable = 11002;
constexpr std::uint32_t DestHostUnreachable = 11003;
constexpr std::uint32_t DestProtocolUnreachable = 11004;
constexpr std::uint32_t DestPortUnreachable = 11005;
constexpr std::uint32_t PacketTooBig = 11009;
constexpr std::uint32_t TtlExpiredTransit = 11013;
constexpr std::uint32_t TtlExpiredReassembly = 11014;
constexpr std::uint32_t SourceQuench = 11016;
constexpr std::uint32_t GeneralFailure = 11050;
} // namespace IcmpStatus

struct IcmpEchoAnswer {
    std::uint32_t status = IcmpStatus::GeneralFailure;
    // From the send to the answer's arrival.
    std::chrono::microseconds roundTrip { 0 };
};

// One echo at a time. An unprivileged datagram ICMP socket where the system lets this user's
// group have one (net.ipv4.ping_group_range), else a raw ICMP socket where the process may open
// one (root).
class IcmpEcho {
public:
    IcmpEcho();
    ~IcmpEcho();
    IcmpEcho(const IcmpEcho&) = delete;
    IcmpEcho& operator=(const IcmpEcho&) = delete;

    // 0, or the errno that kept the datagram socket from opening when no socket could be had.
    int open();
    // The descriptor to watch for reading: an answer or an error report is waiting.
    int fd() const { return m_fd.get(); }

    // Sends one echo request with `payload` to the dotted IPv4 `destination`; 0 or the errno
    // (EINVAL for a destination that is no IPv4 address).
    int send(const std::string& destination, const std::string& payload);

    // Takes what is waiting: the answer to the echo once it came (an echo reply, or the report
    // of an ICMP error about the echo), nothing while what arrived belongs to no echo of ours.
    std::optional<IcmpEchoAnswer> receive();

    // Whether the socket is a raw one (the datagram kind was refused).
    bool isRaw() const { return m_raw; }

private:
    std::optional<IcmpEchoAnswer> receiveError();
    std::optional<IcmpEchoAnswer> receiveDatagram();
    bool isOurEcho(const unsigned char* icmp, std::size_t size, bool checkIdentifier) const;
    std::chrono::microseconds elapsed() const;
    std::chrono::microseconds roundTripOf(const msghdr& message) const;

    UniqueFd m_fd;
    bool m_raw = false;
    bool m_sent = false;
    std::uint16_t m_identifier = 0;
    std::uint16_t m_sequence = 0;
    std::uint32_t m_destination = 0; // network byte order
    std::string m_payload;
    std::chrono::steady_clock::time_point m_sentAt;
    timespec m_sentWall {}; // the same moment on the clock the kernel stamps arrivals with
};

} // namespace platform
