#pragma once

#include <chrono>
#include <optional>
#include <string>

// WireGuard devices beside the kernel's links: whether the kernel has WireGuard at all, and the
// control socket of a userspace implementation (wireguard-go), which speaks WireGuard's
// cross-platform configuration protocol ("set=1", "get=1", answered by "errno=N").
namespace platform {

// Whether this kernel can make WireGuard links: built in or loaded, or as a module of the running
// kernel that it loads on the first link. Read from what the system publishes; no link is made to
// find out.
bool kernelWireGuardAvailable();

// The control socket of the userspace device `name` ("/var/run/wireguard/<name>.sock"). The
// folder is shared by every network namespace.
std::string userspaceWireGuardSocket(const std::string& name);

// Sends `request` (a "set=1" request ended by an empty line) to the userspace device `name` and
// reads its answer, each within `limit`. 0 when the device applied it; else the errno it answered,
// or the error of the socket (ENOENT when there is no such device).
int configureUserspaceWireGuard(const std::string& name, const std::string& request,
                                std::chrono::milliseconds limit = std::chrono::seconds(5));

// Whether the WireGuard link `name` has made a handshake with any of its peers (asked of the
// userspace device within `limit`, or of the kernel through `wg`); nullopt when it cannot be told.
std::optional<bool> wireGuardHandshakeMade(const std::string& name,
                                           std::chrono::milliseconds limit = std::chrono::seconds(5));

// Waits until the userspace device `name` has removed its control socket, which it does as it
// ends; true when it is gone within `limit`.
bool waitUserspaceWireGuardGone(const std::string& name, std::chrono::milliseconds limit);

// Removes the control socket of the userspace device `name` when no device listens on it any
// more: a device that was killed leaves it behind. True when one was removed.
bool removeDeadUserspaceWireGuardSocket(const std::string& name);

} // namespace platform
