#pragma once

#include <string>
#include <vector>

// The IPv6 protocol binding of network adapters (Windows: the "ms_tcpip6" component bound to an
// adapter). Linux switches IPv6 per link with the disable_ipv6 setting of the link.
namespace platform {

// Resolves an adapter as callers name it (an interface name, or the adapter instance id of
// network_adapters.h) to an existing link of the namespace. Texts that are not plain link names
// ("/" in them, ".", "..", "all", "default") and the loopback link never resolve.
bool resolveAdapter(const std::string& adapter, std::string& interfaceName);

// Binds or unbinds IPv6 on the link (EINVAL for the loopback link). Unbinding keeps what the link
// had that the kernel does not make by itself (addresses, routes, multipath ones too, with their
// lifetimes); binding again hands it back, less the time in between. 0 or an errno.
int setIpv6Binding(const std::string& interfaceName, bool enable);
// Whether IPv6 is bound to the link; false also when the link is unknown.
bool ipv6Bound(const std::string& interfaceName);

struct Ipv6BindingEntry {
    std::string instanceId;    // adapterInstanceId of the link (network_adapters.h)
    std::string interfaceName;
    std::string componentId;   // as listAdapterClass reports it
    bool bound = false;
};

// Every adapter of the namespace with its IPv6 binding, in interface index order. Loopback is
// not a network adapter here (Windows does not list it either): switching IPv6 off on it would
// take ::1 away from every local service. False with the errno in `error` when the kernel
// cannot be asked.
bool listIpv6Bindings(std::vector<Ipv6BindingEntry>& entries, int& error);

} // namespace platform
