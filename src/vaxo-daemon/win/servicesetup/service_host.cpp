/*
 * Runs the program in service mode: it installs or removes the service when the options ask for
 * that, and otherwise serves under the service manager. runService parses the options first, then
 * takes the single-instance lock and enters the platform host. The host calls
 * ServiceApplicationPrivate, which runs the server on a worker thread while the host's thread
 * waits for the termination request. judgeCommandLine reads the same options beforehand, without
 * logging or acting on them.
 */
#include "vaxo-daemon/win/servicesetup/service_host.h"

#include "vaxo-daemon/child_process.h"
#include "vaxo-daemon/daemon_main.h"
#include "vaxo-daemon/logging.h"

#include "platform/lock_file.h"
#include "platform/service_host.h"
#include "platform/service_manager.h"
#include "platform/system_paths.h"

#include <boost/program_options.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;
namespace po = boost::program_options;

namespace Vaxon::Daemon {

namespace {

// The program name counts too, so seven words may follow it.
constexpr int kMaxArgs = 8;
// The unit's limits fit the cap on the programs the service runs at once: its own few dozen
// descriptors and two per running program stay far below the descriptor limit (which the
// programs inherit as it is), and each program may run a tunnel's worth of threads.
constexpr unsigned kMaxOpenFiles = 1024;
constexpr unsigned kOwnTasks = 64;
constexpr unsigned kTasksPerProgram = 32;
// Counted in bytes, not in characters.
constexpr std::size_t kMaxDescriptionLength = 2047;
constexpr unsigned kHelpWidth = 80;
// Boost takes this as the least width kept for the descriptions, so 40 of the 80 columns are
// theirs. It has to stay below kHelpWidth - 1.
constexpr unsigned kHelpDescriptionColumn = 40;

std::error_code fileNotFound()
{
    return {ENOENT, std::system_category()};
}

bool programExists(const std::string& programPath)
{
    // The overload with an error code does not throw; a path that cannot be examined counts as
    // missing.
    std::error_code error;
    return fs::exists(programPath, error) && !error;
}

// Cut at a character boundary, so that the kept text is still valid UTF-8.
std::string limitedDescription(const std::string& description)
{
    if (description.size() <= kMaxDescriptionLength)
        return description;
    // description[end] is the first byte left out. If a two-byte character lies at 2046 and 2047,
    // end steps back to 2046 and the whole character is dropped.
    std::size_t end = kMaxDescriptionLength;
    while (end > 0 && (static_cast<unsigned char>(description[end]) & 0xC0) == 0x80)
        --end;
    return description.substr(0, end);
}

std::string optionText(const po::variables_map& options, const char* name)
{
    // For options without a default: reading the value of an absent one would throw, so it becomes
    // an empty string here.
    return options.count(name) ? options[name].as<std::string>() : std::string();
}

void addServiceOptions(po::options_description& description, const std::string& programPath)
{
    // The file name without its last extension: "vaxo-daemon.exe" gives the service name
    // "vaxo-daemon".
    const std::string defaultName = fs::path(programPath).stem().string();
    // A name such as ",i" declares a short option only, and Boost stores it under the key "-i".
    // That is why parseServiceOptions asks for "-i" and "-u" with the dash.
    description.add_options()
        ("help", "produce a help message")
        (",i", "install service")
        (",u", "unistall service")
        ("name", po::value<std::string>()->default_value(defaultName), "service name")
        ("display", po::value<std::string>(), "service display name (optional, installation only)")
        ("description", po::value<std::string>(), "service description (optional, installation only)");
}

// The options of a command line (the program name first).
po::variables_map parsedOptions(const std::vector<std::string>& args, const po::options_description& description)
{
    // The program name is skipped; an empty list is tested first because begin() + 1 would be out
    // of range for it.
    const std::vector<std::string> arguments(args.empty() ? args.end() : args.begin() + 1, args.end());
    // No option takes stray words: "vaxo-daemon install" is an error, not a service start.
    const po::positional_options_description noPositionals;
    po::variables_map options;
    // Throws a po::error for an unknown option, a missing value or a stray word. It is not caught
    // here: judgeCommandLine turns it into Refused, and runService logs it and exits.
    po::store(po::command_line_parser(arguments).options(description).positional(noPositionals).run(), options);
    po::notify(options);
    return options;
}

} // namespace

std::vector<std::string> toWideArgs(int argc, char* argv[])
{
    if (argc > kMaxArgs) {
        logError("Fatal error: too many args!");
        std::exit(-1);
    }
    return std::vector<std::string>(argv, argv + argc);
}

CommandLineKind judgeCommandLine(int argc, char* argv[], std::string& why)
{
    // The console run and a command line of too many words take other ways, which log.
    if (argc < 1 || argc > kMaxArgs || (argc == 2 && std::strcmp(argv[1], "--console") == 0))
        return CommandLineKind::Acts;
    try {
        // Built from the same option table as parseServiceOptions, so both accept the same command
        // lines. "--help" gives HelpOnly, also next to "-i", since help is handled first there
        // too; "install" gives Refused; no options at all gives Acts.
        po::options_description description("service options", kHelpWidth, kHelpDescriptionColumn);
        addServiceOptions(description, platform::programFilePath());
        const auto options = parsedOptions(std::vector<std::string>(argv, argv + argc), description);
        return options.count("help") != 0 ? CommandLineKind::HelpOnly : CommandLineKind::Acts;
    } catch (const po::error& error) {
        why = error.what();
        return CommandLineKind::Refused;
    }
}

bool parseServiceOptions(const ServiceContext& context)
{
    po::options_description description("service options", kHelpWidth, kHelpDescriptionColumn);
    addServiceOptions(description, context.programPath);
    const po::variables_map options = parsedOptions(context.args, description);

    // The order of the tests decides when several options are given: help wins over install, and
    // install over uninstall. True says that an option was handled; how an install or uninstall
    // went is told only in the log.
    if (options.count("help")) {
        std::cout << description << std::endl;
        return true;
    }
    if (options.count("-i")) {
        logInfo("Install windows service");
        install_windows_service_ setup(options["name"].as<std::string>(), optionText(options, "display"),
                                       optionText(options, "description"), context.programPath);
        std::error_code error;
        // The overload with an error code is used because runService catches only option errors; a
        // std::system_error would pass through it.
        setup.install(error);
        logInfo("Service installation: " + escapeForLog(error.message()));
        return true;
    }
    if (options.count("-u")) {
        logInfo("Uninstall windows service");
        uninstall_windows_service_ setup(options["name"].as<std::string>(), context.programPath);
        std::error_code error;
        setup.uninstall(error);
        logInfo("Service uninstallation: " + escapeForLog(error.message()));
        return true;
    }
    return false;
}

install_windows_service_::install_windows_service_(std::string name, std::string displayName,
                                                   std::string description, std::string programPath,
                                                   std::vector<std::string> arguments)
    : m_name(std::move(name))
    , m_displayName(std::move(displayName))
    , m_description(std::move(description))
    , m_programPath(std::move(programPath))
    , m_arguments(std::move(arguments))
{
}

install_windows_service_::~install_windows_service_() = default;

void install_windows_service_::install()
{
    // The throwing form wraps the other one, so both take the same steps.
    std::error_code error;
    install(error);
    if (error)
        throw std::system_error(error, "install service");
}

void install_windows_service_::install(std::error_code& error)
{
    error.clear();
    // Tested first, so no service is ever created for a program file that is not there.
    if (!programExists(m_programPath)) {
        error = fileNotFound();
        return;
    }
    // The last value is the task limit, which grows with the cap on running programs: a cap of 10
    // would give 64 + 32 * 10 = 384.
    error = platform::createService({m_name, m_displayName, limitedDescription(m_description), m_programPath,
                                     m_arguments, kMaxOpenFiles,
                                     kOwnTasks + kTasksPerProgram * static_cast<unsigned>(ChildProcess::kMaxRunning)});
    if (error)
        return;
    // Reached only once the service exists. An error from here therefore means that the service is
    // in place but its program path is not registered.
    registerAppPath(m_programPath, error);
}

uninstall_windows_service_::uninstall_windows_service_(std::string name, std::string programPath)
    : m_name(std::move(name))
    , m_programPath(std::move(programPath))
{
}

uninstall_windows_service_::~uninstall_windows_service_() = default;

void uninstall_windows_service_::uninstall()
{
    std::error_code error;
    uninstall(error);
    if (error)
        throw std::system_error(error, "uninstall service");
}

void uninstall_windows_service_::uninstall(std::error_code& error)
{
    error.clear();
    // The program file must still exist, so uninstall has to come before the file is deleted.
    if (!programExists(m_programPath)) {
        error = fileNotFound();
        return;
    }
    // The service goes first; if that fails, the program's registration is left as it was.
    error = platform::deleteService(m_name);
    if (error)
        return;
    // Registration was made with the full path but is removed by file name alone, so
    // "/opt/app/vaxo-daemon" is unregistered as "vaxo-daemon".
    error = platform::unregisterProgramPath(fs::path(m_programPath).filename().string());
}

void registerAppPath(const std::string& programPath, std::error_code& error)
{
    error = platform::registerProgramPath(programPath);
}

ServiceApplicationPrivate::ServiceApplicationPrivate()
    : m_server(false)
{
}

int ServiceApplicationPrivate::operator()(platform::ServiceHost& host)
{
    // The server's run blocks, and this thread is needed for the wait, so the server gets a thread
    // of its own.
    std::thread worker(&ServiceApplicationPrivate::serviceWorker, this);
    host.waitForTerminationRequest();
    // The termination handler has called stopServer, which ends the server's loop. Joining waits
    // for its clean-up and is required: destroying a thread that is still joinable terminates the
    // process.
    worker.join();
    return 0;
}

bool ServiceApplicationPrivate::onTerminationRequest()
{
    // May come before the worker has entered VaxoServer::run; the server remembers such a stop and
    // ends as soon as it starts.
    stopServer(m_server);
    return true;
}

void ServiceApplicationPrivate::serviceWorker()
{
    // The qualifier is needed: the plain name would find this member, which takes no argument.
    Daemon::serviceWorker(m_server);
}

int runService(int argc, char* argv[])
{
    logInfo("Started as service");
    const ServiceContext context {toWideArgs(argc, argv), platform::programFilePath()};

    // Declared before the host, whose handler refers to it, so that it is also destroyed after the
    // host.
    ServiceApplicationPrivate application;
    platform::ServiceHost host([&application] { return application.onTerminationRequest(); });

    try {
        // Comes before the instance lock, so help, install and uninstall also work while the
        // service is running.
        if (parseServiceOptions(context)) {
            logInfo("Setup changed the current configuration");
            return 0;
        }
    } catch (const po::error& error) {
        logError("Service options: " + escapeForLog(error.what()));
        std::exit(EXIT_FAILURE);
    }

    // Declared at function level so that it outlives host.run below.
    platform::LockFile instance;
    if (!lockSingleInstance(instance))
        std::exit(EXIT_FAILURE);

    std::error_code error;
    // Blocks for as long as the application body runs. An error of the host is logged, and the
    // result is returned either way.
    const int result = host.run([&application](platform::ServiceHost& running) { return application(running); },
                                error);
    if (error)
        logError("Error: " + escapeForLog(error.message()) + " " + std::to_string(error.value()));
    return result;
}

} // namespace Vaxon::Daemon
