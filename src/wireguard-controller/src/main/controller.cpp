#include "main/controller.h"

#include "main/configuration_copy.h"
#include "main/fatal_error.h"
#include "main/status_lines.h"
#include "main/stop_channel.h"
#include "main/wireguard_platform.h"
#include "platform/console_signals.h"
#include "platform/program_processes.h"
#include "platform/user_paths.h"

#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace Vaxon::WgPilot {

std::unique_ptr<platform::StdoutRedirection> redirect_stdout_to_log(const std::string& path)
{
    try {
        return std::make_unique<platform::StdoutRedirection>(path);
    } catch (const std::system_error& error) {
        throw FatalError(path, error.code());
    }
}

std::string wireguard_conf_path()
{
    const std::optional<std::string> appData = platform::roamingAppDataPath();
    if (!appData)
        throw FatalError("cannot determine the configuration folder of this account");
    return (fs::path(*appData) / "VAXO" / "client" / "config" / (std::string(kTunnelName) + ".conf")).string();
}

void trap_signals()
{
    std::mutex mutex;
    std::condition_variable wake;
    bool waiting = true;
    try {
        const platform::ConsoleSignalTrap trap([&](platform::ConsoleSignal signal) {
            std::cout << std::string("Received signal ") + platform::consoleSignalName(signal) + "\n";
            std::lock_guard<std::mutex> lock(mutex);
            waiting = false;
            wake.notify_all();
        });
        std::cout << "Press Ctrl-C, Ctrl-Break, or cleanly kill the process via WM_CLOSE.\n";
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return !waiting; });
    } catch (const std::system_error& error) {
        throw FatalError("cannot trap console signals", error.code());
    }
}

int run_controller(const CommandLine& commandLine)
{
    // The tunnel service programs started below belong to this controller's process group, so
    // that a `terminate` ends them with it instead of letting an install go on unwatched.
    platform::leadOwnProcessGroup();
    const auto redirection = redirect_stdout_to_log(commandLine.log_file);

    ConfigurationCopy copy(commandLine.config_file, wireguard_conf_path());
    const WireguardState state = start_wireguard(copy.path());
    // The tunnel service has read it: the private key stays on disk no longer than that.
    copy.remove();

    // Declared before the channel so that, on any early exit, the sender goes first and the
    // thread sees its end instead of being joined while it still waits for a message.
    std::optional<NetifStatisticsThread> statistics;
    auto [stopSender, stopReceiver] = StopChannel::create();
    statistics.emplace(state.netif, commandLine.symmetric_key, state, std::move(stopReceiver));

    trap_signals();

    stopSender.send();
    statistics->join();

    stop_wireguard();
    send_status_line(">DISCONNECTED:");
    return 0;
}

int terminate_controller(const CommandLine& commandLine)
{
    const auto redirection = redirect_stdout_to_log(commandLine.log_file);
    // The controllers first, with the tunnel service programs they started: one of them halfway
    // through its install would otherwise bring the tunnel up again after it was removed.
    stop_all_controllers();
    // A controller ended while it installed had no chance to remove its copy of the key.
    try {
        ConfigurationCopy::removeLeftover(wireguard_conf_path());
    } catch (const FatalError&) {
        // No folder of this account: no copy either.
    }
    stop_wireguard();
    return 0;
}

} // namespace Vaxon::WgPilot
