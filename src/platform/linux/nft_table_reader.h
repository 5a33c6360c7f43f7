#pragma once

// Internal to the platform layer: what the filter engine knows of its table before a change (the
// table's comment, its chains' comments, each rule's handle and comment), read from the kernel
// over netlink. A listing through libnftables tells the same, but first fills its whole cache
// (every anonymous set and its elements, the links for the interface names) and prints every
// rule as text that is only read back for its handle and comment: several times the work of a
// removal itself.

#include "platform/linux/filter_engine_nft.h"

#include <cstdint>
#include <string>

namespace platform::nft {

// The state of `inet <table>`: 0 with `state` filled (exists false when there is no such table),
// or an errno (EPERM without CAP_NET_ADMIN in the caller's network namespace). Chains and their
// rules come in the kernel's order; a change of the ruleset while it is read starts the read again.
int readTableState(const std::string& table, TableState& state);

// The generation of the namespace's ruleset, which every change of it raises; 0 or an errno.
int readRulesetGeneration(std::uint32_t& generation);

} // namespace platform::nft
