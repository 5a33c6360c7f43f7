#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace Vaxon::WgPilot {

struct CommandLine {
    enum class Subcommand { Run, Terminate };

    std::string log_file;
    Subcommand subcommand = Subcommand::Run;
    // `run` only:
    std::string config_file;
    std::string wg_log_file;
    std::string symmetric_key;
};

struct ParsedCommandLine {
    // Set when there is work to do; otherwise the program ends at once with `exitCode`
    // (0 after help or version on `out`, 2 after a rejected command line on `err`).
    std::optional<CommandLine> commandLine;
    int exitCode = 0;
};

inline constexpr int kUsageExitCode = 2;

ParsedCommandLine parse_command_line(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

} // namespace Vaxon::WgPilot
