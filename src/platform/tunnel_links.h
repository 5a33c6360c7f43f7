#pragma once

#include <memory>
#include <optional>
#include <string>

// A tunnel's link with its addresses and routes, set up and taken down through rtnetlink in the
// caller's network namespace (Windows: the adapter and routes a tunnel service makes). Every call
// is one kernel request on one socket; no other program runs.
namespace platform {

// A numeric IPv4 or IPv6 address (canonical text) with a prefix length.
struct IpPrefix {
    std::string address;
    unsigned length = 0;
};

struct LinkFacts {
    int index = 0;
    std::string kind; // rtnetlink link kind ("wireguard"); empty for a plain device (tun)
};

// How the kernel sends packets toward an address now.
struct RoutePath {
    std::string gateway; // numeric next hop; empty when the address is on the link itself
    int index = 0;
    std::string device;
};

// Calls return 0 or the kernel's errno (ETIMEDOUT when it did not answer in time).
class TunnelLinks {
public:
    // Throws std::system_error when the kernel cannot be asked at all.
    TunnelLinks();
    ~TunnelLinks();
    TunnelLinks(const TunnelLinks&) = delete;
    TunnelLinks& operator=(const TunnelLinks&) = delete;

    // ENODEV when there is no link called `name`.
    int findLink(const std::string& name, LinkFacts& link);
    // A kernel WireGuard link (EOPNOTSUPP when the kernel has none); never replaces a link.
    int createWireGuardLink(const std::string& name);
    int deleteLink(int index);
    // Never replaces an address the link has (EEXIST).
    int addAddress(int index, const IpPrefix& address);
    // Sets the link up, with `mtu` when given.
    int setUp(int index, std::optional<unsigned> mtu);

    // The route the kernel takes toward the numeric `address`; EHOSTUNREACH when that is no
    // unicast route (the address is local, unreachable, prohibited or a black hole).
    int routeTo(const std::string& address, RoutePath& path);
    // Adds a unicast route of the main table toward `destination` through `path` (a gateway when
    // it names one, else on the link), tagged with `protocol`. Never replaces a route (EEXIST).
    int addRoute(const IpPrefix& destination, const RoutePath& path, unsigned char protocol);
    // Removes every route of the main table, IPv4 and IPv6, that `protocol` tags; 0 also when
    // there was none.
    int removeRoutes(unsigned char protocol);

private:
    struct Socket;
    std::unique_ptr<Socket> m_socket;
};

} // namespace platform
