#pragma once

#include "platform/filter_engine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Vaxon::ShutWall {

// A strict dotted IPv4 address (four decimal parts 0-255, no leading zeros) in host byte order.
std::optional<std::uint32_t> parseIpv4(const std::string& text);

// The conditions of one filter: a fixed array of at most 20 with a count, and the IPv4 networks
// that range conditions use. Each builder writes the condition at `index`; an index outside the
// array is ignored.
class ConditionList {
public:
    static constexpr std::size_t kCapacity = 20;

    void setProtocolUdp(std::size_t index);
    void setLocalPort(std::size_t index, std::uint16_t port);
    void setRemotePort(std::size_t index, std::uint16_t port);
    void setLocalBroadcast(std::size_t index);
    void setRemoteBroadcast(std::size_t index);
    // Text that is not an IPv4 address gives 0.0.0.0.
    void setRemoteAddress(std::size_t index, const std::string& dottedAddress);
    void setRemoteSubnet(std::size_t index, std::uint32_t address, std::uint32_t mask);
    void setLocalInterface(std::size_t index, std::uint64_t luid);
    void setLoopback(std::size_t index);

    std::size_t count() const { return m_count; }
    std::vector<platform::FilterCondition> conditions() const;

private:
    void set(std::size_t index, platform::FilterCondition condition);

    std::array<platform::FilterCondition, kCapacity> m_conditions{};
    std::array<platform::Ipv4AddressAndMask, kCapacity> m_ranges{};
    std::size_t m_count = 0;
};

} // namespace Vaxon::ShutWall
