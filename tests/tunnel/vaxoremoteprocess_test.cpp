/*
 * Checks how VaxoRemoteProcess turns calls into text commands and text replies into signals. No
 * helper program runs: the tests call the object directly and hand it replies, either through
 * onProcessOutput or, tied to a request number, through onCommandWritten and onNumberedReply. The
 * signals arrive during the call that causes them, so the recorded lists can be compared at once,
 * without an event loop.
 */
#include "vaxo/vaxoremoteprocess.h"

#include <QStringList>

#include <gtest/gtest.h>

using Vaxon::Vaxo::VaxoRemoteProcess;

namespace {

struct Requests {
    // Both lambdas hold this object's address, so it must not be copied or moved after
    // construction. The connections last as long as the process does.
    explicit Requests(VaxoRemoteProcess& process)
    {
        QObject::connect(&process, &VaxoRemoteProcess::executeCommand, [this](const QString& cmd) { sent << cmd; });
        QObject::connect(&process, &VaxoRemoteProcess::allKilled, [this] { ++killed; });
    }
    QStringList sent;
    int killed = 0;
};

TEST(VaxoRemoteProcess, RequestsCarryTheRememberedTunnelType)
{
    VaxoRemoteProcess process;
    Requests requests(process);
    // Before the first startTunnel the remembered type is openvpn, so these two calls name it.
    process.killTunnel();
    process.stop();
    process.startTunnel(true, "/cfg/a b.conf", "no-need", "no-need");
    process.killTunnel();
    process.startTunnel(false, "/cfg/x\".conf", "/cfg/pw", "/logs/1.vaxo.log");
    process.killTunnel();
    // Names wireguard by itself: the type remembered at this point is openvpn, from the start
    // request with false.
    process.killWireGuard();
    EXPECT_EQ(requests.sent, QStringList({ "killvaxo openvpn", "stopvaxo openvpn",
                                           "startvaxo wireguard \"/cfg/a b.conf\" \"no-need\" \"no-need\"",
                                           "killvaxo wireguard",
                                           "startvaxo openvpn \"/cfg/x\".conf\" \"/cfg/pw\" \"/logs/1.vaxo.log\"",
                                           "killvaxo openvpn", "killvaxo wireguard" }));
}

TEST(VaxoRemoteProcess, OnlyAFinishedKillReplyReportsAllKilled)
{
    VaxoRemoteProcess process;
    Requests requests(process);
    process.onProcessOutput("killvaxo", "STARTED::status::0");
    EXPECT_EQ(requests.killed, 0);
    // The exit code does not matter for a kill: 3 counts as done just as 0 would.
    process.onProcessOutput("killvaxo", "FINISHED::status::3");
    EXPECT_EQ(requests.killed, 1);
    process.onProcessOutput("openvpn", "FINISHED::status::0");
    process.onProcessOutput("killvaxo", "garbage");
    EXPECT_EQ(requests.killed, 1);
}

TEST(VaxoRemoteProcess, TunnelRepliesDriveTheProcessSignals)
{
    VaxoRemoteProcess process;
    QStringList events;
    QObject::connect(&process, &VaxoRemoteProcess::started, [&] { events << "started"; });
    QObject::connect(&process, &VaxoRemoteProcess::error, [&](int code) { events << QString("error %1").arg(code); });
    QObject::connect(&process, &VaxoRemoteProcess::finished,
                     [&](int code) { events << QString("finished %1").arg(code); });
    process.onProcessOutput("openvpn", "STARTED::status::0");
    process.onProcessOutput("openvpn", "FINISHED::status::1");
    // A nonzero status in a STARTED reply means the start failed: 2 becomes "error 2" and no
    // second "started".
    process.onProcessOutput("openvpn", "STARTED::status::2");
    process.onProcessOutput("killvaxo", "FINISHED::status::0");
    EXPECT_EQ(events, QStringList({ "started", "finished 1", "error 2" }));
}

// Replies carry the number of the request they answer: only the latest start request's replies
// stand for the tunnel program; kill replies are taken whatever their number.
TEST(VaxoRemoteProcess, OnlyTheLatestStartRequestsRepliesDriveTheProcessSignals)
{
    VaxoRemoteProcess process;
    Requests requests(process);
    QStringList events;
    QObject::connect(&process, &VaxoRemoteProcess::started, [&] { events << "started"; });
    QObject::connect(&process, &VaxoRemoteProcess::finished,
                     [&](int code) { events << QString("finished %1").arg(code); });

    process.startTunnel(false, "/cfg/1.conf", "/cfg/pw1", "/logs/v.log");
    process.onCommandWritten(4, requests.sent.last());
    process.onNumberedReply(4, "openvpn", "STARTED::status::0");
    process.startTunnel(false, "/cfg/2.conf", "/cfg/pw2", "/logs/v.log");
    // Not yet written: no reply can be its own.
    process.onNumberedReply(4, "openvpn", "FINISHED::status::1");
    // A kill written in between must not take the place of the start request, whose own number is
    // 7.
    process.onCommandWritten(6, "killvaxo openvpn");
    process.onCommandWritten(7, requests.sent.last());
    process.onNumberedReply(4, "openvpn", "FINISHED::status::1");
    process.onNumberedReply(7, "openvpn", "STARTED::status::0");
    // Number 2 was never announced through onCommandWritten, yet the kill reply counts.
    process.onNumberedReply(2, "killvaxo", "FINISHED::status::0");
    EXPECT_EQ(requests.killed, 1);
    // After this even number 7 is stale, so its FINISHED adds nothing to the two "started" events
    // from 4 and 7.
    process.forgetTunnelRequest();
    process.onNumberedReply(7, "openvpn", "FINISHED::status::0");
    EXPECT_EQ(events, QStringList({ "started", "started" }));
}

} // namespace
