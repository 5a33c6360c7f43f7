// Stand-in for the TAP driver installer. It speaks the installer's command line and prints the
// phrases the setup tool reads, and does the work on the kernel's TUN/TAP driver: a TAP adapter
// is a persistent tun device in TAP mode. It removes only devices it created itself.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system_paths.h"
#include "platform/tap_devices.h"

namespace {

// Turns each installer subcommand into a query or change on the platform's TAP devices, answered
// with fixed text and one of two exit codes. main picks a function by the first argument. Commands
// that name a device as "@<id>" go through findDevice, and the two driver queries add deviceDriver
// on top of it. install and updateDrivers first check the information file, then the hardware id.
// No state is kept here between runs: find prints the instance ids that later calls pass back.
constexpr int kSuccess = 0;
// Bad usage, no match and failed work share this code, so only the printed text tells them apart.
constexpr int kFailure = 2;

// The whole id must match, but letter case does not matter.
bool isTapHardwareId(const std::string& hardwareId)
{
    return ::strcasecmp(hardwareId.c_str(), platform::kTapComponentId) == 0;
}

void printDeviceHeader(const platform::TapDevice& device)
{
    std::cout << device.instanceId << "\n    Name: " << device.name << "\n";
}

// "@<instance id>" as the setup passes a device; false (with the installer's text) when no TAP
// device has that id.
bool findDevice(const std::string& argument, platform::TapDevice& device)
{
    // The size check turns away a bare "@" before the lookup, and substr(1) drops the "@" because
    // the platform knows the id without it.
    if (argument.size() > 1 && argument[0] == '@' && platform::findTapDevice(argument.substr(1), device))
        return true;
    std::cout << "No matching devices found.\n";
    return false;
}

// A foreign hardware id leaves the list empty, so it gets the same answer as a system without TAP
// devices.
int find(const std::string& hardwareId)
{
    std::vector<platform::TapDevice> devices;
    if (isTapHardwareId(hardwareId))
        platform::listTapDevices(devices);
    if (devices.empty()) {
        std::cout << "No matched devices found.\n";
        return kFailure;
    }
    for (const platform::TapDevice& device : devices) {
        std::string padded = device.instanceId;
        // Pads the id to 60 columns so the colons line up. The max keeps resize from cutting a
        // longer id: 25 characters gain 35 spaces, 70 stay 70.
        padded.resize(std::max<std::size_t>(padded.size(), 60), ' ');
        std::cout << padded << ": " << device.name << "\n";
    }
    std::cout << devices.size() << " matching device(s) found.\n";
    return kSuccess;
}

// The driver of the device "@<id>" names, after the device header; false (with `missingText`)
// when the device or its driver information is missing.
bool deviceDriver(const std::string& argument, const char* missingText, platform::TapDriverInfo& driver)
{
    platform::TapDevice device;
    if (!findDevice(argument, device))
        return false;
    printDeviceHeader(device);
    driver = platform::tapDriverInfo(device.name);
    // An empty driver name is the sign of missing information. The device header is already out by
    // then, so missingText follows it.
    if (driver.driver.empty()) {
        std::cout << missingText << "\n";
        return false;
    }
    return true;
}

// driverFolder is joined straight to the file name and so must end in a slash, as driverFolder()
// makes it. One node is listed, and the provider fills the manufacturer line too.
int driverNodes(const std::string& argument, const std::string& driverFolder)
{
    platform::TapDriverInfo driver;
    if (!deviceDriver(argument, "No driver nodes found for this device.", driver))
        return kFailure;
    std::cout << "Driver node #0:\n"
              << "    Inf file is " << driverFolder << "OemVista.inf\n"
              << "    Driver description is " << driver.description << "\n"
              << "    Manufacturer name is " << driver.provider << "\n"
              << "    Provider name is " << driver.provider << "\n"
              << "    Driver version is " << driver.version << "\n";
    return kSuccess;
}

int driverFiles(const std::string& argument)
{
    platform::TapDriverInfo driver;
    if (!deviceDriver(argument, "No driver information available for the device.", driver))
        return kFailure;
    std::cout << "    Driver installed from the kernel [" << driver.driver << "]. 1 file(s) used by driver:\n"
              << "        kernel driver " << driver.driver << " " << driver.version << "\n";
    return kSuccess;
}

int status(const std::string& argument)
{
    platform::TapDevice device;
    if (!findDevice(argument, device))
        return kFailure;
    printDeviceHeader(device);
    // A device that exists is driven by the kernel: Linux has no disabled device state.
    std::cout << "    Driver is running.\n1 matching device(s) found.\n";
    return kSuccess;
}

// Switches nothing: finding the device is enough to report it as enabled.
int enable(const std::string& argument)
{
    platform::TapDevice device;
    if (!findDevice(argument, device))
        return kFailure;
    std::cout << device.instanceId << "                                               : Enabled\n"
              << "1 device(s) are enabled.\n";
    return kSuccess;
}

int remove(const std::string& argument)
{
    platform::TapDevice device;
    if (!findDevice(argument, device))
        return kFailure;
    // Zero means removed; another value is an errno. EPERM gets its own wording below, the rest
    // the system's text.
    const int error = platform::removeTapDevice(device);
    if (error != 0) {
        std::cout << device.instanceId << "                                               : Remove failed ("
                  << (error == EPERM ? "not created by this installer" : std::strerror(error)) << ")\n"
                  << "0 device(s) removed.\n";
        return kFailure;
    }
    std::cout << device.instanceId << "                                               : Removed\n"
              << "1 device(s) were removed.\n";
    return kSuccess;
}

// Only tests that the file opens; its content is not read.
bool readableInformationFile(const std::string& path)
{
    std::ifstream file(path);
    if (file)
        return true;
    std::cout << "Cannot open the driver information file " << path << ".\ntapinstall failed.\n";
    return false;
}

// Both checks come before the device is created, so a refused call leaves no new device behind.
int install(const std::string& informationFile, const std::string& hardwareId)
{
    if (!readableInformationFile(informationFile))
        return kFailure;
    if (!isTapHardwareId(hardwareId)) {
        std::cout << "The driver information file does not serve hardware id " << hardwareId
                  << ".\ntapinstall failed.\n";
        return kFailure;
    }
    // Filled in by createTapDevice; the success text reports it to the caller.
    std::string name;
    if (const int error = platform::createTapDevice(name)) {
        std::cout << "Cannot create the device node: " << std::strerror(error) << "\ntapinstall failed.\n";
        return kFailure;
    }
    std::cout << "Device node created (" << name << "). Install is complete when drivers are installed...\n"
              << "Updating drivers for " << hardwareId << " from " << informationFile << ".\n"
              << "Drivers installed successfully.\n";
    return kSuccess;
}

// Makes the same two checks as install but creates nothing, and does not look whether a TAP device
// exists.
int updateDrivers(const std::string& informationFile, const std::string& hardwareId)
{
    if (!readableInformationFile(informationFile))
        return kFailure;
    if (!isTapHardwareId(hardwareId)) {
        std::cout << "No devices match hardware id " << hardwareId << ".\ntapinstall failed.\n";
        return kFailure;
    }
    // The kernel's driver serves every TAP device; there is no driver package to replace.
    std::cout << "Updating drivers for " << hardwareId << " from " << informationFile << ".\n"
              << "Drivers installed successfully.\n";
    return kSuccess;
}

// Writes to standard error, unlike the other answers, and returns the failure code so that main
// can return the call directly.
int usage()
{
    std::cerr << "Usage: tapinstall find <hwid> | drivernodes @<id> | driverfiles @<id> | status @<id>\n"
                 "                  | enable @<id> | remove @<id> | install <inf> <hwid> | updateni <inf> <hwid>\n";
    return kFailure;
}

// The drivers folder beside this tool's folder, as the installer reports its file.
std::string driverFolder()
{
    const std::filesystem::path tools = platform::programDirectory();
    // For a tool in /opt/x/tools this gives /opt/x/drivers/. The slash is added by hand because
    // callers append a bare file name.
    return (tools.parent_path() / "drivers").string() + "/";
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Each command needs at least one argument, so from here on args[1] exists. args leaves out
    // the program name, which puts the command at index 0.
    if (args.size() < 2)
        return usage();
    const std::string& command = args[0];
    if (command == "find")
        return find(args[1]);
    if (command == "drivernodes")
        return driverNodes(args[1], driverFolder());
    if (command == "driverfiles")
        return driverFiles(args[1]);
    if (command == "status")
        return status(args[1]);
    if (command == "enable")
        return enable(args[1]);
    if (command == "remove")
        return remove(args[1]);
    // The size test is part of the condition: with one argument too few, install and updateni fall
    // through to the usage text. Surplus arguments are ignored.
    if (command == "install" && args.size() >= 3)
        return install(args[1], args[2]);
    if (command == "updateni" && args.size() >= 3)
        return updateDrivers(args[1], args[2]);
    return usage();
}
