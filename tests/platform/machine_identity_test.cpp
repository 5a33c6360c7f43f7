/*
 * Checks how an application-specific machine id is derived from the system's machine id file, and
 * which file contents are refused. Most cases go through a sandbox object that makes a temporary
 * root and points VAXO_SYSTEM_ROOT at it, so it has to exist before the id is asked for; its
 * destructor clears the variable and deletes the folder. The last case works without a sandbox and
 * compares the result with what libsystemd computes for the same machine.
 */
#include "platform/machine_identity.h"

#include <systemd/sd-id128.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr platform::Id128 kFirstApplication = { 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11 };
constexpr platform::Id128 kSecondApplication = { 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22,
                                                 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22 };

// A system root whose machine id file holds what a case writes (or nothing at all).
class SandboxRoot {
public:
    SandboxRoot()
    {
        // A writable array, because mkdtemp replaces the trailing X characters in place.
        char pattern[] = "/tmp/vaxo-machine-id-XXXXXX";
        m_root = ::mkdtemp(pattern);
        fs::create_directories(m_root / "etc");
        ::setenv("VAXO_SYSTEM_ROOT", m_root.c_str(), 1);
    }
    ~SandboxRoot()
    {
        ::unsetenv("VAXO_SYSTEM_ROOT");
        fs::remove_all(m_root);
    }
    // The temporary stream truncates the file on opening and closes it at the end of the
    // statement, so the content is on disk, alone, before the next id is asked for.
    void write(const std::string& content) { std::ofstream(m_root / "etc/machine-id", std::ios::binary) << content; }

private:
    fs::path m_root;
};

} // namespace

TEST(MachineIdentity, IsTheApplicationSpecificHashOfTheMachineIdNeverTheIdItself)
{
    SandboxRoot root;
    root.write("0123456789abcdef0123456789abcdef\n");
    // HMAC-SHA256 keyed with the id's 16 bytes over the application id, cut to a version 4 UUID.
    EXPECT_EQ(platform::applicationMachineId(kFirstApplication), "93e77ebc-d1aa-43cb-af37-0ba7cdb71e79");
    EXPECT_EQ(platform::applicationMachineId(kSecondApplication), "fe86c49d-a477-49f4-833a-47feba3742cc");
}

TEST(MachineIdentity, OnlyAWellFormedMachineIdGivesAnId)
{
    struct Case {
        const char* content;
        bool id;
    };
    // Well formed means 32 lowercase hex digits with at most one newline after them: 31 or 33
    // digits, capitals, a "g" or a second newline are each refused.
    const Case cases[] = {
        { "0123456789abcdef0123456789abcdef\n", true },
        { "0123456789abcdef0123456789abcdef", true },
        { "0123456789ABCDEF0123456789ABCDEF\n", false },
        { "0123456789abcdef0123456789abcde\n", false },
        { "0123456789abcdef0123456789abcdef0\n", false },
        { "0123456789abcdef0123456789abcdef\n\n", false },
        { "uninitialized\n", false },
        { "00000000000000000000000000000000\n", false },
        { "0123456789abcdef0123456789abcdeg\n", false },
        { "", false },
    };
    SandboxRoot root;
    for (const Case& c : cases) {
        root.write(c.content);
        EXPECT_EQ(!platform::applicationMachineId(kFirstApplication).empty(), c.id) << c.content;
    }
}

TEST(MachineIdentity, NoMachineIdFileGivesAnEmptyId)
{
    SandboxRoot root;
    EXPECT_EQ(platform::applicationMachineId(kFirstApplication), "");
}

TEST(MachineIdentity, MatchesTheSystemsOwnApplicationSpecificId)
{
    ::unsetenv("VAXO_SYSTEM_ROOT");
    sd_id128_t application;
    std::copy(kFirstApplication.begin(), kFirstApplication.end(), application.bytes);
    sd_id128_t expected;
    // libsystemd reads the real machine id, so a host without one has nothing to compare with and
    // the case is skipped.
    if (sd_id128_get_machine_app_specific(application, &expected) < 0)
        GTEST_SKIP() << "this machine has no machine id";
    // Holds the 36 characters of a UUID and the terminating zero.
    char text[SD_ID128_UUID_STRING_MAX];
    std::snprintf(text, sizeof text, SD_ID128_UUID_FORMAT_STR, SD_ID128_FORMAT_VAL(expected));
    EXPECT_EQ(platform::applicationMachineId(kFirstApplication), text);
}
