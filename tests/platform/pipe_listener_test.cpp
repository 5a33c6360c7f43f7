#include "platform/local_pipe.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The process-wide file mode mask as the kernel holds it now.
std::string currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return line.substr(line.find_first_not_of(" \t", 6));
    }
    return {};
}

} // namespace

// The service creates files and starts root programs on other threads while its pipe thread
// re-creates the listener: the world-connectable socket must not open the mask for them.
TEST(PipeListener, CreatesAConnectableSocketWithoutTouchingTheProcessMask)
{
    char folder[] = "/tmp/pipe-listener-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/test.sock";
    const mode_t previous = ::umask(022);

    std::atomic<bool> done { false };
    std::thread creator([&] {
        platform::PipeListener listener(path);
        int error = 0;
        for (int i = 0; i < 3000; ++i)
            listener.create(error);
        done = true;
    });
    bool opened = false;
    while (!done) {
        if (currentUmask() != "0022")
            opened = true;
    }
    creator.join();
    EXPECT_FALSE(opened) << "the mask was changed while the listener was created";

    platform::PipeListener listener(path);
    int error = 0;
    ASSERT_TRUE(listener.create(error)) << error;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0777u);

    listener.close();
    ::unlink(path.c_str());
    ::rmdir(folder);
    ::umask(previous);
}

// A service that ends leaves no socket file behind; but a file that another has put in its
// place since is not its own and stays.
TEST(PipeListener, RemovesItsSocketFileWhenItGoesAway)
{
    char folder[] = "/tmp/pipe-listener-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/test.sock";
    for (const bool replaced : { false, true }) {
        {
            platform::PipeListener listener(path);
            int error = 0;
            ASSERT_TRUE(listener.create(error)) << error;
            // Between two clients the listener is closed, and its file stays for the next.
            listener.close();
            ASSERT_EQ(::access(path.c_str(), F_OK), 0);
            ASSERT_TRUE(listener.create(error)) << error;
            if (replaced) {
                ::unlink(path.c_str());
                std::ofstream(path) << "another's\n";
            }
        }
        EXPECT_EQ(::access(path.c_str(), F_OK) == 0, replaced) << (replaced ? "replaced" : "own");
        ::unlink(path.c_str());
    }
    ::rmdir(folder);
}

// A peer is named by its pid and its start time: the same process is known again, a process
// given the same pid later is not, and one that has ended (a zombie too) no longer runs.
TEST(PipeListener, APeerIsItsProcessUntilThatProcessEnds)
{
    char folder[] = "/tmp/pipe-listener-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/test.sock";
    platform::PipeListener listener(path);
    int error = 0;
    ASSERT_TRUE(listener.create(error)) << error;

    int hold[2];
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(hold[1]);
        int childError = 0;
        platform::PipeConnection connection = platform::connectPipe(path, childError);
        char byte = 0;
        // Connected until the test lets go.
        const ssize_t ignored = ::read(hold[0], &byte, 1);
        (void)ignored;
        ::_exit(connection.isOpen() ? 0 : 1);
    }
    ::close(hold[0]);

    platform::PipeConnection connection;
    ASSERT_EQ(listener.waitForClient(30000, connection, error), platform::PipeWait::Connected) << error;
    const auto peer = connection.peer();
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->pid, child);
    EXPECT_NE(peer->startTime, 0u);
    EXPECT_TRUE(platform::isRunning(*peer));
    EXPECT_TRUE(platform::isSameProcess(*peer, *peer));

    platform::PeerIdentity reused = *peer;
    reused.startTime += 1;
    EXPECT_FALSE(platform::isSameProcess(*peer, reused)) << "another process under the same pid";
    EXPECT_FALSE(platform::isRunning(reused));
    platform::PeerIdentity unknown = *peer;
    unknown.startTime = 0;
    EXPECT_FALSE(platform::isSameProcess(unknown, unknown)) << "a process whose start is unknown is nobody";

    ::close(hold[1]);
    siginfo_t info {};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(platform::isRunning(*peer)) << "a process that has ended, not yet collected";
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(platform::isRunning(*peer));

    connection.close();
    listener.close();
    ::unlink(path.c_str());
    ::rmdir(folder);
}
