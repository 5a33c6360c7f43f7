#pragma once

#include <sys/types.h>

#include <cstdint>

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

// Lets every write of this process's TCP connections to `peerPort` leave at once (no Nagle
// delay). For connections a library opens and writes to in pieces (an HTTP request's header,
// then its body): the second piece would otherwise wait for the peer's delayed acknowledgement
// of the first. Connections opened later need another call.
void sendPromptly(std::uint16_t peerPort);

} // namespace platform
