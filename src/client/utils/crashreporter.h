#pragma once

#include <string>

namespace Vaxon {
namespace Utils {

// Starts crash reporting: the handler program at `handlerPath` uploads the reports that a crash
// of this process leaves in `databasePath` to `uploadAddress` (the collector's project address,
// never logged). Call it first in main, before the toolkit's application object exists. Returns
// true when reporting runs; the program runs on either way.
bool initCrashReporter(const std::string& databasePath, const std::string& handlerPath,
                       const std::string& uploadAddress);

// The handler program main hands to initCrashReporter: "crashpad_handler" in the program
// folder, found from the running image itself. The first command-line argument cannot serve:
// whoever starts the program chooses it (a bare name, a link elsewhere).
std::string crashHandlerPath();

// Stops crash reporting; the handler program sends what is pending and ends.
void shutdownCrashReporter();

// The user id sent with every report: an id of this machine that only this application uses,
// never the system's machine id itself. Empty when the machine id cannot be read.
std::string readMachineGuid();

// The environment a report names for a build from `sourceBranch`: "release" for "master",
// "development" for any other branch.
std::string crashReportEnvironment(const std::string& sourceBranch);

} // namespace Utils
} // namespace Vaxon
