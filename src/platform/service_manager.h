#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The system's service manager as the service's installer sees it. Windows keeps services in
// the service control manager's database; here a service is a systemd unit file
// "<name>.service" with an enable link in multi-user.target.wants, both under the system root's
// etc/systemd/system. Errors are system error numbers (errno values).
namespace platform {

struct ServiceDefinition {
    std::string name;        // unit name without ".service"
    std::string displayName; // shown by the manager; may be empty
    std::string description; // may be empty
    std::string programPath; // absolute path of the program the service runs
    std::vector<std::string> arguments;
    // Limits of the service and everything it starts; 0 leaves the manager's default.
    unsigned maxOpenFiles = 0; // descriptors per process
    unsigned maxTasks = 0;     // processes and threads in all
};

// A name systemd accepts for a plain unit: letters, digits and ":-_.\", not starting with a dot,
// short enough for "<name>.service" to fit systemd's 255-character limit.
bool isValidServiceName(std::string_view name);

// The unit file's text, or nothing when a value cannot be written into a unit file safely
// (a control character, a line-continuing trailing backslash, a program path that systemd
// refuses as an executable name).
std::optional<std::string> serviceUnitText(const ServiceDefinition& service);

// Writes the unit and enables it for automatic start. EEXIST when a unit of that name exists,
// EINVAL for a bad name or text; nothing stays behind on failure.
std::error_code createService(const ServiceDefinition& service);

// Removes the unit and its enable link. ENOENT when no unit of that name exists.
std::error_code deleteService(std::string_view name);

// Registers a program under its file name (Windows: the App Paths key), as the link
// usr/local/bin/<file name> -> program. An earlier link of that name is replaced; any other
// file of that name is left alone (EEXIST).
std::error_code registerProgramPath(const std::string& programPath);

// Removes the registration of `fileName`. ENOENT when there is none; a file of that name that
// is not a link was never ours and stays (EPERM).
std::error_code unregisterProgramPath(std::string_view fileName);

} // namespace platform
