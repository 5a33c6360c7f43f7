#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Traffic counters of a network link (Windows: the adapter statistics), read from the kernel of
// the caller's network namespace.
namespace platform {

struct LinkCounters {
    std::uint64_t receivedBytes = 0;
    std::uint64_t sentBytes = 0;
};

// The byte totals of the link called `name`; nullopt when no such link exists.
// Throws std::system_error when the kernel cannot be asked at all.
std::optional<LinkCounters> linkCounters(const std::string& name);

} // namespace platform
