#pragma once

#include "vaxo-daemon/vaxo_server.h"

#include <string>
#include <system_error>
#include <vector>

namespace platform {
class ServiceHost;
}

namespace Vaxon::Daemon {

// Service mode: options, install and uninstall, or running under the service manager.
int runService(int argc, char* argv[]);

// What the service host knows of the run: the command line and the program's file.
struct ServiceContext {
    std::vector<std::string> args; // the program name first
    std::string programPath;
};

// The arguments in the form the host takes them (UTF-8, as given). At most 8 are carried: with
// 9 or more the program ends with status -1 after "Fatal error: too many args!".
std::vector<std::string> toWideArgs(int argc, char* argv[]);

// Handles help, install and uninstall; true when one of them was asked for and the program
// should end. Throws boost::program_options::error for an unknown option or a missing value.
bool parseServiceOptions(const ServiceContext& context);

// What a command line asks for, judged before anything is logged or written. Only a run that
// serves, installs or uninstalls writes to the machine: reading the help, or a command line the
// options refuse (`why` then holds the options' message), leaves nothing on disk.
enum class CommandLineKind { Acts, HelpOnly, Refused };
CommandLineKind judgeCommandLine(int argc, char* argv[], std::string& why);

// Installs the program as an automatically started service.
class install_windows_service_ {
public:
    install_windows_service_(std::string name, std::string displayName, std::string description,
                             std::string programPath, std::vector<std::string> arguments = {});
    virtual ~install_windows_service_();

    // Throws std::system_error on failure.
    virtual void install();
    virtual void install(std::error_code& error);

private:
    std::string m_name;
    std::string m_displayName;
    std::string m_description;
    std::string m_programPath;
    std::vector<std::string> m_arguments;
};

// Removes the service of that name and the program's registration.
class uninstall_windows_service_ {
public:
    uninstall_windows_service_(std::string name, std::string programPath);
    virtual ~uninstall_windows_service_();

    // Throws std::system_error on failure.
    virtual void uninstall();
    virtual void uninstall(std::error_code& error);

private:
    std::string m_name;
    std::string m_programPath;
};

// Registers the program under its file name, so that it can be found by that name alone.
void registerAppPath(const std::string& programPath, std::error_code& error);

// The service as the host runs it: the server and the three members the host calls.
class ServiceApplicationPrivate {
public:
    ServiceApplicationPrivate();

    // The application body: runs the server on a worker until the manager asks to stop.
    int operator()(platform::ServiceHost& host);
    // The host's termination handler: stops the server and accepts.
    bool onTerminationRequest();
    // The worker's body.
    void serviceWorker();

private:
    VaxoServer m_server;
};

} // namespace Vaxon::Daemon
