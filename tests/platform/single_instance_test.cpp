/*
 * Tests the pieces that keep a program to one running copy per user: a private runtime folder, a
 * lock file in it, and a socket through which another copy signals the one that holds the
 * listener. Each test works in its own scratch folder, and the environment variables that steer
 * the folder choice are put back when their guard object ends. Two tests involve a second user, by
 * giving a folder away or by switching user in a forked child, so they need root rights to pass.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using platform::InstanceLock;
using platform::RestoreListener;

namespace {

constexpr uid_t kOtherUser = 65534;

// A scratch folder, removed with everything in it.
struct Scratch {
    Scratch()
    {
        char pattern[] = "/tmp/vaxo-instance-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Scratch() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// Sets an environment variable for one test and puts the old value back.
struct Environment {
    // Keeps the name as a bare pointer, so the string passed in has to outlive the object; the
    // callers pass literals. A null value unsets the variable.
    Environment(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before the change, since setenv may invalidate the pointer
        // getenv returned. The flag tells a variable that was set to nothing from one that was not
        // set.
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Environment()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// Runs `body` in a child process as another user; its exit code.
template <typename Body>
int asOtherUser(Body body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. 99 marks a failed switch, apart from the codes the body returns.
        if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit status carries only 8 bits, enough for the small errno values returned here. A child
    // ended by a signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(SingleInstance, RuntimeFolderMustBeOursAndPrivate)
{
    Scratch scratch;
    const std::string own = scratch / "own";
    const std::string open = scratch / "open";
    const std::string link = scratch / "link";
    const std::string tmp = scratch / "tmp";
    ::mkdir(own.c_str(), 0700);
    ::mkdir(open.c_str(), 0755);
    ::mkdir(tmp.c_str(), 01777);
    ::chmod(tmp.c_str(), 01777);
    // The link leads to a folder that would pass by itself, so the fallback expected for it shows
    // that the link itself is refused.
    fs::create_directory_symlink(own, link);
    // The effective user id is part of the name, so users sharing one temporary folder get
    // different fallbacks; for root it ends in "-0".
    const std::string fallback = tmp + "/vaxo-runtime-" + std::to_string(::geteuid());
    Environment temporary("TMPDIR", tmp.c_str());

    const struct {
        const char* runtime;
        std::string expected;
    } cases[] = {
        { own.c_str(), own },
        { open.c_str(), fallback },
        { link.c_str(), fallback },
        { "relative/run", fallback },
        { nullptr, fallback },
    };
    for (const auto& c : cases) {
        // Lives for one round of the loop, so each case starts from the original variable.
        Environment runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(platform::userRuntimeDirectory().value_or("<none>"), c.expected) << (c.runtime ? c.runtime : "unset");
    }
    struct stat info {};
    // The test itself did not make this folder; asking for the runtime directory did, with access
    // for the owner alone.
    ASSERT_EQ(::stat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    {
        Environment runtime("XDG_RUNTIME_DIR", own.c_str());
        EXPECT_EQ(platform::instanceLockPath().value_or(""), own + "/VAXO.lock");
        EXPECT_EQ(platform::restoreSocketPath().value_or(""), own + "/VAXO-restore.sock");
    }

    // A fallback folder that someone else made first is never used.
    fs::remove(fallback);
    ::mkdir(fallback.c_str(), 0700);
    // Only the owner is wrong now, as the mode is still 0700. Giving a folder away takes root
    // rights.
    ASSERT_EQ(::chown(fallback.c_str(), kOtherUser, kOtherUser), 0);
    Environment runtime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_FALSE(platform::userRuntimeDirectory().has_value());
}

TEST(SingleInstance, OneLockHolderAtATime)
{
    Scratch scratch;
    const std::string path = scratch / "VAXO.lock";
    int error = 0;
    InstanceLock first;
    ASSERT_EQ(first.acquire(path, error), InstanceLock::Result::Acquired) << error;
    // The two locks exclude each other even inside one process, so a copy is told apart by its
    // lock object and not by its process id.
    InstanceLock second;
    EXPECT_EQ(second.acquire(path, error), InstanceLock::Result::HeldElsewhere);
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_EQ(second.acquire(path, error), InstanceLock::Result::Acquired);

    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A planted link is not followed.
    const std::string link = scratch / "link.lock";
    // The target does not exist, so an open that followed the link could create it. ELOOP and the
    // missing target together show that this did not happen.
    fs::create_symlink(scratch / "elsewhere", link);
    InstanceLock planted;
    EXPECT_EQ(planted.acquire(link, error), InstanceLock::Result::Failed);
    EXPECT_EQ(error, ELOOP);
    EXPECT_FALSE(fs::exists(scratch / "elsewhere"));
}

TEST(SingleInstance, TheLockIsNotInheritedByChildren)
{
    Scratch scratch;
    const std::string path = scratch / "VAXO.lock";
    int error = 0;
    // Held by pointer so that the lock can be dropped in the middle of the test, while the child
    // is still running.
    auto holder = std::make_unique<InstanceLock>();
    ASSERT_EQ(holder->acquire(path, error), InstanceLock::Result::Acquired);
    int execed[2];
    ASSERT_EQ(::pipe2(execed, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", nullptr);
        ::_exit(127);
    }
    // Its end of the pipe closes with the exec, when the lock's descriptor would be kept or not.
    ::close(execed[1]);
    char byte;
    // Returns 0, end of file, once no write end is open any more. The parent has to close its own
    // copy first, or this read would block until the sleep ends.
    ASSERT_EQ(::read(execed[0], &byte, 1), 0);
    ::close(execed[0]);
    holder.reset();
    InstanceLock next;
    EXPECT_EQ(next.acquire(path, error), InstanceLock::Result::Acquired) << "a child kept the lock";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST(SingleInstance, RestoreSignalReachesTheListener)
{
    Scratch scratch;
    const std::string path = scratch / "VAXO-restore.sock";
    int error = 0;
    EXPECT_FALSE(platform::signalRestore(path, error));
    EXPECT_EQ(error, ENOENT);
    {
        RestoreListener listener(path);
        ASSERT_TRUE(listener.create(error)) << error;
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        // A timeout of 0 only looks and returns at once; no signal has been sent yet.
        EXPECT_EQ(listener.wait(0, nullptr, error), RestoreListener::Wait::Timeout);
        ASSERT_TRUE(platform::signalRestore(path, error)) << error;
        EXPECT_EQ(listener.wait(5000, nullptr, error), RestoreListener::Wait::Signalled);
        // Two signals sent before anyone waits are not merged: each of the next two waits takes
        // one of them.
        EXPECT_TRUE(platform::signalRestore(path, error));
        EXPECT_TRUE(platform::signalRestore(path, error));
        EXPECT_EQ(listener.wait(5000, nullptr, error), RestoreListener::Wait::Signalled);
        EXPECT_EQ(listener.wait(5000, nullptr, error), RestoreListener::Wait::Signalled);

        platform::Interrupter interrupter;
        interrupter.trigger();
        // The trigger comes before the wait and still ends it, although -1 sets no time limit. An
        // interruption is reported as Timeout, so a caller cannot tell the two apart by the
        // result.
        EXPECT_EQ(listener.wait(-1, &interrupter, error), RestoreListener::Wait::Timeout);
    }
    // The listener's destructor has removed its socket file, so a later signal finds nobody.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(platform::signalRestore(path, error));
}

TEST(SingleInstance, AnotherUserCanNeitherSignalNorListen)
{
    Scratch scratch;
    // An open folder, so that the other user can reach the socket at all: the checks of the
    // peer itself are what is tested here.
    ::chmod(scratch.path.c_str(), 0755);
    const std::string path = scratch / "VAXO-restore.sock";
    int error = 0;
    RestoreListener listener(path);
    ASSERT_TRUE(listener.create(error));
    ::chmod(path.c_str(), 0666);

    // The other user's connection is no signal, and it learns that we are not its program.
    EXPECT_EQ(asOtherUser([&] {
                  int childError = 0;
                  return platform::signalRestore(path, childError) ? 0 : childError;
              }),
              EPERM);
    EXPECT_EQ(listener.wait(500, nullptr, error), RestoreListener::Wait::Timeout);
    // The refused connection leaves the listener working: the owner's next signal still arrives.
    ASSERT_TRUE(platform::signalRestore(path, error));
    EXPECT_EQ(listener.wait(5000, nullptr, error), RestoreListener::Wait::Signalled);
}

TEST(SingleInstance, ListenerReplacesAStaleSocketButNoOtherFile)
{
    Scratch scratch;
    const std::string path = scratch / "VAXO-restore.sock";
    int error = 0;
    {
        // A socket left by a copy that died.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Binding creates the socket file and closing the descriptor leaves it behind, which is
        // just what a crashed copy leaves.
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    {
        RestoreListener listener(path);
        ASSERT_TRUE(listener.create(error)) << error;
        ASSERT_TRUE(platform::signalRestore(path, error));
        EXPECT_EQ(listener.wait(5000, nullptr, error), RestoreListener::Wait::Signalled);
    }
    std::ofstream(path) << "keep me";
    // An ordinary file at the path makes create fail with EEXIST, and the file stays in place.
    RestoreListener refused(path);
    EXPECT_FALSE(refused.create(error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_TRUE(fs::is_regular_file(path));
}
