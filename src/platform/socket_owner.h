#pragma once

#include <sys/types.h>

#include <optional>

namespace platform {

// The user who created the socket at the other end of the TCP connection `fd`, when that
// socket lives in this machine's (this namespace's) TCP table; nothing when it cannot be told.
// Lets a local server refuse to talk to a peer run by another user.
std::optional<uid_t> tcpPeerSocketOwner(int fd);

} // namespace platform
