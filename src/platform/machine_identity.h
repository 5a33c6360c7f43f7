#pragma once

#include <array>
#include <cstdint>
#include <string>

// Which machine this is, as far as one application may know (Windows: the machine GUID).
namespace platform {

using Id128 = std::array<std::uint8_t, 16>;

// An identifier of this machine that only this application sees: the system's machine id
// ("<system root>/etc/machine-id") hashed with `applicationId` in the way the system documents
// for application-specific ids (HMAC-SHA256 keyed with the machine id, cut to 128 bits and
// marked as a version 4 UUID), written as a lower-case UUID
// ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx"). The raw machine id never leaves this function: it
// identifies the machine to every program and must not be handed out. Empty when the machine id
// cannot be read or is not a well-formed id.
std::string applicationMachineId(const Id128& applicationId);

} // namespace platform
