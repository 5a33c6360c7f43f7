/*
 * Opens real files through openForAppendAsUser and checks both the results and the state left in
 * the calling thread. The fixture builds one folder owned by the other user and one owned by root,
 * and removes both afterwards. The test records the groups, capabilities and dumpable flag before
 * the opens and compares them at the end, while a fork handler counts new processes. Without root
 * the test is skipped.
 */
#include "platform/user_files.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <pthread.h>
#include <sys/fsuid.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

std::atomic<int> g_forks { 0 };

void countFork()
{
    ++g_forks;
}

std::vector<gid_t> currentGroups()
{
    std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
    groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    return groups;
}

std::uint32_t effectiveCapabilities()
{
    // The header's pid stays 0, which means the calling thread. Version 3 fills two 32-bit words
    // and this returns the first, so the comparison covers capabilities 0 to 31.
    struct __user_cap_header_struct header {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    ::syscall(SYS_capget, &header, data);
    return data[0].effective;
}

// A user's folder and a folder only root may write, below a fresh folder that anyone may enter.
class OpenForAppendAsUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "opening as another user needs root";
        char folder[] = "/tmp/vaxo-user-files-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        m_top = folder;
        // mkdtemp makes the folder with mode 0700, so without this the other user could not even
        // reach "theirs" below it.
        fs::permissions(m_top, fs::perms(0755));
        m_theirs = m_top / "theirs";
        m_rootOnly = m_top / "root-only";
        fs::create_directory(m_theirs);
        fs::create_directory(m_rootOnly);
        ASSERT_EQ(::chown(m_theirs.c_str(), kNobody, kNogroup), 0);
        fs::permissions(m_rootOnly, fs::perms(0755));
        std::ofstream(m_rootOnly / "root.log") << "";
        fs::create_symlink(m_rootOnly / "root.log", m_theirs / "link.log");
    }

    void TearDown() override
    {
        // TearDown also runs after a skip or a failed mkdtemp. m_top is then still empty and there
        // is nothing to remove.
        if (!m_top.empty())
            fs::remove_all(m_top);
    }

    fs::path m_top;
    fs::path m_theirs;
    fs::path m_rootOnly;
};

TEST_F(OpenForAppendAsUser, OpensWithTheUsersRightsWithoutAProcessAndLeavesTheCallerAsItWas)
{
    // The handler runs in the parent before each fork(). It cannot be unregistered, so it stays
    // for the rest of the process.
    ASSERT_EQ(::pthread_atfork(countFork, nullptr, nullptr), 0);
    const std::vector<gid_t> groups = currentGroups();
    const std::uint32_t capabilities = effectiveCapabilities();
    const int dumpable = ::prctl(PR_GET_DUMPABLE);

    struct Case {
        const char* name;
        fs::path path;
        bool opens;
    };
    const std::vector<Case> cases {
        { "a new file in the user's folder", m_theirs / "new.log", true },
        { "the same file again", m_theirs / "new.log", true },
        { "a file in a folder only root may write", m_rootOnly / "new.log", false },
        { "a symlink to a file of root's", m_theirs / "link.log", false },
    };
    for (const auto& item : cases) {
        std::string why;
        const platform::UniqueFd file = platform::openForAppendAsUser(item.path, kNobody, kNogroup, why);
        EXPECT_EQ(file.valid(), item.opens) << item.name << ": " << why;
        if (!file)
            continue;
        struct stat info {};
        ASSERT_EQ(::fstat(file.get(), &info), 0);
        EXPECT_EQ(info.st_uid, kNobody) << item.name;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << item.name;
    }
    EXPECT_FALSE(fs::exists(m_rootOnly / "new.log"));

    // Each open took the user's identity on a thread of its own: no process was started for it,
    // and the caller kept root's.
    EXPECT_EQ(g_forks.load(), 0);
    // An id of -1 is not valid, so the call changes nothing and returns the current filesystem id,
    // which must still be root's 0.
    EXPECT_EQ(::setfsuid(static_cast<uid_t>(-1)), 0);
    EXPECT_EQ(::setfsgid(static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(currentGroups(), groups);
    EXPECT_EQ(effectiveCapabilities(), capabilities);
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE), dumpable);
}

} // namespace
