#pragma once

#include <QStringList>

namespace Vaxon::Controller {

// Exit codes of the tool (a process sees -1 as 255 and -2 as 254).
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = -1;
inline constexpr int kExitWrongArguments = -2;

// Runs the command of `arguments` (the command line without the program) and returns the exit
// code. `programName` is the program's file name for the usage text.
int runCommand(const QString& programName, const QStringList& arguments);

int runInit();
int runInstall();
int runFinalize();
int runIpv6Binding(const QStringList& arguments);
int runRoute(const QStringList& arguments);

} // namespace Vaxon::Controller
