#pragma once

#include <string>

// The current user's launch-at-logon entries (Windows: values under the user's "Run" key).
// Linux keeps them as XDG autostart files: "<config home>/autostart/<name>.desktop".
namespace platform {

// The file that holds the entry `name`; empty when the user's configuration folder is unknown.
std::string launchAtLogonPath(const std::string& name);

// Writes (replacing any earlier one) or removes the entry `name`, which starts `programPath`
// without arguments. Removing an absent entry succeeds. `error` holds an errno on failure;
// a name or path that cannot be written safely is refused with EINVAL.
bool setLaunchAtLogon(const std::string& name, const std::string& programPath, bool enabled, int& error);

} // namespace platform
