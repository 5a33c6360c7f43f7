#include "platform/local_pipe.h"
#include "platform/system_facts.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Scratch {
    Scratch()
    {
        char pattern[] = "/tmp/vaxo-facts-XXXXXX";
        path = ::mkdtemp(pattern);
        ::chmod(path.c_str(), 0755);
    }
    ~Scratch() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// A program that runs until it is killed, started as `argv`, optionally as another user.
struct Running {
    Running(std::vector<std::string> argv, uid_t user = ::getuid())
    {
        int ready[2];
        EXPECT_EQ(::pipe2(ready, O_CLOEXEC), 0);
        pid = ::fork();
        if (pid == 0) {
            // A group of its own, so that whatever it starts goes with it.
            ::setpgid(0, 0);
            if (user != ::getuid() && (::setgid(user) != 0 || ::setuid(user) != 0))
                ::_exit(99);
            std::vector<char*> args;
            for (std::string& arg : argv)
                args.push_back(arg.data());
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        // The write end closes with the exec: the program runs under its own name from then on.
        ::close(ready[1]);
        char byte;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
    }
    ~Running()
    {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid_t pid = -1;
};

int boundSocket(const std::string& path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    if (listening) {
        EXPECT_EQ(::listen(fd, 4), 0);
    }
    return fd;
}

} // namespace

TEST(SystemFacts, FindsTheUsersOwnProgramByName)
{
    Scratch scratch;
    const std::string name = "vaxo-installer-" + std::to_string(::getpid());
    const std::string program = scratch / name;
    fs::copy_file("/usr/bin/sleep", program);
    EXPECT_EQ(platform::userRunsProgramNamed(name), std::optional<bool>(false));
    {
        Running installer({ program, "300" });
        EXPECT_EQ(platform::userRunsProgramNamed(name), std::optional<bool>(true));
        EXPECT_EQ(platform::userRunsProgramNamed(name.substr(0, 10)), std::optional<bool>(false));
    }
    EXPECT_EQ(platform::userRunsProgramNamed(name), std::optional<bool>(false));
    {
        // Another user's installer is not this user's business.
        Running foreign({ program, "300" }, 65534);
        EXPECT_EQ(platform::userRunsProgramNamed(name), std::optional<bool>(false));
    }
    {
        // A script started through its interpreter still goes by its own name.
        const std::string script = scratch / (name + ".sh");
        std::ofstream(script) << "sleep 300\n";
        Running shell({ "/bin/sh", script });
        EXPECT_EQ(platform::userRunsProgramNamed(name + ".sh"), std::optional<bool>(true));
    }
}

TEST(SystemFacts, ProcessorNameFromTheKernel)
{
    const std::string name = platform::processorName();
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name.find('\n'), std::string::npos);
}

TEST(SystemFacts, PipeListeningOnlyWithAListener)
{
    Scratch scratch;
    const std::string path = scratch / "vaxo.sock";
    EXPECT_FALSE(platform::pipeListening(path));
    std::ofstream(path) << "not a socket";
    EXPECT_FALSE(platform::pipeListening(path));
    fs::remove(path);

    int bound = boundSocket(path, false);
    EXPECT_FALSE(platform::pipeListening(path));
    ::close(bound);
    fs::remove(path);

    const int listener = boundSocket(path, true);
    EXPECT_TRUE(platform::pipeListening(path));
    // A client waiting to be served does not take the listener away.
    int error = 0;
    platform::PipeConnection client = platform::connectPipe(path, error);
    EXPECT_TRUE(client.isOpen());
    EXPECT_TRUE(platform::pipeListening(path));
    ::close(listener);
    EXPECT_FALSE(platform::pipeListening(path));
}
