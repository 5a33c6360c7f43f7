#pragma once

#include <string>

// The IPv6 protocol binding of network adapters (Windows: the "ms_tcpip6" component bound to an
// adapter). Linux switches IPv6 per link with the disable_ipv6 setting of the link.
namespace platform {

// Resolves an adapter as callers name it (an interface name, or the adapter instance id of
// network_adapters.h) to an existing link of the namespace. Texts that are not plain link names
// ("/" in them, ".", "..", "all", "default") never resolve.
bool resolveAdapter(const std::string& adapter, std::string& interfaceName);

// Binds or unbinds IPv6 on the link. 0 or an errno.
int setIpv6Binding(const std::string& interfaceName, bool enable);
// Whether IPv6 is bound to the link; false also when the link is unknown.
bool ipv6Bound(const std::string& interfaceName);

} // namespace platform
