#pragma once

#include <string>
#include <vector>

// The tool's commands, as the service starts it:
//   dnskeeper setdns <DNS list>$save:<adapter settings text>   apply the VPN's servers
//   dnskeeper setdns <adapter settings text>$reset:            put the saved settings back
//   dnskeeper restoredns file                                   the same, from VAXO-DNS.ini only
// Exit codes: 0 applied (the resolver file holds what was asked for), 1 not applied (the file
// or the saved settings could not be read or written), 2 refused (bad command line or values).
namespace dnskeeper {

constexpr int kApplied = 0;
constexpr int kFailed = 1;
constexpr int kRefused = 2;

int run(const std::vector<std::string>& arguments);

} // namespace dnskeeper
