#include "platform/udp_link.h"
#include "platform/unique_fd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

constexpr uid_t kNobody = 65534;

// Our end: a UDP socket on a free loopback port, as the status listener has.
struct Receiver {
    platform::UniqueFd fd { ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0) };
    sockaddr_storage address {};

    Receiver()
    {
        auto& in = reinterpret_cast<sockaddr_in&>(address);
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof(sockaddr_in));
        socklen_t length = sizeof address;
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
    }

    // The sender of the next datagram.
    sockaddr_storage receive()
    {
        pollfd watched { fd.get(), POLLIN, 0 };
        EXPECT_EQ(::poll(&watched, 1, 5000), 1);
        sockaddr_storage sender {};
        socklen_t length = sizeof sender;
        char byte;
        ::recvfrom(fd.get(), &byte, 1, 0, reinterpret_cast<sockaddr*>(&sender), &length);
        return sender;
    }
};

enum class Port { Ephemeral, Privileged };

// A child process that sends one datagram as `uid` from a port of the kind asked for, then keeps
// its socket open until told to end.
class Sender {
public:
    Sender(const Receiver& receiver, uid_t uid, Port port)
    {
        int toChild[2];
        int fromChild[2];
        EXPECT_EQ(::pipe(toChild), 0);
        EXPECT_EQ(::pipe(fromChild), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            char status = 'x';
            // A socket belongs to the user who made it.
            if (uid != 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0))
                status = 'u';
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            if (port == Port::Privileged && platform::bindPrivilegedPort(fd) != 0)
                status = 'b';
            if (status == 'x') {
                const char byte = '!';
                if (::sendto(fd, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&receiver.address),
                             sizeof(sockaddr_in))
                    == 1)
                    status = 's';
            }
            (void)!::write(fromChild[1], &status, 1);
            char wait;
            (void)!::read(toChild[0], &wait, 1);
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_toChild.reset(toChild[1]);
        platform::UniqueFd fromChildFd(fromChild[0]);
        char status = 0;
        EXPECT_EQ(::read(fromChildFd.get(), &status, 1), 1);
        EXPECT_EQ(status, 's') << "the sender could not send";
    }

    // The sender closes its socket and ends.
    void end()
    {
        m_toChild.reset();
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    ~Sender() { end(); }

private:
    pid_t m_pid = -1;
    platform::UniqueFd m_toChild;
};

std::uint16_t portOf(const sockaddr_storage& address)
{
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

} // namespace

TEST(UdpLink, TheSendingSocketsOwnerIsKnownWhileTheSocketLives)
{
    for (const uid_t uid : { uid_t(0), kNobody }) {
        Receiver receiver;
        Sender sender(receiver, uid, Port::Ephemeral);
        const sockaddr_storage from = receiver.receive();
        const auto owner = platform::udpSenderSocketOwner(from, receiver.address);
        ASSERT_TRUE(owner.has_value()) << "sender uid " << uid;
        EXPECT_EQ(*owner, uid);
        sender.end();
        EXPECT_FALSE(platform::udpSenderSocketOwner(from, receiver.address).has_value())
                << "a closed socket has no owner";
    }
}

// Whom a status datagram is believed from: a live socket tells its owner; once the sender has
// closed it (as a program that sends one line per fresh socket does at once), only a privileged
// source port can tell that root sent it.
TEST(UdpLink, ADatagramIsFromRootOnlyWhenItsSocketOrItsPortSaysSo)
{
    struct Case {
        const char* name;
        uid_t uid;
        Port port;
        bool closeFirst;
        bool fromRoot;
    };
    const Case cases[] = {
        { "root, socket open", 0, Port::Ephemeral, false, true },
        { "root, privileged port, socket open", 0, Port::Privileged, false, true },
        { "root, privileged port, socket closed", 0, Port::Privileged, true, true },
        { "root, ephemeral port, socket closed", 0, Port::Ephemeral, true, false },
        { "another user, socket open", kNobody, Port::Ephemeral, false, false },
        { "another user, socket closed", kNobody, Port::Ephemeral, true, false },
    };
    for (const Case& c : cases) {
        Receiver receiver;
        Sender sender(receiver, c.uid, c.port);
        const sockaddr_storage from = receiver.receive();
        if (c.port == Port::Privileged)
            EXPECT_TRUE(platform::isPrivilegedPort(portOf(from))) << c.name << ": port " << portOf(from);
        else
            EXPECT_FALSE(platform::isPrivilegedPort(portOf(from))) << c.name << ": port " << portOf(from);
        if (c.closeFirst)
            sender.end();
        EXPECT_EQ(platform::isDatagramFromRoot(from, receiver.address), c.fromRoot) << c.name;
    }
}
