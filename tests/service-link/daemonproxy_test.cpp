#include "utils/daemonproxyipc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using Vaxon::Utils::DaemonProxyIPC;
using Vaxon::Utils::IPCBase;

namespace {

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "daemonproxy-test";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    return app;
}

void runEventsFor(int milliseconds, const std::function<bool()>& done = [] { return false; })
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds && !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A pipe client whose link the test scripts: each start may succeed and then lose its link at once.
class ScriptedPipe : public IPCBase {
public:
    bool start(void* user, MessageCallback onMessage, DisconnectCallback onDisconnect) override
    {
        ++starts;
        m_user = user;
        m_onMessage = onMessage;
        const bool dropNow = starts <= dropsOnStart;
        m_connected = true;
        if (dropNow) {
            // The reader ends right after the open: its disconnect notice is queued to the owner's
            // thread before the caller of start has had a chance to look at the result.
            m_connected = false;
            QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [user, onDisconnect] { onDisconnect(user); }, Qt::QueuedConnection);
        }
        return true;
    }
    bool stop() override
    {
        m_connected = false;
        return true;
    }
    bool isConnected() override { return m_connected; }
    std::uint64_t send(const QString& message) override
    {
        if (!m_connected)
            return 0;
        sent << message;
        return static_cast<std::uint64_t>(sent.size());
    }

    // A reply of the service, as the pipe's reader hands it over.
    void receive(const QByteArray& text) { m_onMessage(m_user, text.constData()); }

    int dropsOnStart = 0;
    int starts = 0;
    QStringList sent;

private:
    bool m_connected = false;
    void* m_user = nullptr;
    MessageCallback m_onMessage = nullptr;
};

TEST(DaemonProxyIPC, ALinkLostBeforeTheConnectNoticeIsReconnectedAndLosesNoCommand)
{
    application();
    auto pipe = std::make_shared<ScriptedPipe>();
    pipe->dropsOnStart = 1;
    QStringList seen; // outlives the channel, whose end reports once more
    DaemonProxyIPC channel(nullptr, pipe);
    channel.setCheckInterval(100);
    QObject::connect(&channel, &DaemonProxyIPC::connected, [&] { seen << QStringLiteral("connected"); });
    QObject::connect(&channel, &DaemonProxyIPC::disconnect, [&] { seen << QStringLiteral("disconnect"); });
    channel.sendCommand(QStringLiteral("route add 10.0.0.1 3"));

    runEventsFor(3000, [&] { return pipe->sent.size() >= 2; });

    EXPECT_GE(pipe->starts, 2);
    EXPECT_EQ(pipe->sent.join(QStringLiteral(" | ")).toStdString(), "1,setup init | 2,route add 10.0.0.1 3");
    EXPECT_TRUE(channel.hasConnection());
    // The lost link is reported as lost, never as connected.
    EXPECT_EQ(seen.join(QStringLiteral(" ")).toStdString(), "disconnect connected");
}

// Stored and held-back commands get their numbers only when they go; senders learn them then,
// and find them again on the replies.
TEST(DaemonProxyIPC, CommandsAndRepliesAreReportedWithTheirNumbers)
{
    application();
    auto pipe = std::make_shared<ScriptedPipe>();
    DaemonProxyIPC channel(nullptr, pipe);
    channel.setCheckInterval(100);
    QStringList written;
    QStringList replies;
    QObject::connect(&channel, &DaemonProxyIPC::commandWritten,
                     [&](quint64 id, const QString& cmd) { written << QString::number(id) + ',' + cmd; });
    QObject::connect(&channel, &DaemonProxyIPC::numberedReply,
                     [&](qint64 id, const QString& name, const QString& payload) {
                         replies << QString::number(id) + ' ' + name + ' ' + payload;
                     });
    channel.sendCommand(QStringLiteral("route add 10.0.0.1 3"));
    runEventsFor(3000, [&] { return pipe->sent.size() >= 2; });
    channel.sendCommand(QStringLiteral("killvaxo openvpn"));
    channel.sendCommand(QStringLiteral("startvaxo openvpn \"/c\" \"/p\" \"/l\""));
    EXPECT_EQ(pipe->sent.size(), 3);

    pipe->receive("3,killvaxo::FINISHED::status::0");

    EXPECT_EQ(written, pipe->sent);
    EXPECT_EQ(written.join(QStringLiteral(" | ")).toStdString(),
              "1,setup init | 2,route add 10.0.0.1 3 | 3,killvaxo openvpn | 4,startvaxo openvpn \"/c\" \"/p\" \"/l\"");
    EXPECT_EQ(replies, QStringList({ "3 killvaxo FINISHED::status::0" }));
}

} // namespace
