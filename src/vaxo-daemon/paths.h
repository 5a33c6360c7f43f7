#pragma once

#include <string>

// Where the service finds its folders and the programs it starts. Nothing is cached: every
// call derives the path again.
namespace Vaxon::Daemon {

std::string programDirectory();
// The machine-wide application data folder; empty when it cannot be found.
std::string commonAppDataPath();
// The shared log folder of the service and its tools.
std::string logDirectory();
// The DNS tool's saved settings ("VAXO-DNS.ini").
std::string dnsConfigPath();

} // namespace Vaxon::Daemon
