/*
 * Sends ICMP echo requests over IPv4 and recognizes what comes back for them, without ever
 * waiting. open takes a datagram ICMP socket or, failing that, a raw one, and that choice decides
 * how answers are read and matched. send records the destination, payload, sequence number and two
 * clock readings of the request; receive compares incoming packets with that record and gives
 * nothing until one fits. Only the latest request is remembered, so each send gives up on the
 * answer to the one before.
 */
#include "platform/icmp_echo.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t kIcmpHeaderSize = 8;
constexpr std::uint8_t kEchoRequest = 8;
constexpr std::uint8_t kEchoReply = 0;

// The Internet checksum: the complement of the one's complement sum of big-endian 16-bit words.
// For the bytes 08 00 00 00 00 01 00 02 the sum is 0x0803 and the result 0xF7FC.
std::uint16_t checksum(const unsigned char* data, std::size_t size)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    // An odd last byte counts as the high half of a word padded with zero.
    if (size % 2)
        sum += static_cast<std::uint32_t>(data[size - 1] << 8);
    // Carries are added back in at the low end. One pass may not do: 0x1FFFF folds to 0x10000,
    // which has to fold again to 1.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum & 0xffff);
}

std::uint16_t readU16(const unsigned char* data)
{
    return static_cast<std::uint16_t>(data[0] << 8 | data[1]);
}

// The IP Helper's reply status for an ICMP error of `type` and `code`.
std::uint32_t statusOf(std::uint8_t type, std::uint8_t code)
{
    switch (type) {
    case ICMP_DEST_UNREACH:
        switch (code) {
        case ICMP_NET_UNREACH:
        case ICMP_NET_UNKNOWN:
        case ICMP_NET_UNR_TOS:
            return IcmpStatus::DestNetUnreachable;
        case ICMP_HOST_UNREACH:
        case ICMP_HOST_UNKNOWN:
        case ICMP_HOST_UNR_TOS:
        case ICMP_HOST_ISOLATED:
            return IcmpStatus::DestHostUnreachable;
        case ICMP_PROT_UNREACH:
            return IcmpStatus::DestProtocolUnreachable;
        case ICMP_PORT_UNREACH:
            return IcmpStatus::DestPortUnreachable;
        case ICMP_FRAG_NEEDED:
            return IcmpStatus::PacketTooBig;
        default:
            return IcmpStatus::GeneralFailure;
        }
    case ICMP_TIME_EXCEEDED:
        return code == ICMP_EXC_FRAGTIME ? IcmpStatus::TtlExpiredReassembly : IcmpStatus::TtlExpiredTransit;
    case ICMP_SOURCE_QUENCH:
        return IcmpStatus::SourceQuench;
    default:
        return IcmpStatus::GeneralFailure;
    }
}

// One datagram with its sender and its control messages (error reports, arrival stamps).
struct Received {
    unsigned char data[2048];
    // Aligned because the CMSG macros read cmsghdr structures in place.
    alignas(cmsghdr) unsigned char control[512];
    sockaddr_in from {};
    iovec vector { data, sizeof data };
    msghdr message {};

    Received()
    {
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    // message and vector point into this very object; a copy would have the kernel write into the
    // buffers of the original.
    Received(const Received&) = delete;
    Received& operator=(const Received&) = delete;
};

// A raw socket sees every ICMP packet of the namespace: an identifier of its own picks out ours.
std::uint16_t nextIdentifier()
{
    static std::atomic<std::uint16_t> counter { 0 };
    // The process id keeps programs apart, the counter the sockets within one. The result wraps at
    // 16 bits: process 1000 gets 31000 first, then 38919, and 5059 at the sixth call. As 7919 is
    // odd, the values do not repeat within 65536 calls.
    return static_cast<std::uint16_t>(::getpid() * 31 + counter.fetch_add(1) * 7919);
}

} // namespace

IcmpEcho::IcmpEcho() = default;
IcmpEcho::~IcmpEcho() = default;

int IcmpEcho::open()
{
    // The kernel's arrival stamp measures the round trip, so a busy event loop that reads the
    // answer late does not make the server look far away.
    const int on = 1;
    m_fd.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (m_fd) {
        m_raw = false;
        // Without it the kernel drops the ICMP errors about an unconnected socket's echoes.
        ::setsockopt(m_fd.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
        ::setsockopt(m_fd.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        return 0;
    }
    // Kept because the next socket call overwrites errno; if both kinds are refused, the caller
    // gets the reason of the first.
    const int datagramError = errno;
    m_fd.reset(::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (!m_fd)
        return datagramError;
    m_raw = true;
    m_identifier = nextIdentifier();
    // Only the kinds that can answer an echo wake us up.
    icmp_filter filter {};
    // A set bit blocks its type, hence the complement: the bits 0, 3, 4 and 11 make 0x0819, and
    // the filter becomes 0xFFFFF7E6. Echo requests are blocked too, so pinging the own host does
    // not hand us our own request.
    filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_SOURCE_QUENCH)
                    | (1u << ICMP_TIME_EXCEEDED));
    ::setsockopt(m_fd.get(), SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    ::setsockopt(m_fd.get(), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    return 0;
}

int IcmpEcho::send(const std::string& destination, const std::string& payload)
{
    if (!m_fd)
        return EBADF;
    in_addr address {};
    // Only a dotted IPv4 address passes; host names are not resolved here.
    if (::inet_pton(AF_INET, destination.c_str(), &address) != 1)
        return EINVAL;
    m_destination = address.s_addr;
    m_payload = payload;
    // A new number for each request lets isOurEcho drop late answers to earlier ones.
    ++m_sequence;

    // Type, code, checksum, identifier and sequence, the last three in network order: sequence 258
    // is sent as the bytes 1 and 2. The checksum bytes must still be zero when the sum is taken.
    std::string packet(kIcmpHeaderSize, '\0');
    packet[0] = static_cast<char>(kEchoRequest);
    packet[4] = static_cast<char>(m_identifier >> 8);
    packet[5] = static_cast<char>(m_identifier & 0xff);
    packet[6] = static_cast<char>(m_sequence >> 8);
    packet[7] = static_cast<char>(m_sequence & 0xff);
    packet += payload;
    // A datagram socket puts its own identifier in and sums again; a raw one sends as it is.
    const std::uint16_t sum = checksum(reinterpret_cast<const unsigned char*>(packet.data()), packet.size());
    packet[2] = static_cast<char>(sum >> 8);
    packet[3] = static_cast<char>(sum & 0xff);

    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_addr = address;
    // Two clocks, both read just before sending: the steady one for elapsed, the wall clock
    // because the kernel's arrival stamp is in wall time.
    m_sentAt = std::chrono::steady_clock::now();
    ::clock_gettime(CLOCK_REALTIME, &m_sentWall);
    if (::sendto(m_fd.get(), packet.data(), packet.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&target),
                 sizeof target)
        < 0)
        return errno;
    m_sent = true;
    return 0;
}

std::chrono::microseconds IcmpEcho::elapsed() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - m_sentAt);
}

// The arrival stamp less the wall time of sending, believed only if it lies between zero and the
// steady time elapsed; without a usable stamp, the time up to now.
std::chrono::microseconds IcmpEcho::roundTripOf(const msghdr& message) const
{
    for (const cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr;
         item = CMSG_NXTHDR(const_cast<msghdr*>(&message), const_cast<cmsghdr*>(item))) {
        if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_TIMESTAMPNS)
            continue;
        timespec arrived {};
        std::memcpy(&arrived, CMSG_DATA(item), sizeof arrived);
        // The nanosecond part may be negative and the sum still comes out right: sent at 10.9 s
        // and arrived at 11.1 s gives 1 s less 800 ms, so 200 ms.
        const auto trip = std::chrono::seconds(arrived.tv_sec - m_sentWall.tv_sec)
                          + std::chrono::nanoseconds(arrived.tv_nsec - m_sentWall.tv_nsec);
        // A wall clock set back meanwhile would give nonsense: then the reading time holds.
        if (trip.count() >= 0 && trip <= elapsed())
            return std::chrono::duration_cast<std::chrono::microseconds>(trip);
        break;
    }
    return elapsed();
}

bool IcmpEcho::isOurEcho(const unsigned char* icmp, std::size_t size, bool checkIdentifier) const
{
    if (size < kIcmpHeaderSize || readU16(icmp + 6) != m_sequence)
        return false;
    // The identifier counts only on a raw socket; on a datagram socket the kernel has put in
    // another than m_identifier.
    return !checkIdentifier || readU16(icmp + 4) == m_identifier;
}

std::optional<IcmpEchoAnswer> IcmpEcho::receive()
{
    if (!m_fd || !m_sent)
        return std::nullopt;
    // The error queue comes first, as its reports tell the exact ICMP error, where receiveDatagram
    // sees no more than a failed read. A raw socket gets errors as ordinary packets.
    if (!m_raw) {
        if (auto answer = receiveError())
            return answer;
    }
    return receiveDatagram();
}

std::optional<IcmpEchoAnswer> IcmpEcho::receiveError()
{
    for (;;) {
        // A fresh one each turn, since recvmsg overwrites the name and control lengths with what
        // it filled in.
        Received received;
        const unsigned char* data = received.data;
        msghdr& message = received.message;
        const ssize_t size = ::recvmsg(m_fd.get(), &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (size < 0)
            return std::nullopt; // EAGAIN: no error report waiting
        // The report carries our own echo request, by which it is told apart.
        if (!isOurEcho(data, static_cast<std::size_t>(size), false))
            continue;
        for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr; item = CMSG_NXTHDR(&message, item)) {
            if (item->cmsg_level != IPPROTO_IP || item->cmsg_type != IP_RECVERR)
                continue;
            sock_extended_err report {};
            std::memcpy(&report, CMSG_DATA(item), sizeof report);
            IcmpEchoAnswer answer;
            answer.roundTrip = elapsed();
            // An ICMP origin means the error came over the network with its type and code.
            // Otherwise only the errno tells, such as EMSGSIZE for a packet too big to send.
            if (report.ee_origin == SO_EE_ORIGIN_ICMP)
                answer.status = statusOf(report.ee_type, report.ee_code);
            else if (report.ee_errno == EMSGSIZE)
                answer.status = IcmpStatus::PacketTooBig;
            else
                answer.status = IcmpStatus::GeneralFailure;
            return answer;
        }
    }
}

std::optional<IcmpEchoAnswer> IcmpEcho::receiveDatagram()
{
    // Passes over packets that are not ours until one fits or the queue is empty.
    for (;;) {
        Received received;
        const unsigned char* data = received.data;
        const sockaddr_in& from = received.from;
        msghdr& message = received.message;
        const ssize_t size = ::recvmsg(m_fd.get(), &message, MSG_DONTWAIT);
        if (size < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return std::nullopt;
            if (errno == EINTR)
                continue;
            // A pending socket error about the echo (its report was taken above, or not kept).
            IcmpEchoAnswer answer;
            answer.roundTrip = elapsed();
            return answer;
        }
        const unsigned char* icmp = data;
        std::size_t icmpSize = static_cast<std::size_t>(size);
        if (m_raw) {
            // A raw socket hands over the IP header too.
            if (icmpSize < sizeof(iphdr))
                continue;
            // The low four bits give the header length in 32-bit words: a first byte of 0x45 means
            // 5 words, 20 bytes.
            const std::size_t headerSize = static_cast<std::size_t>(data[0] & 0x0f) * 4;
            if (headerSize < sizeof(iphdr) || icmpSize < headerSize + kIcmpHeaderSize)
                continue;
            icmp += headerSize;
            icmpSize -= headerSize;
        }
        if (icmpSize < kIcmpHeaderSize)
            continue;
        const std::uint8_t type = icmp[0];
        if (type == kEchoReply) {
            // The address, sequence and whole payload must all agree, and on a raw socket the
            // identifier too, since replies to other programs' pings arrive there as well.
            if (from.sin_addr.s_addr != m_destination || !isOurEcho(icmp, icmpSize, m_raw)
                || std::string(reinterpret_cast<const char*>(icmp + kIcmpHeaderSize), icmpSize - kIcmpHeaderSize)
                       != m_payload)
                continue;
            IcmpEchoAnswer answer;
            answer.status = IcmpStatus::Success;
            answer.roundTrip = roundTripOf(message);
            return answer;
        }
        if (!m_raw)
            continue;
        // An ICMP error quotes the IP header and the first eight bytes of the packet it is about.
        const unsigned char* quoted = icmp + kIcmpHeaderSize;
        const std::size_t quotedSize = icmpSize - kIcmpHeaderSize;
        if (quotedSize < sizeof(iphdr))
            continue;
        const std::size_t quotedHeader = static_cast<std::size_t>(quoted[0] & 0x0f) * 4;
        // Also makes sure that the eight quoted ICMP bytes are there before isOurEcho reads them.
        if (quotedHeader < sizeof(iphdr) || quotedSize < quotedHeader + kIcmpHeaderSize)
            continue;
        const auto* inner = reinterpret_cast<const iphdr*>(quoted);
        const unsigned char* innerIcmp = quoted + quotedHeader;
        // The quoted destination is compared, not the sender of the error, which is often a router
        // on the way.
        if (inner->protocol != IPPROTO_ICMP || inner->daddr != m_destination || innerIcmp[0] != kEchoRequest
            || !isOurEcho(innerIcmp, kIcmpHeaderSize, true))
            continue;
        IcmpEchoAnswer answer;
        // The type and code are those of the error itself, not of the quoted request.
        answer.status = statusOf(type, icmp[1]);
        answer.roundTrip = roundTripOf(message);
        return answer;
    }
}

} // namespace platform
