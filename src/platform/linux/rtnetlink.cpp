/*
 * Builds netlink requests in a byte buffer, exchanges them with the kernel over a socket and
 * indexes the attributes of the answers. A Request starts with the netlink and family headers and
 * grows with each attribute; Socket stamps it with a sequence number, sends it and reads until the
 * message that ends that exchange. Attributes holds pointers into the message it was built from.
 * During an exchange that message lies in a buffer that receive() frees on return, so a callback
 * must copy whatever it wants to keep.
 */
#include "rtnetlink.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform::rtnl {

namespace {

// A netlink answer comes at once; the limit only keeps a wedged kernel from hanging a tool.
constexpr int kReceiveTimeoutMs = 5000;
// Larger than any message a dump packs (the kernel fills up to 32 KiB).
constexpr std::size_t kReceiveBufferSize = 64 * 1024;

} // namespace

Request::Request(std::uint16_t type, std::uint16_t flags, const void* familyHeader, std::size_t headerSize)
{
    nlmsghdr header{};
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    append(&header, sizeof header);
    append(familyHeader, headerSize);
}

std::size_t Request::append(const void* data, std::size_t size)
{
    const std::size_t offset = m_buffer.size();
    // The padding is zeroed and counted in nlmsg_len, so the next part starts on a 4-byte
    // boundary: 5 bytes of data take up 8.
    m_buffer.resize(offset + NLMSG_ALIGN(size), 0);
    if (size > 0)
        std::memcpy(m_buffer.data() + offset, data, size);
    // header() is asked again each time because the resize may have moved the buffer.
    header()->nlmsg_len = static_cast<std::uint32_t>(m_buffer.size());
    return offset;
}

void Request::addAttribute(std::uint16_t type, const void* data, std::size_t size)
{
    rtattr attribute{};
    attribute.rta_type = type;
    // rta_len leaves the padding out while the buffer includes it: a 5-byte payload gives rta_len
    // 9 but adds 12 bytes. The field has 16 bits, which limits header and payload together to
    // 65535 bytes.
    attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    append(&attribute, sizeof attribute);
    const std::size_t offset = m_buffer.size();
    m_buffer.resize(offset + RTA_ALIGN(size), 0);
    if (size > 0)
        std::memcpy(m_buffer.data() + offset, data, size);
    header()->nlmsg_len = static_cast<std::uint32_t>(m_buffer.size());
}

void Request::addString(std::uint16_t type, std::string_view text)
{
    std::string terminated(text);
    addAttribute(type, terminated.c_str(), terminated.size() + 1);
}

std::size_t Request::beginNested(std::uint16_t type)
{
    rtattr attribute{};
    attribute.rta_type = type;
    // An offset rather than a pointer, since attributes added later may reallocate the buffer.
    return append(&attribute, sizeof attribute);
}

void Request::endNested(std::size_t offset)
{
    auto* attribute = reinterpret_cast<rtattr*>(m_buffer.data() + offset);
    // The length runs from the nest's own header to the current end of the buffer, so a nest must
    // be closed before anything outside it is added. One u32 inside gives 4 + 8 = 12.
    attribute->rta_len = static_cast<unsigned short>(m_buffer.size() - offset);
}

Attributes::Attributes(const void* first, std::size_t size, std::uint16_t maxType)
    : m_table(static_cast<std::size_t>(maxType) + 1, nullptr)
{
    // Signed, because RTA_NEXT subtracts the padded length: a last attribute of 5 bytes without
    // padding leaves -3, which ends the loop, where an unsigned count would wrap.
    int remaining = static_cast<int>(size);
    for (auto* attribute = static_cast<const rtattr*>(first); RTA_OK(attribute, remaining);
         attribute = RTA_NEXT(attribute, remaining)) {
        // The mask removes the nested and byte-order flags that share this field with the type. If
        // a type occurs twice, the later attribute wins.
        const std::uint16_t type = attribute->rta_type & NLA_TYPE_MASK;
        if (type <= maxType)
            m_table[type] = attribute;
    }
}

const rtattr* Attributes::get(std::uint16_t type) const
{
    return type < m_table.size() ? m_table[type] : nullptr;
}

std::string Attributes::string(std::uint16_t type) const
{
    const rtattr* attribute = get(type);
    if (attribute == nullptr)
        return {};
    const char* data = static_cast<const char*>(RTA_DATA(attribute));
    // Bounded by the payload, so the text may come with or without a terminating zero.
    return std::string(data, strnlen(data, RTA_PAYLOAD(attribute)));
}

std::uint8_t Attributes::u8(std::uint16_t type, std::uint8_t fallback) const
{
    const rtattr* attribute = get(type);
    if (attribute == nullptr || RTA_PAYLOAD(attribute) < sizeof(std::uint8_t))
        return fallback;
    return *static_cast<const std::uint8_t*>(RTA_DATA(attribute));
}

std::uint32_t Attributes::u32(std::uint16_t type, std::uint32_t fallback) const
{
    const rtattr* attribute = get(type);
    if (attribute == nullptr || RTA_PAYLOAD(attribute) < sizeof(std::uint32_t))
        return fallback;
    std::uint32_t value;
    // Copied byte by byte, so the payload needs no particular alignment; the value keeps the byte
    // order it has in the message.
    std::memcpy(&value, RTA_DATA(attribute), sizeof value);
    return value;
}

Attributes Attributes::nested(std::uint16_t type, std::uint16_t maxType) const
{
    const rtattr* attribute = get(type);
    if (attribute == nullptr)
        return Attributes(nullptr, 0, maxType);
    // The result points into the message, not into this table, so it may outlive this object but
    // not the message.
    return Attributes(RTA_DATA(attribute), RTA_PAYLOAD(attribute), maxType);
}

Attributes messageAttributes(const nlmsghdr* message, std::size_t headerSize, std::uint16_t maxType)
{
    const std::size_t start = NLMSG_LENGTH(headerSize);
    if (message->nlmsg_len < start)
        return Attributes(nullptr, 0, maxType);
    const auto* first = reinterpret_cast<const unsigned char*>(message) + NLMSG_ALIGN(start);
    // A message may end right after an unpadded family header. With a 1-byte header start is 17
    // and the attributes begin at 20; a length of 17 must give 0 here instead of wrapping.
    const std::size_t size = message->nlmsg_len > NLMSG_ALIGN(start) ? message->nlmsg_len - NLMSG_ALIGN(start) : 0;
    return Attributes(first, size, maxType);
}

void forEachNextHop(const Attributes& route,
                    const std::function<void(std::uint32_t index, const rtattr* gateway)>& each)
{
    const rtattr* multipath = route.get(RTA_MULTIPATH);
    if (multipath == nullptr)
        return;
    int length = static_cast<int>(RTA_PAYLOAD(multipath));
    // Requiring rtnh_len to cover at least the hop header keeps the walk moving and the
    // subtraction below from wrapping. The length is reduced before hop advances, because both
    // steps need the finished hop's rtnh_len.
    for (auto* hop = static_cast<const rtnexthop*>(RTA_DATA(multipath));
         length >= static_cast<int>(sizeof *hop) && hop->rtnh_len >= sizeof *hop
         && static_cast<int>(hop->rtnh_len) <= length;
         length -= RTNH_ALIGN(hop->rtnh_len), hop = RTNH_NEXT(hop)) {
        const Attributes hopAttributes(RTNH_DATA(hop), hop->rtnh_len - sizeof *hop, RTA_MAX);
        each(static_cast<std::uint32_t>(hop->rtnh_ifindex), hopAttributes.get(RTA_GATEWAY));
    }
}

int Socket::open(int protocol)
{
    m_fd.reset(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, protocol));
    if (!m_fd)
        return errno;
    // nl_pid stays 0, which lets the kernel pick a unique port id for this socket.
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    if (::bind(m_fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // Saved first, because closing the descriptor may overwrite errno.
        const int error = errno;
        m_fd.reset();
        return error;
    }
    return 0;
}

int Socket::send(Request& request)
{
    if (!m_fd)
        return EBADF;
    nlmsghdr* header = request.header();
    // The kernel copies this number into its answers, which is how receive() recognises them.
    header->nlmsg_seq = ++m_sequence;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    const ssize_t sent = ::sendto(m_fd.get(), header, header->nlmsg_len, 0,
                                  reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
    if (sent < 0)
        return errno;
    return sent == static_cast<ssize_t>(header->nlmsg_len) ? 0 : EIO;
}

int Socket::transact(Request& request)
{
    // Without NLM_F_ACK a successful change would bring no answer, and receive() would wait until
    // its timeout.
    request.header()->nlmsg_flags |= NLM_F_REQUEST | NLM_F_ACK;
    if (const int error = send(request))
        return error;
    return receive(m_sequence, nullptr);
}

int Socket::query(Request& request, const std::function<void(const nlmsghdr*)>& each)
{
    // The object arrives first and the acknowledgement after it ends the read loop.
    request.header()->nlmsg_flags |= NLM_F_REQUEST | NLM_F_ACK;
    if (const int error = send(request))
        return error;
    return receive(m_sequence, each);
}

int Socket::dump(Request& request, const std::function<void(const nlmsghdr*)>& each)
{
    // No acknowledgement is requested here: NLMSG_DONE closes the series of answers.
    request.header()->nlmsg_flags |= NLM_F_REQUEST | NLM_F_DUMP;
    if (const int error = send(request))
        return error;
    return receive(m_sequence, each);
}

int Socket::receive(std::uint32_t sequence, const std::function<void(const nlmsghdr*)>& each)
{
    // Left uninitialised: every exchange makes one, and zeroing it cost more than the answers.
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[kReceiveBufferSize]);
    for (;;) {
        pollfd watched{m_fd.get(), POLLIN, 0};
        // The limit starts anew with every wait, so it bounds the silence between answers, not the
        // whole exchange.
        const int ready = ::poll(&watched, 1, kReceiveTimeoutMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (ready == 0)
            return ETIMEDOUT;
        const ssize_t received = ::recv(m_fd.get(), buffer.get(), kReceiveBufferSize, 0);
        if (received < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        int remaining = static_cast<int>(received);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer.get()); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            // Skips late answers to an earlier request, such as one that timed out.
            if (message->nlmsg_seq != sequence)
                continue;
            if (message->nlmsg_type == NLMSG_DONE)
                return 0;
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* answer = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                // The kernel sends errors negated: -2 is returned as 2 (ENOENT).
                return -answer->error; // 0 is the acknowledgement
            }
            if (each)
                each(message);
        }
    }
}

} // namespace platform::rtnl
