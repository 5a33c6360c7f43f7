/*
 * Turns the program's arguments into either a filled CommandLine or an exit code, with the help,
 * version or error text already written. The words are split at the subcommand, and each side is
 * parsed against its own option table, so an option is accepted only on its own side. Parsing
 * takes two steps: parse() stores the values, and po::notify later throws when a required one is
 * missing. A po::error from either step ends in reject(), and the result's commandLine stays empty
 * unless everything succeeded.
 */
#include "main/command_line.h"

#include <boost/program_options.hpp>

#include <string_view>
#include <vector>

namespace Vaxon::WgPilot {

namespace {

namespace po = boost::program_options;

constexpr const char* kProgram = "wg-pilot";
constexpr const char* kVersion = "1.0";

po::options_description topLevelOptions()
{
    po::options_description options("Options");
    options.add_options()
        ("log,l", po::value<std::string>()->value_name("LOG_FILE")->required(), "Log file")
        ("help,h", "Print help")
        ("version,V", "Print version");
    return options;
}

po::options_description runOptions()
{
    po::options_description options("Options");
    options.add_options()
        ("config,c", po::value<std::string>()->value_name("CONFIG_FILE")->required(), "WireGuard configuration file")
        ("wg-log,w", po::value<std::string>()->value_name("WG_LOG_FILE")->required(), "WireGuard Log file")
        ("key,k", po::value<std::string>()->value_name("SYMMETRIC_KEY")->required(), "AES key to encrypt data")
        ("help,h", "Print help");
    return options;
}

po::options_description terminateOptions()
{
    po::options_description options("Options");
    options.add_options()("help,h", "Print help");
    return options;
}

void printUsage(std::ostream& out)
{
    out << "Usage: " << kProgram << " --log <LOG_FILE> <COMMAND>\n\n"
        << "Commands:\n"
        << "  run        A subcommand for running controller\n"
        << "  terminate  A subcommand for terminating controller and connection\n\n"
        << topLevelOptions();
}

// Writes to `err` only and hands back the usage exit code, so a caller can report and set
// parsed.exitCode in one statement.
int reject(std::ostream& err, const std::string& message)
{
    err << "error: " << message << "\n\nUsage: " << kProgram << " --log <LOG_FILE> <COMMAND>\n\n"
        << "For more information, try '--help'.\n";
    return kUsageExitCode;
}

// Index of the subcommand: the first word that is neither an option nor the value of --log.
std::size_t subcommandIndex(const std::vector<std::string>& arguments)
{
    // For `--log a.txt run --config c`, index 0 is --log, its value at 1 is stepped over, and
    // "run" gives 2. Without a subcommand the result is size(), which the caller tests for.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--log" || argument == "-l") {
            // Steps over the value too, so that a log file called "run" is not taken for the
            // subcommand. The form `--log=a.txt` is a single word and needs no skip. With --log as
            // the last word the index passes the end, and the parser then reports the missing
            // value.
            ++i;
            continue;
        }
        if (argument.empty() || argument[0] != '-' || argument == "-")
            return i;
    }
    return arguments.size();
}

po::variables_map parse(const std::vector<std::string>& arguments, const po::options_description& options)
{
    // No positional arguments at all: a stray word is an error, not a silent extra.
    const po::positional_options_description none;
    po::variables_map values;
    // Unknown options and missing option values throw here; absent required options do not until
    // po::notify is called on the map.
    po::store(po::command_line_parser(arguments).options(options).positional(none).run(), values);
    return values;
}

} // namespace

ParsedCommandLine parse_command_line(int argc, const char* const argv[], std::ostream& out, std::ostream& err)
{
    // Drops the program name; with argc 0 the range is empty instead of starting past its end.
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const std::size_t split = subcommandIndex(arguments);
    const std::vector<std::string> topArguments(arguments.begin(), arguments.begin() + static_cast<long>(split));

    ParsedCommandLine parsed;
    try {
        po::variables_map top = parse(topArguments, topLevelOptions());
        // Tested before any po::notify, so that help and version work without the required --log.
        if (top.count("help")) {
            printUsage(out);
            return parsed;
        }
        if (top.count("version")) {
            out << kProgram << " " << kVersion << "\n";
            return parsed;
        }

        if (split == arguments.size()) {
            // Throws when --log is missing, so that error is reported ahead of the missing
            // subcommand.
            po::notify(top);
            parsed.exitCode = reject(err, "a subcommand is required ('run' or 'terminate')");
            return parsed;
        }

        const std::string& name = arguments[split];
        const std::vector<std::string> subArguments(arguments.begin() + static_cast<long>(split) + 1, arguments.end());
        CommandLine commandLine;
        if (name == "run") {
            const po::options_description options = runOptions();
            po::variables_map values = parse(subArguments, options);
            if (values.count("help")) {
                out << "A subcommand for running controller\n\nUsage: " << kProgram
                    << " --log <LOG_FILE> run --config <CONFIG_FILE> --wg-log <WG_LOG_FILE> --key <SYMMETRIC_KEY>\n\n"
                    << options;
                return parsed;
            }
            // The top-level options are checked first: if both --log and --config are missing, the
            // error names --log.
            po::notify(top);
            po::notify(values);
            commandLine.subcommand = CommandLine::Subcommand::Run;
            commandLine.config_file = values["config"].as<std::string>();
            commandLine.wg_log_file = values["wg-log"].as<std::string>();
            commandLine.symmetric_key = values["key"].as<std::string>();
        } else if (name == "terminate") {
            const po::options_description options = terminateOptions();
            po::variables_map values = parse(subArguments, options);
            if (values.count("help")) {
                out << "A subcommand for terminating controller and connection\n\nUsage: " << kProgram
                    << " --log <LOG_FILE> terminate\n\n" << options;
                return parsed;
            }
            po::notify(top);
            commandLine.subcommand = CommandLine::Subcommand::Terminate;
        } else {
            parsed.exitCode = reject(err, "unrecognized subcommand '" + name + "'");
            return parsed;
        }
        commandLine.log_file = top["log"].as<std::string>();
        // Set last, so an exception from any step above leaves commandLine empty and the caller
        // exits with the code from reject().
        parsed.commandLine = std::move(commandLine);
    } catch (const po::error& error) {
        parsed.exitCode = reject(err, error.what());
    }
    return parsed;
}

} // namespace Vaxon::WgPilot
