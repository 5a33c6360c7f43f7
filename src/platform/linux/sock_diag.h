#pragma once

// Internal to the platform layer: one question to the kernel's socket table (sock_diag) about one
// socket of this network namespace, shared by the facilities that must know who owns the socket
// at the other end of a local link.

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <optional>

namespace platform::sockdiag {

// Where one end of a socket is: address and port, network byte order as sock_diag keeps them.
struct End {
    int family = 0;
    unsigned char address[16] = {};
    in_port_t port = 0;
};

// The end `address` names; nothing for a family other than IPv4 and IPv6.
std::optional<End> endOf(const sockaddr_storage& address);

// A socket as the kernel's table shows it: its own end, its peer's end and the user who made it.
struct Entry {
    End local;
    End remote;
    uid_t owner = 0;
};

// The socket of `protocol` (IPPROTO_TCP or IPPROTO_UDP) that the kernel's exact lookup finds for
// the pair (`first`, `second`), in the order sock_diag's request id names them (each protocol
// reads them its own way); nothing when the kernel knows no such socket or could not be asked.
// Callers check that the entry is the socket they meant.
std::optional<Entry> find(int protocol, const End& first, const End& second);

} // namespace platform::sockdiag
