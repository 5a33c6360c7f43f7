#pragma once

#include <optional>
#include <string>

// Folders of the account that runs the program.
namespace platform {

// The account's roaming application data (Windows: FOLDERID_RoamingAppData; Linux: the XDG
// configuration home, $XDG_CONFIG_HOME or ~/.config). nullopt when no absolute folder is known.
std::optional<std::string> roamingAppDataPath();

} // namespace platform
