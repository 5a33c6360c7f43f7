/*
 * Builds the condition list of one packet filter from typed calls. Each public setter pairs a
 * field with a match kind and a value and hands it to set(), which stores it in a fixed slot and
 * keeps the count. conditions() then copies out the used slots in index order. The caller picks
 * the indexes, and a second write to an index replaces the first.
 */
#include "shutwall/conditionlist.h"

namespace Vaxon::ShutWall {

using platform::ConditionField;
using platform::ConditionMatch;
using platform::FilterCondition;

namespace {

constexpr std::uint32_t kBroadcast = 0xFFFFFFFFu;
constexpr std::uint8_t kIpProtocolUdp = 17;

} // namespace

std::optional<std::uint32_t> parseIpv4(const std::string& text)
{
    std::uint32_t address = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
        const std::size_t first = at;
        unsigned value = 0;
        // Stopping after three digits keeps value at 999 or less, so it cannot overflow; a fourth
        // digit then fails the dot check or the end check.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 3) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        const std::size_t digits = at - first;
        // The rest of the system refuses "010" (other readers take it as octal): no leading zeros.
        if (digits == 0 || value > 255 || (digits > 1 && text[first] == '0'))
            return std::nullopt;
        address = (address << 8) | value;
    }
    // Refuses anything after the fourth part, such as "1.2.3.4.5" or a trailing blank.
    if (at != text.size())
        return std::nullopt;
    return address;
}

void ConditionList::set(std::size_t index, FilterCondition condition)
{
    if (index >= kCapacity)
        return;
    m_conditions[index] = condition;
    // The count is the highest index written plus one and never shrinks. Writing slots 0 and 2
    // gives 3, with slot 1 still holding a default condition, so fill indexes without gaps.
    if (index + 1 > m_count)
        m_count = index + 1;
}

void ConditionList::setProtocolUdp(std::size_t index)
{
    set(index, {ConditionField::IpProtocol, ConditionMatch::Equal, kIpProtocolUdp});
}

void ConditionList::setLocalPort(std::size_t index, std::uint16_t port)
{
    set(index, {ConditionField::IpLocalPort, ConditionMatch::Equal, port});
}

void ConditionList::setRemotePort(std::size_t index, std::uint16_t port)
{
    set(index, {ConditionField::IpRemotePort, ConditionMatch::Equal, port});
}

void ConditionList::setLocalBroadcast(std::size_t index)
{
    set(index, {ConditionField::IpLocalAddress, ConditionMatch::Equal, kBroadcast});
}

void ConditionList::setRemoteBroadcast(std::size_t index)
{
    set(index, {ConditionField::IpRemoteAddress, ConditionMatch::Equal, kBroadcast});
}

void ConditionList::setRemoteAddress(std::size_t index, const std::string& dottedAddress)
{
    set(index, {ConditionField::IpRemoteAddress, ConditionMatch::Equal, parseIpv4(dottedAddress).value_or(0)});
}

void ConditionList::setRemoteSubnet(std::size_t index, std::uint32_t address, std::uint32_t mask)
{
    // set() checks the index too, but m_ranges is written before that call and needs its own
    // bound.
    if (index >= kCapacity)
        return;
    m_ranges[index] = {address, mask};
    set(index, {ConditionField::IpRemoteAddress, ConditionMatch::Equal, m_ranges[index]});
}

void ConditionList::setLocalInterface(std::size_t index, std::uint64_t luid)
{
    set(index, {ConditionField::IpLocalInterface, ConditionMatch::Equal, luid});
}

void ConditionList::setLoopback(std::size_t index)
{
    set(index, {ConditionField::Flags, ConditionMatch::FlagsAllSet, platform::kConditionFlagIsLoopback});
}

std::vector<FilterCondition> ConditionList::conditions() const
{
    return {m_conditions.begin(), m_conditions.begin() + static_cast<std::ptrdiff_t>(m_count)};
}

} // namespace Vaxon::ShutWall
