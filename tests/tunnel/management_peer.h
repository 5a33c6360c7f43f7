#pragma once

// A scripted stand-in for OpenVPN on the management line: it connects to the manager, says what
// OpenVPN would say and collects what the manager answers.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

#include <functional>

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

class ManagementPeer {
public:
    explicit ManagementPeer(quint16 port)
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_received += m_socket.readAll(); });
        m_socket.connectToHost(QHostAddress::LocalHostIPv6, port);
        m_connected = m_socket.waitForConnected(3000);
    }
    bool connected() const { return m_connected; }
    void say(const QByteArray& text)
    {
        m_socket.write(text);
        m_socket.flush();
    }
    // Waits until the manager has sent `text` (from the start of the conversation).
    bool heard(const QByteArray& text, int timeoutMs = 5000)
    {
        return waitUntil([&] { return m_received.contains(text); }, timeoutMs);
    }
    const QByteArray& received() const { return m_received; }
    bool closedByManager(int timeoutMs = 5000)
    {
        return waitUntil([&] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }
    QTcpSocket& socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_connected = false;
};
