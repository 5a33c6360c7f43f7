#pragma once

#include <string>
#include <string_view>

// Where the system keeps its files. Every machine-wide path derives from systemRoot(), so one
// environment variable (VAXO_SYSTEM_ROOT) moves a whole installation into a sandbox.
namespace platform {

// VAXO_SYSTEM_ROOT when set and not empty, else "/".
std::string systemRoot();

// The system root joined with a relative path ("var/lib" -> "/var/lib").
std::string underSystemRoot(std::string_view relative);

// The machine-wide application data folder (Windows: ProgramData).
std::string commonAppDataPath();

// "<common app data>/VAXO/config": tunnel configuration and password files written by the GUI.
std::string tunnelConfigDirectory();
// "<common app data>/VAXO/log": logs of the service and the tools.
std::string sharedLogDirectory();
// "<common app data>/VAXO/route": the saved default route.
std::string routeDirectory();
// "<common app data>/dnskeeper/VAXO-DNS.ini": the DNS tool's saved settings.
std::string dnsKeeperConfigPath();

// Runtime folder for sockets and lock files ("<root>/run").
std::string runtimeDirectory();
// The local message pipe called `name` ("<root>/run/<name>.sock").
std::string pipeSocketPath(std::string_view name);
// Where service units live ("<root>/etc/systemd/system").
std::string serviceUnitDirectory();
// Where programs are registered by file name (Windows: the App Paths key).
std::string appPathsDirectory();

// The running program's file, read from /proc/self/exe (never argv[0]). Empty when unknown.
std::string programFilePath();
// The folder of the running program. Empty when unknown.
std::string programDirectory();

// Maps a program name as the Windows build knows it to the file in our program folder:
// "shutwall.exe" -> "shutwall", "logoff.bat" -> "logoff.sh"; other names are unchanged.
std::string programFileName(std::string_view windowsName);

} // namespace platform
