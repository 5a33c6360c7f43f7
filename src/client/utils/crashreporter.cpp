/*
 * Starts and stops the crash kit and works out the values it is started with. Release and branch
 * are fixed at build time, while the paths and the upload address come from the caller. Once the
 * kit runs, a machine id derived for this application is attached as the user, so a failed start
 * sets no user and prints no id.
 */
#include "utils/crashreporter.h"

#include "platform/crash_kit.h"
#include "platform/machine_identity.h"
#include "platform/system_paths.h"

#include <cstdio>

namespace Vaxon {
namespace Utils {

namespace {

constexpr char kRelease[] = VAXO_CRASH_RELEASE;
constexpr char kSourceBranch[] = VAXO_SOURCE_BRANCH;

// Fixed for this application, so that its machine id matches no other program's.
constexpr platform::Id128 kCrashReportApplicationId = { 0x39, 0x4a, 0x55, 0x74, 0xb2, 0x12, 0x48, 0xad,
                                                        0x9f, 0xcf, 0x0b, 0xc6, 0x6c, 0x2b, 0xd5, 0x61 };

} // namespace

std::string crashReportEnvironment(const std::string& sourceBranch)
{
    // The match is exact and case-sensitive: "master" gives "release", while "Master" or an empty
    // branch gives "development".
    return sourceBranch == "master" ? "release" : "development";
}

std::string crashHandlerPath()
{
    return platform::programDirectory() + "/" + platform::programFileName("crashpad_handler.exe");
}

std::string readMachineGuid()
{
    return platform::applicationMachineId(kCrashReportApplicationId);
}

bool initCrashReporter(const std::string& databasePath, const std::string& handlerPath,
                       const std::string& uploadAddress)
{
    platform::crashkit::Options options;
    options.release = kRelease;
    options.uploadAddress = uploadAddress;
    options.databasePath = databasePath;
    options.handlerPath = handlerPath;
    options.debug = true;
    options.environment = crashReportEnvironment(kSourceBranch);
    if (!platform::crashkit::start(options))
        return false;

    const std::string machineGuid = readMachineGuid();
    std::printf("MachineGUID = %s \n", machineGuid.c_str());
    // Stdout may be buffered when redirected; the flush puts the line out at once.
    std::fflush(stdout);
    platform::crashkit::setUser(machineGuid);
    return true;
}

void shutdownCrashReporter()
{
    platform::crashkit::shutdown();
}

} // namespace Utils
} // namespace Vaxon
