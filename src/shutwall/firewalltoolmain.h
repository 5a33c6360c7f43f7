#pragma once

#include "shutwall/filterset.h"

#include <ostream>

namespace Vaxon::ShutWall {

// The whole run of the tool: parse, print, remove everything, install again when enabling.
// Returns 0 when the last operation succeeded, 1 when it failed, -1 for a wrong command line.
int firewallToolMain(int argc, const char* const* argv, AdapterLuidSource adapters, std::ostream& out,
                     std::ostream& err);

} // namespace Vaxon::ShutWall
