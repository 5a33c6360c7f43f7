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

// The program `fileName` ("wg-pilot.exe", "logoff.bat") in the program folder, tried as given
// and then with each PATHEXT extension; only a file the system can run counts. Empty when none.
std::string findProgramFile(const std::string& fileName);
// OpenVPN from the "x64" folder on a 64-bit system, else from "x86"; not tested for existence.
std::string openVpnExePath();
std::string wgPilotExePath();
// The kill-switch tool, by its fixed place in the program folder (not searched).
std::string shutwallExePath();

} // namespace Vaxon::Daemon
