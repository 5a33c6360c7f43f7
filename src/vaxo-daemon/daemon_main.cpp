#include "vaxo-daemon/daemon_main.h"

#include "vaxo-daemon/child_process.h"
#include "vaxo-daemon/ipc_win.h"
#include "vaxo-daemon/logging.h"
#include "vaxo-daemon/paths.h"
#include "vaxo-daemon/vaxo_server.h"
#include "vaxo-daemon/win/servicesetup/service_host.h"

#include "build_info.h"
#include "platform/allocator.h"
#include "platform/lock_file.h"
#include "platform/process_records.h"
#include "platform/system_paths.h"
#include "platform/user_files.h"

#include <boost/version.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace fs = std::filesystem;

namespace Vaxon::Daemon {

namespace {

void refreshUninstaller()
{
    const fs::path folder = programDirectory();
    std::error_code error;
    fs::copy_file(folder / "uninstaller", folder / platform::programFileName("VAXOUninstaller.exe"),
                  fs::copy_options::overwrite_existing, error);
    if (error)
        logInfo("ERROR: copy uninstaller");
}

} // namespace

void setConsoleUtf8()
{
    // Linux consoles carry bytes, and every text here is UTF-8 already: nothing to switch.
}

int daemonMain(int argc, char* argv[])
{
    // Before the first thread: the I/O loop's threads take turns at the same ticks.
    platform::boundAllocatorMemory();
    setConsoleUtf8();
    if (programDirectory().empty()) {
        std::cerr << "boost::dll::program_location() failed" << std::endl;
        return 1;
    }
    // Someone reading the options, or mistyping one, has changed nothing: the log goes to the
    // console only, and the maintenance program is left as it is.
    std::string refusal;
    const CommandLineKind kind = judgeCommandLine(argc, argv, refusal);
    if (kind == CommandLineKind::Refused) {
        setupLogging(false);
        logError("Service options: " + escapeForLog(refusal));
        return EXIT_FAILURE;
    }
    const bool helpOnly = kind == CommandLineKind::HelpOnly;
    if (!setupLogging(!helpOnly)) {
        std::cerr << "Cannot create the log folder '" << logDirectory() << "'" << std::endl;
        return 1;
    }

    if (!helpOnly)
        refreshUninstaller();
    logInfo(std::string("VAXO Daemon started, version '") + BuildInfo::version + "', git branch '"
            + BuildInfo::gitBranch + "', revision '" + BuildInfo::gitRevision + "', boost version '"
            + BOOST_LIB_VERSION + "'");

    if (argc == 2 && std::strcmp(argv[1], "--console") == 0) {
        logInfo("App started from path '" + escapeForLog(programDirectory()) + "'");
        platform::LockFile instance;
        if (!lockSingleInstance(instance))
            return 1;
        VaxoServer server;
        return runServer(server);
    }
    runService(argc, argv);
    return 0;
}

bool lockSingleInstance(platform::LockFile& lock)
{
    const std::string path = IPCWin::pipeName() + ".lock";
    const int error = lock.tryAcquire(path);
    if (error == 0)
        return true;
    if (error == EWOULDBLOCK)
        logError("Another vaxo-daemon serves '" + escapeForLog(IPCWin::pipeName()) + "', not starting");
    else
        logError("Cannot lock '" + escapeForLog(path) + "': " + std::strerror(error) + ", not starting");
    return false;
}

void serviceWorker(VaxoServer& server)
{
    std::error_code error;
    logInfo("Current path: '" + escapeForLog(fs::current_path(error).string()) + "'");
    logInfo("Program location: '" + escapeForLog(programDirectory()) + "'");
    logInfo("Program data path: '" + escapeForLog(commonAppDataPath()) + "'");
    runServer(server);
}

void recoverAtStartup()
{
    // Tunnel programs that ended while no service ran leave their records and file copies
    // behind, and so does a start the last run did not finish; those of programs still running
    // stay with them.
    const int removed = platform::removeEndedProcessRecords(true);
    if (removed > 0)
        logInfo("Removed the records of " + std::to_string(removed) + " ended process(es)");

    // Users hand tunnel files to the service through this folder; it must exist, root-owned,
    // before the first request.
    std::string why;
    if (!platform::prepareTunnelConfigDirectory(why))
        logError("Cannot prepare the tunnel configuration folder: " + escapeForLog(why));

    std::error_code error;
    const fs::file_status saved = fs::status(dnsConfigPath(), error);
    if (!error && saved.type() != fs::file_type::not_found) {
        logInfo("Found DNS config");
        const std::string tool = programDirectory() + "/" + platform::programFileName("dnskeeper.exe");
        std::error_code toolError;
        const fs::file_status toolStatus = fs::status(tool, toolError);
        if (toolError || toolStatus.type() == fs::file_type::not_found) {
            logInfo("Path '" + escapeForLog(tool) + "' does not exist");
            return;
        }
        if (ChildProcess::instance().startDetached({ tool, "restoredns", "file" }))
            logInfo("DNS service app started");
        else
            logError("Cannot start '" + escapeForLog(tool) + "'");
    } else {
        logInfo("DNS restore skipped");
    }

    const std::string shutwall = shutwallExePath();
    if (ChildProcess::instance().startDetached({ shutwall }))
        logInfo("Shutwall reset started");
    else
        logError("Cannot start '" + escapeForLog(shutwall) + "'");
}

} // namespace Vaxon::Daemon
