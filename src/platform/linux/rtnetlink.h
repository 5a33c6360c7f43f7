#pragma once

// Internal to the platform layer: a small rtnetlink client shared by the facilities that ask the
// kernel about links and routes. Always talks to the caller's own network namespace.

#include <linux/netlink.h>
#include <linux/rtnetlink.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace platform::rtnl {

// One request message: the netlink header, the family header, then attributes.
class Request {
public:
    Request(std::uint16_t type, std::uint16_t flags, const void* familyHeader, std::size_t headerSize);

    void addAttribute(std::uint16_t type, const void* data, std::size_t size);
    void addU32(std::uint16_t type, std::uint32_t value) { addAttribute(type, &value, sizeof value); }
    void addString(std::uint16_t type, std::string_view text);
    // Nested attributes: everything added between begin and end lands inside `type`.
    std::size_t beginNested(std::uint16_t type);
    void endNested(std::size_t offset);

    nlmsghdr* header() { return reinterpret_cast<nlmsghdr*>(m_buffer.data()); }

private:
    std::size_t append(const void* data, std::size_t size);

    std::vector<unsigned char> m_buffer;
};

// Attributes of one message or one nest, indexed by type (types above the table size are ignored).
class Attributes {
public:
    Attributes(const void* first, std::size_t size, std::uint16_t maxType);

    const rtattr* get(std::uint16_t type) const;
    bool has(std::uint16_t type) const { return get(type) != nullptr; }
    std::string string(std::uint16_t type) const;
    std::uint8_t u8(std::uint16_t type, std::uint8_t fallback = 0) const;
    std::uint32_t u32(std::uint16_t type, std::uint32_t fallback = 0) const;
    // The attributes nested in `type` (empty when it is missing).
    Attributes nested(std::uint16_t type, std::uint16_t maxType) const;

private:
    std::vector<const rtattr*> m_table;
};

// The attributes that follow a family header of `headerSize` bytes in `message`.
Attributes messageAttributes(const nlmsghdr* message, std::size_t headerSize, std::uint16_t maxType);

// Each next hop of a route message's RTA_MULTIPATH attribute (none when it is missing): its
// interface index and its gateway attribute (null when the hop is on-link). A hop whose length
// runs past the attribute ends the walk.
void forEachNextHop(const Attributes& route,
                    const std::function<void(std::uint32_t index, const rtattr* gateway)>& each);

class Socket {
public:
    // 0, or the errno of a socket that could not be opened. The messages' framing and attribute
    // layout are the same on the netfilter family (NETLINK_NETFILTER), which nftables speaks.
    int open(int protocol = NETLINK_ROUTE);

    // Sends a request that asks for an acknowledgement; 0 when the kernel accepted it, else the
    // kernel's errno (ETIMEDOUT when no answer came within the time limit).
    int transact(Request& request);

    // Asks for one object and hands the answer to `each`; 0 or the kernel's errno.
    int query(Request& request, const std::function<void(const nlmsghdr*)>& each);

    // Sends a dump request and hands every answer message to `each`; 0 or an errno.
    int dump(Request& request, const std::function<void(const nlmsghdr*)>& each);

private:
    int send(Request& request);
    // Reads answers until the one that ends the exchange; 0 or an errno.
    int receive(std::uint32_t sequence, const std::function<void(const nlmsghdr*)>& each);

    UniqueFd m_fd;
    std::uint32_t m_sequence = 0;
};

} // namespace platform::rtnl
