#pragma once

namespace Vaxon::Daemon {

// Service mode: options, install and uninstall, or running under the service manager.
int runService(int argc, char* argv[]);

} // namespace Vaxon::Daemon
