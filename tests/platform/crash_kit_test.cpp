/*
 * Exercises the crash kit from outside: how its parser takes upload addresses apart, and whether
 * start() refuses unusable options without leaving traces. The first test walks a table of
 * addresses and compares the parsed parts with the expected ones. The second builds copies of one
 * base option set, changes a field in each, and after every refused start() looks at the
 * process-wide SIGSEGV handler.
 */
#include "platform/crash_kit.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

TEST(CrashKit, UploadAddressesHaveTheCollectorsProjectForm)
{
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        int port;
        const char* project;
    };
    // The rows mark the edges of the form: the key is exactly 32 lowercase hex digits (31 fail), a
    // missing port becomes 443, and ports 0 and 65536 fall outside the range.
    const Case cases[] = {
        { "https://0123456789abcdef0123456789abcdef@crash.vaxo.test/37", true, "crash.vaxo.test", 443, "37" },
        { "https://0123456789abcdef0123456789abcdef@crash.vaxo.test:8443/37", true, "crash.vaxo.test", 8443, "37" },
        { "https://0123456789abcdef0123456789abcdef@[fd00::1]:8443/1", true, "[fd00::1]", 8443, "1" },
        { "https://0123456789abcdef0123456789abcdef@198.18.0.1/37", true, "198.18.0.1", 443, "37" },
        { "http://0123456789abcdef0123456789abcdef@crash.vaxo.test/37", false, "", 0, "" },
        { "https://0123456789ABCDEF0123456789abcdef@crash.vaxo.test/37", false, "", 0, "" },
        { "https://0123456789abcdef0123456789abcde@crash.vaxo.test/37", false, "", 0, "" },
        { "https://crash.vaxo.test/37", false, "", 0, "" },
        { "https://0123456789abcdef0123456789abcdef@crash.vaxo.test/", false, "", 0, "" },
        { "https://0123456789abcdef0123456789abcdef@crash.vaxo.test/37/x", false, "", 0, "" },
        { "https://0123456789abcdef0123456789abcdef@crash.vaxo.test:0/37", false, "", 0, "" },
        { "https://0123456789abcdef0123456789abcdef@crash.vaxo.test:65536/37", false, "", 0, "" },
        { "https://0123456789abcdef0123456789abcdef@crash vaxo/37", false, "", 0, "" },
        { "https://0123456789abcdef0123456789abcdef@/37", false, "", 0, "" },
        { "https://0123456789abcdef0123456789abcdef@crash.vaxo.test/37\n", false, "", 0, "" },
        { "", false, "", 0, "" },
    };
    for (const Case& c : cases) {
        const auto address = platform::crashkit::parseUploadAddress(c.text);
        ASSERT_EQ(address.has_value(), c.valid) << c.text;
        // A refused address has no parts to compare; the empty strings and 0 in its row are
        // fillers.
        if (!address)
            continue;
        EXPECT_EQ(address->key, "0123456789abcdef0123456789abcdef");
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
        EXPECT_EQ(address->project, c.project);
    }
}

TEST(CrashKit, UnusableOptionsStartNothingAndInstallNoHandler)
{
    platform::crashkit::Options good;
    good.release = "2.0.0.4203";
    good.environment = "development";
    good.uploadAddress = "https://0123456789abcdef0123456789abcdef@crash.vaxo.test/37";
    good.databasePath = "/tmp/vaxo-crash-kit-test-database";
    // Absolute in form but naming no file, so even the base set has to be refused.
    good.handlerPath = "/nonexistent/crashpad_handler";

    auto relativeDatabase = good;
    relativeDatabase.databasePath = "coredumps";
    auto relativeHandler = good;
    relativeHandler.handlerPath = "crashpad_handler";
    auto badAddress = good;
    badAddress.uploadAddress = "https://crash.vaxo.test/37";
    auto twoLineRelease = good;
    twoLineRelease.release = "2.0\nuser: someone";
    auto dataFileHandler = good;
    // Absolute and naming a plain data file, not a program.
    dataFileHandler.handlerPath = "/etc/hostname";

    for (const auto& options : { good, relativeDatabase, relativeHandler, badAddress, twoLineRelease, dataFileHandler }) {
        EXPECT_FALSE(platform::crashkit::start(options)) << options.handlerPath;
        EXPECT_FALSE(platform::crashkit::isStarted());
        // With a null new action, sigaction only reads the current handler and changes nothing.
        struct sigaction current {};
        ::sigaction(SIGSEGV, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_DFL);
    }
    // A refused start must not create the database folder either.
    EXPECT_FALSE(std::filesystem::exists(good.databasePath));
}
