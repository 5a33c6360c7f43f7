#include "platform/output_redirection.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

gid_t groupOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_gid;
}

} // namespace

// The log of a program the service runs tells what it did for whom: kept as the system's logs
// are, for root and the "adm" group, never readable by all, whether the file is new or an
// earlier run left it otherwise.
TEST(StdoutRedirection, KeepsTheLogFromOthers)
{
    char folder[] = "/tmp/output-redirection-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const mode_t previous = ::umask(022);
    struct Case {
        const char* name;
        int existingMode; // -1: no file yet
        mode_t expected;
    };
    const Case cases[] = {
        { "new", -1, 0640 },
        { "left readable by all", 0644, 0640 },
        { "left writable by all", 0666, 0640 },
        { "left to its owner", 0600, 0640 },
    };
    for (const Case& item : cases) {
        const std::string path = std::string(folder) + "/" + item.name + ".log";
        if (item.existingMode >= 0) {
            std::ofstream(path) << "old\n";
            ::chmod(path.c_str(), static_cast<mode_t>(item.existingMode));
        }
        {
            platform::StdoutRedirection redirection(path);
            std::cout << "written" << std::endl;
        }
        EXPECT_EQ(modeOf(path), item.expected) << item.name;
        const group* adm = ::getgrnam("adm");
        ASSERT_NE(adm, nullptr);
        EXPECT_EQ(groupOf(path), adm->gr_gid) << item.name;
        std::ifstream written(path);
        std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "written\n") << item.name;
        ::unlink(path.c_str());
    }
    ::umask(previous);
    ::rmdir(folder);
}
