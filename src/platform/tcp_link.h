#pragma once

#include <sys/types.h>

#include <optional>

namespace platform {

// The user who created the socket at the other end of the TCP connection `fd`, when that
// socket lives in this machine's (this namespace's) TCP table; nothing when it cannot be told.
// Lets a local server refuse to talk to a peer run by another user.
std::optional<uid_t> tcpPeerSocketOwner(int fd);

// Acknowledges what arrives on `fd` at once instead of waiting to piggyback the acknowledgement
// on an answer. A peer that sends one line after another (small writes held back until the
// previous one is acknowledged) then does not stall for the delayed-acknowledgement timer.
// Lasts only for a while: call it again after each read.
void acknowledgePromptly(int fd);

} // namespace platform
