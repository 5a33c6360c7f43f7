#pragma once

#include <string>

// The machine's IPv4 routing table, in the shape of the Windows `route` program's default-route
// commands: a default route (0.0.0.0 mask 0.0.0.0) through a gateway on an interface, with a metric.
// Changes go to the kernel's main table through rtnetlink, in the caller's network namespace.
namespace platform {

enum class RouteChange { Add, Delete };

struct RouteChangeResult {
    // The kernel answered (the change was handed over and a reply came back in time).
    bool finished = false;
    // The kernel made the change.
    bool applied = false;
    // The kernel's reason when it refused, empty when it made the change.
    std::string message;
};

// Adds or deletes the default route via `gateway` (dotted IPv4) on the interface with index
// `interfaceIndex` (0: the kernel picks the interface by the gateway) with `metric`.
// An add never replaces a route that is already there: another default route with the same
// metric stays beside the new one, and only the very same route makes it fail. A delete removes
// only a route that matches every given value. On a point-to-point or no-ARP link (tun, WireGuard), where a next
// hop means nothing, the route is added on-link, so a gateway outside the link's network is
// taken; on any other link such a gateway is refused.
RouteChangeResult changeDefaultRoute(RouteChange change, const std::string& gateway, int interfaceIndex,
                                     unsigned metric);

// Whether the main table holds the default route via `gateway` with `metric`, on the interface
// with index `interfaceIndex` (0: on any). False also when the kernel could not be asked.
bool defaultRouteInPlace(const std::string& gateway, int interfaceIndex, unsigned metric);

// The next hop of the route the kernel takes toward the dotted IPv4 `destination` now, as dotted
// text; empty when the destination is reached without a gateway, no route leads there or the
// kernel could not be asked.
std::string bestRouteGateway(const std::string& destination);

} // namespace platform
