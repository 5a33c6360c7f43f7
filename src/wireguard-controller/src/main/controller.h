#pragma once

#include "main/command_line.h"
#include "platform/output_redirection.h"

#include <memory>
#include <string>

namespace Vaxon::WgPilot {

// Sends standard output (and so the output of every program the controller starts) to the log
// file, emptied first, for as long as the returned object lives. Throws FatalError.
std::unique_ptr<platform::StdoutRedirection> redirect_stdout_to_log(const std::string& path);

// "<roaming app data>/VAXO/client/config/wg-vaxo.conf". Throws FatalError when the folder of
// the account is unknown.
std::string wireguard_conf_path();

// Waits for Ctrl-C, Ctrl-Break or a close request. Throws FatalError when the trap cannot be set.
void trap_signals();

// The `run` flow; returns the exit code. Throws FatalError.
int run_controller(const CommandLine& commandLine);
// The `terminate` flow; returns the exit code. Throws FatalError.
int terminate_controller(const CommandLine& commandLine);

} // namespace Vaxon::WgPilot
