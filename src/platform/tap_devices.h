#pragma once

#include <string>
#include <vector>

#include "platform/network_adapters.h" // kTapComponentId: the hardware id of every TAP device

// TAP adapters in the shape the TAP driver installer and the setup tool know them: devices with
// the hardware id "tap0901", each with an instance id, a driver, and a network connection whose
// name the user sees. Here a TAP adapter is a kernel tun device in TAP mode, read and changed
// through rtnetlink in the caller's network namespace; its connection name is the interface name.
namespace platform {

struct TapDevice {
    int index = 0;
    std::string name;       // the interface name, which is also the connection name
    std::string instanceId; // tapInstanceId(index): stable while the device lives, also across renames
    std::string adapterId;  // the adapter's instance GUID (linkInstanceId), also stable across renames
    bool createdBySetup = false; // created by createTapDevice (tagged on the link itself)
};

struct TapDriverInfo {
    std::string driver;      // the kernel driver's name ("tun")
    std::string version;     // the kernel driver's version
    std::string provider;
    std::string description;
};

// "ROOT\NET\0007" for interface index 7: the device's place in the system, in the form of a
// root-enumerated device id. It contains no blank.
std::string tapInstanceId(int index);

// Every TAP device of the namespace, in interface index order. 0 or the errno of the kernel query.
int listTapDevices(std::vector<TapDevice>& devices);
// The TAP device with `instanceId` ("ROOT\NET\0007", letter case ignored); false when there is none.
bool findTapDevice(const std::string& instanceId, TapDevice& device);

// The driver behind a TAP device (ethtool's driver information); empty fields when unknown.
TapDriverInfo tapDriverInfo(const std::string& interfaceName);

// Whether the TUN/TAP driver can be used (its control device opens), loading the kernel module
// once when the control device is missing.
bool tapDriverAvailable();

// Creates a persistent TAP device with a name the kernel picks, tagged as created by the setup
// (tagAdapter), and returns its name. 0 or an errno.
int createTapDevice(std::string& name);
// Removes a TAP device; a device that the setup did not create is never removed (EPERM).
// 0 or an errno.
int removeTapDevice(const TapDevice& device);

// The program and arguments that give a network connection a new name (run without a shell).
// Tag the link first (tagAdapter) so that its instance id outlives the new name.
struct LinkRenameCommand {
    std::string program;
    std::vector<std::string> arguments;
};
LinkRenameCommand linkRenameCommand(const std::string& currentName, const std::string& newName);

// The current name of the link with `index`; empty when it does not exist.
std::string linkName(int index);

} // namespace platform
