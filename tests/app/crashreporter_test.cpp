/*
 * Checks that only the exact branch name "master" gives "release"; another case, a longer name or
 * none gives "development".
 */
#include "utils/crashreporter.h"

#include <gtest/gtest.h>

TEST(CrashReporter, OnlyABuildFromMasterReportsTheReleaseEnvironment)
{
    EXPECT_EQ(Vaxon::Utils::crashReportEnvironment("master"), "release");
    for (const char* branch : { "release/2.0.0", "Master", "master2", "main", "" })
        EXPECT_EQ(Vaxon::Utils::crashReportEnvironment(branch), "development") << branch;
}
