#pragma once

#include "platform/unique_fd.h"

#include <cstdint>
#include <set>
#include <string>
#include <tuple>

// Whether the machine's IPv4 default route went away and came back between two looks. Linux
// takes every IPv4 route through a link away, without a word on rtnetlink, when the link goes
// down or loses its last address; a route that a program added through the link's gateway
// towards a far host (OpenVPN's to its server) does not come back with the link and its default
// route, although on Windows it would, since there a link keeps its routes through such a drop.
// A look at the routing table every few seconds misses a drop shorter than that, so between
// looks the watch reads the kernel's link, address and route messages.
namespace platform {

class DefaultRouteWatch {
public:
    // A default route: its metric, the interface index of its link and its gateway (empty when
    // the route is on-link). Among several, those of the lowest metric are in use.
    using Route = std::tuple<std::uint32_t, std::uint32_t, std::string>;

    // Starts following the kernel's messages at once; what happens from now on counts.
    DefaultRouteWatch();
    DefaultRouteWatch(const DefaultRouteWatch&) = delete;
    DefaultRouteWatch& operator=(const DefaultRouteWatch&) = delete;

    // Looks at what happened since the last look. True, once, when the default route in use
    // outside the link with index `tunnelIndex` (a tunnel's own routes never count) went away
    // since the watch began (deleted, moved to another gateway, or taken with its link when the
    // link went down or lost an IPv4 address) and a default route outside that link is in place
    // now. A default route beside the one in use may come and go: nothing went through it.
    bool cameBack(std::uint32_t tunnelIndex);

    // Forgets a default route that went away and has not come back: only what happens from now
    // on counts, for the tunnel on the link with index `tunnelIndex` (0: none yet).
    void restart(std::uint32_t tunnelIndex = 0);

private:
    // Reads the messages waiting; true when one says that a default route in use outside the
    // tunnel went away (or when some were lost: the kernel had more than the socket could hold).
    bool readMessages(std::uint32_t tunnelIndex);
    // The default routes outside the tunnel now; false, leaving `routes` alone, when the kernel
    // could not be asked.
    bool defaultRoutes(std::uint32_t tunnelIndex, std::set<Route>& routes) const;
    static std::set<Route> inUse(const std::set<Route>& routes);

    UniqueFd m_socket;         // invalid when the kernel would not let us follow it: looks alone
    std::set<Route> m_inUse;   // the default routes in use outside the tunnel at the last look
    bool m_away = false;       // one of them went away, and no default route has been back since
};

} // namespace platform
