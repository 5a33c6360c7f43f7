#pragma once

#include "main/wireguard_state.h"

#include <cstdint>
#include <optional>
#include <string>

// Everything the controller asks of the operating system: the tunnel service, the other
// controller processes and the tunnel adapter's counters. Each command's line and status are
// printed, so they land in the controller's log.
namespace Vaxon::WgPilot {

// Tunnel and adapter name; the tunnel service takes it from the configuration file's base name.
inline constexpr const char* kTunnelName = "wg-vaxo";

struct NetifStatistics {
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
};

// Removes a previous tunnel service, reads the state the GUI is told about from the configuration
// copy at `configPath`, and installs the tunnel service the copy describes.
// Throws FatalError, before anything is installed, when the copy cannot be read or its state does
// not fit in a status line; and when the tunnel service program cannot be started.
WireguardState start_wireguard(const std::string& configPath);

// Removes the tunnel service "wg-vaxo". Throws FatalError when its program cannot be started.
void stop_wireguard();

// Ends, by force, every other process of this controller's program file (also one whose file an
// upgrade replaced meanwhile), together with the tunnel service programs it started, and waits
// for them to end. Throws FatalError when the process list cannot be read.
void stop_all_controllers();

// The adapter's (received, sent) byte totals; nullopt ("Cannot get statistics info") when the
// adapter does not exist. Throws FatalError when the counters cannot be asked for at all.
std::optional<NetifStatistics> netif_statistics(const std::string& netif);

// Whether the adapter has made a handshake with its server; nullopt when that cannot be asked.
std::optional<bool> netif_handshake_made(const std::string& netif);

// "exit code: N"; codes with the top bit set are written in hexadecimal.
std::string exit_status_text(std::uint32_t exitCode);

} // namespace Vaxon::WgPilot
