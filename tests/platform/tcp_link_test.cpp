/*
 * Checks that TCP_NODELAY can be switched on for connections that are already open, picked by the
 * port they lead to. Two loopback listeners take part: connections to the first should change,
 * while the one to the second and the listening socket itself should not. Only the port number is
 * handed over, so the tested function has to find the sockets by itself.
 */
#include "platform/tcp_link.h"
#include "platform/unique_fd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdint>

namespace {

// A listener on a free loopback port, and connections to it as a library would open them.
struct Listener {
    platform::UniqueFd fd { ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0) };
    std::uint16_t port = 0;

    Listener()
    {
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        // The port is still zero here, so the kernel picks a free one, which getsockname then
        // reads back.
        EXPECT_EQ(::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd.get(), 8), 0);
        socklen_t length = sizeof address;
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin6_port);
    }

    platform::UniqueFd connect() const
    {
        platform::UniqueFd client { ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0) };
        sockaddr_in6 address {};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(port);
        // Succeeds although nobody calls accept: the kernel completes the handshake and keeps the
        // connection in the listener's queue.
        EXPECT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return client;
    }
};

bool noDelay(int fd)
{
    int value = 0;
    socklen_t length = sizeof value;
    ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length);
    return value != 0;
}

} // namespace

TEST(TcpLink, WritesToOnePortLeaveAtOnceAndOthersKeepTheirWay)
{
    const Listener service;
    const Listener other;
    const platform::UniqueFd first = service.connect();
    const platform::UniqueFd second = service.connect();
    const platform::UniqueFd elsewhere = other.connect();
    // Confirms the option is off at first, so that finding it on later can be put down to the call
    // below.
    ASSERT_FALSE(noDelay(first.get()));

    platform::sendPromptly(service.port);
    EXPECT_TRUE(noDelay(first.get()));
    EXPECT_TRUE(noDelay(second.get()));
    EXPECT_FALSE(noDelay(elsewhere.get()));
    // The listening socket has no peer and stays as it is.
    EXPECT_FALSE(noDelay(service.fd.get()));
}
