#pragma once

#include <string>

// Which build of the client fits the running system (Windows: the product name and the
// processor architecture that the update check reads).
namespace platform {

// The name the update server gives this kind of system in its repository paths ("linux";
// Windows: "win").
std::string systemFamily();

// Whether the system is a release the current builds support (Windows: 10 or later). Every
// Linux system the client runs on qualifies: the builds follow its libraries, not its version.
bool isCurrentSystemRelease();

// The processor architecture as the kernel names it ("x86_64", "aarch64", ...); empty when
// unknown.
std::string cpuArchitecture();

} // namespace platform
