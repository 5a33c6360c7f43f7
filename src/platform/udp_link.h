#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>

// Local UDP links between our programs: who sent a datagram, and sending so that the receiver can
// tell the datagrams come from a privileged program. A datagram carries no credentials; the
// receiver asks the kernel about the sending socket, which a sender may close right after
// sending, and therefore also looks at the sender's port.
namespace platform {

// The user who owns the UDP socket of this network namespace that sends from `sender` (the source
// of a datagram that reached our socket at `receiver`), while that socket still exists.
std::optional<uid_t> udpSenderSocketOwner(const sockaddr_storage& sender, const sockaddr_storage& receiver);

// Whether only a privileged program may bind `port` in this network namespace (a port below the
// namespace's first unprivileged port).
bool isPrivilegedPort(std::uint16_t port);

// Whether a datagram from `sender` to our socket at `receiver` was sent by root: its socket, while
// it exists, must be root's; once it is gone only a privileged source port can tell, since no
// other user could have bound it.
bool isDatagramFromRoot(const sockaddr_storage& sender, const sockaddr_storage& receiver);

// Binds the IPv4 UDP socket `fd` to a free privileged port on any local address (never a port the
// system keeps for well-known services); 0 or the errno of the failure.
int bindPrivilegedPort(int fd);

} // namespace platform
