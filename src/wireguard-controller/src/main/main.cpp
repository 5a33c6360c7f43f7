#include "main/command_line.h"
#include "main/controller.h"
#include "main/fatal_error.h"
#include "platform/console_signals.h"

#include <iostream>

using namespace Vaxon::WgPilot;

int main(int argc, char* argv[])
{
    // Before any thread exists, so that a stop signal waits for the trap instead of killing us
    // halfway through setting the tunnel up.
    platform::blockConsoleSignals();
    // Our lines and those of the programs we start share the log: never keep ours in a buffer.
    std::cout << std::unitbuf;

    const ParsedCommandLine parsed = parse_command_line(argc, argv, std::cout, std::cerr);
    if (!parsed.commandLine)
        return parsed.exitCode;

    try {
        if (parsed.commandLine->subcommand == CommandLine::Subcommand::Run)
            return run_controller(*parsed.commandLine);
        return terminate_controller(*parsed.commandLine);
    } catch (const FatalError& error) {
        std::cerr << "Error: " << error.what() << std::endl;
        return kFatalExitCode;
    }
}
