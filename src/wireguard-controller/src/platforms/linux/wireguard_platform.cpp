/*
 * Carries out the controller's system requests on Linux by running the tunnel service program and
 * by asking the platform helpers about processes and links. Starting a tunnel first removes the
 * old service, then reads and checks the configuration copy, and only then installs the new one. A
 * program that cannot be started ends in a FatalError, whereas an exit code is merely printed. The
 * printed command lines keep the Windows wording, whatever is really run.
 */
#include "main/wireguard_platform.h"

#include "main/fatal_error.h"
#include "main/status_lines.h"
#include "platform/link_statistics.h"
#include "platform/program_processes.h"
#include "platform/program_run.h"
#include "platform/system_paths.h"
#include "platform/wireguard_device.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <system_error>
#include <vector>

namespace Vaxon::WgPilot {

namespace {

// Exit code taskkill gives when no process matched.
constexpr int kNoProcessFound = 128;

// A folder set at build time wins; an empty setting means the folder this program runs from.
std::string installFolder()
{
    const std::string configured = WG_PILOT_INSTALL_FOLDER;
    return configured.empty() ? platform::programDirectory() : configured;
}

std::string tunnelServiceProgram()
{
    return installFolder() + "/" + platform::programFileName("wireguard.exe");
}

// Runs the tunnel service program with `arguments`; the log shows the command as the product
// knows it ("wireguard.exe ...") and the status. The exit code is only reported.
void runTunnelService(const std::string& label, const std::string& commandLine,
                      const std::vector<std::string>& arguments, const std::string& fatalMessage)
{
    // Printed before the run, so the log names the command even when the program cannot be
    // started.
    std::cout << label + " command : " + commandLine + "\n";
    std::vector<std::string> argv{tunnelServiceProgram()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const platform::ProgramResult result = platform::runProgram(argv);
    // Only a failed start throws. A program that ran and returned an error code gets its status
    // printed, and the caller carries on.
    if (!result.started)
        throw FatalError(fatalMessage, std::error_code(result.error, std::generic_category()));
    std::cout << label + " status : " + exit_status_text(static_cast<std::uint32_t>(result.exitCode)) + "\n";
}

} // namespace

// 128 gives "exit code: 128", and a result of -1, cast to 0xffffffff by the callers here, gives
// "exit code: 0xffffffff".
std::string exit_status_text(std::uint32_t exitCode)
{
    char text[32];
    if (exitCode & 0x80000000u)
        std::snprintf(text, sizeof(text), "0x%x", exitCode);
    else
        std::snprintf(text, sizeof(text), "%u", exitCode);
    return std::string("exit code: ") + text;
}

WireguardState start_wireguard(const std::string& configPath)
{
    stop_wireguard();

    // Read, and checked against what a status line carries, before the tunnel exists: a
    // configuration the GUI could not be told about must leave nothing behind.
    std::ifstream config(configPath, std::ios::binary);
    if (!config)
        throw FatalError("cannot open the WireGuard configuration copy " + configPath,
                         std::error_code(errno, std::generic_category()));
    std::vector<char> buffer(8192);
    config.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    WireguardState state;
    try {
        state = read_wireguard_state(config, kTunnelName);
    } catch (const std::ios_base::failure&) {
        throw FatalError("cannot read the WireGuard configuration copy " + configPath,
                         std::error_code(EIO, std::generic_category()));
    }
    // Has to stay ahead of the install: a throw here leaves no new tunnel behind, though the
    // previous one is already removed by then.
    check_push_reply_line(state);

    // The path is handed over as an argument of its own, so spaces in it do not split it; the
    // joined text is only for the log.
    runTunnelService("WireGuard Start", "wireguard.exe /installtunnelservice " + configPath,
                     {"/installtunnelservice", configPath}, "failed to start WireGuard process");
    std::cout << ">>> " + dump(state);
    return state;
}

// An error code from the uninstall does not throw, which lets start_wireguard call this without
// first checking that a service exists.
void stop_wireguard()
{
    runTunnelService("WireGuard Stop", std::string("wireguard.exe /uninstalltunnelservice ") + kTunnelName,
                     {"/uninstalltunnelservice", kTunnelName}, "failed to stop WireGuard process");
}

void stop_all_controllers()
{
    const std::string label = "WireGuard Controllers Stop";
    // No taskkill runs here: the line is only printed, and killOtherProcessesOf does the work.
    std::cout << label + " command : taskkill /f /im wg-pilot.exe\n";
    platform::KillReport report;
    try {
        report = platform::killOtherProcessesOf(platform::programFilePath());
    } catch (const std::system_error& error) {
        throw FatalError("failed to stop WireGuard Controller processes", error.code());
    }
    // Rebuilds a taskkill-like exit code from the counts: none found gives 128, 3 found and 3
    // killed gives 0, 3 found and 2 killed gives 1.
    const int exitCode = report.found == 0 ? kNoProcessFound : (report.killed == report.found ? 0 : 1);
    std::cout << label + " status : " + exit_status_text(static_cast<std::uint32_t>(exitCode)) + "\n";
}

std::optional<NetifStatistics> netif_statistics(const std::string& netif)
{
    std::optional<platform::LinkCounters> counters;
    try {
        counters = platform::linkCounters(netif);
    } catch (const std::system_error& error) {
        throw FatalError("failed to stop WireGuard process", error.code());
    }
    // A missing adapter is an ordinary answer for the caller to handle, unlike a failed query,
    // which has thrown above.
    if (!counters)
        return std::nullopt;
    return NetifStatistics{counters->receivedBytes, counters->sentBytes};
}

std::optional<bool> netif_handshake_made(const std::string& netif)
{
    return platform::wireGuardHandshakeMade(netif);
}

} // namespace Vaxon::WgPilot
