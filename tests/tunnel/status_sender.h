#pragma once

// Plays the WireGuard controller towards a status listener: sends status lines as datagrams to
// 127.0.0.1 on the listener's port, as root (this test process) or as another user (a child
// process that drops to "nobody" before it makes its socket).
#include <QByteArray>
#include <QHostAddress>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

class StatusSender {
public:
    explicit StatusSender(quint16 port) : m_port(port) {}

    void send(const QByteArray& line)
    {
        m_socket.writeDatagram(line, QHostAddress(QHostAddress::LocalHost), m_port);
    }

    // Sends `line` from a socket of user 65534 and waits until that process has ended; true when
    // it could send.
    bool sendAsNobody(const QByteArray& line) const
    {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in target {};
            target.sin_family = AF_INET;
            target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            target.sin_port = htons(m_port);
            const ssize_t sent = ::sendto(fd, line.constData(), static_cast<size_t>(line.size()), 0,
                                          reinterpret_cast<sockaddr*>(&target), sizeof target);
            ::_exit(sent == line.size() ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // A free UDP port on the loopback address (free when asked).
    static quint16 freePort()
    {
        QUdpSocket probe;
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        return probe.localPort();
    }

private:
    quint16 m_port;
    QUdpSocket m_socket;
};

// Whether another user's program could bind the listener's address as well (asking to share it),
// and so take the status lines meant for the listener.
inline bool anotherUserCanShare(quint16 port)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        ::_exit(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
