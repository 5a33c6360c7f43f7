/*
 * Checks that the system folders move together below VAXO_SYSTEM_ROOT, how program names are
 * translated, and where the program's own folder is found. The variable is changed between calls
 * within one test, so the paths have to follow its current value and not one remembered from the
 * first call.
 */
#include "platform/system_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(SystemPaths, EverySystemPathLiesBelowTheSystemRoot)
{
    ::setenv("VAXO_SYSTEM_ROOT", "/tmp/root", 1);
    EXPECT_EQ(platform::systemRoot(), "/tmp/root");
    EXPECT_EQ(platform::commonAppDataPath(), "/tmp/root/var/lib");
    EXPECT_EQ(platform::tunnelConfigDirectory(), "/tmp/root/var/lib/VAXO/config");
    EXPECT_EQ(platform::sharedLogDirectory(), "/tmp/root/var/lib/VAXO/log");
    EXPECT_EQ(platform::routeDirectory(), "/tmp/root/var/lib/VAXO/route");
    EXPECT_EQ(platform::dnsKeeperConfigPath(), "/tmp/root/var/lib/dnskeeper/VAXO-DNS.ini");
    EXPECT_EQ(platform::pipeSocketPath("vaxo"), "/tmp/root/run/vaxo.sock");
    EXPECT_EQ(platform::serviceUnitDirectory(), "/tmp/root/etc/systemd/system");

    ::setenv("VAXO_SYSTEM_ROOT", "", 1);
    EXPECT_EQ(platform::systemRoot(), "/");
    EXPECT_EQ(platform::tunnelConfigDirectory(), "/var/lib/VAXO/config");
    ::unsetenv("VAXO_SYSTEM_ROOT");
    EXPECT_EQ(platform::appPathsDirectory(), "/usr/local/bin");
}

TEST(SystemPaths, WindowsProgramNamesMapToOurFiles)
{
    // ".exe" is cut off, ".bat" turns into ".sh", and a name without either suffix stays as it is.
    EXPECT_EQ(platform::programFileName("shutwall.exe"), "shutwall");
    EXPECT_EQ(platform::programFileName("logoff.bat"), "logoff.sh");
    EXPECT_EQ(platform::programFileName("wg"), "wg");
    EXPECT_EQ(platform::programFileName(".exe"), "");
}

TEST(SystemPaths, ProgramFolderComesFromTheRunningImage)
{
    // Holds only while the test binary is called platform-unit-tests; renaming the build target
    // means changing this line.
    EXPECT_EQ(platform::programFilePath(), platform::programDirectory() + "/platform-unit-tests");
}
