/*
 * Checks how a RemoteProcess turns text replies into state changes and signals, with no channel or
 * real process behind it. Each test calls start or stop where it needs them and plays the other
 * side itself by handing replies to onProcessOutput. A Recorder attached before the first call
 * keeps the signals in order, each with the state at its emission, so one list comparison covers
 * order and timing.
 */
#include "log_capture.h"
#include "utils/remoteprocess.h"

#include <gtest/gtest.h>

using Vaxon::Utils::RemoteProcess;

namespace {

// Records each signal of one RemoteProcess with the state the object had when it was emitted.
struct Recorder {
    // The lambdas hold this Recorder and the process by reference, and the connections have no
    // context object that would end them. The Recorder must therefore stay in place, and the
    // process must not emit once it is gone.
    explicit Recorder(RemoteProcess& process)
    {
        QObject::connect(&process, &RemoteProcess::started, [&] { add("started", process); });
        QObject::connect(&process, &RemoteProcess::finished,
                         [&](int code) { add("finished " + QString::number(code), process); });
        QObject::connect(&process, &RemoteProcess::error,
                         [&](int code) { add("error " + QString::number(code), process); });
        QObject::connect(&process, &RemoteProcess::executeCommand, [&](const QString& cmd) { add("execute " + cmd, process); });
    }
    void add(const QString& what, const RemoteProcess& process)
    {
        // The state is written as its number: NotRunning is 0, Starting 1 and Running 2, so
        // "started @1" was emitted while still Starting.
        events << what + " @" + QString::number(process.state());
    }
    QStringList events;
};

TEST(RemoteProcess, RepliesDriveTheStateAndTheSignals)
{
    RemoteProcess process("route");
    Recorder recorded(process);
    EXPECT_EQ(process.state(), RemoteProcess::NotRunning);

    process.start("route add 10.0.0.1 3");
    EXPECT_EQ(process.state(), RemoteProcess::Starting);
    process.onProcessOutput("route", "STARTED::status::0");
    EXPECT_EQ(process.state(), RemoteProcess::Running);
    // The code is signed: the text "-1" must reach finished as -1.
    process.onProcessOutput("route", "FINISHED::status::-1");
    EXPECT_EQ(process.state(), RemoteProcess::NotRunning);

    // Signals come before the state changes: each carries the state it was emitted in.
    EXPECT_EQ(recorded.events, (QStringList { "execute route add 10.0.0.1 3 @0", "started @1", "finished -1 @2" }));
}

TEST(RemoteProcess, StartedWithNonZeroCodeIsAnError)
{
    RemoteProcess process("route");
    Recorder recorded(process);
    process.start("route delete");
    // Any code but 0 in STARTED is a failed start; error 2 is still emitted in Starting, then the
    // state falls back to NotRunning.
    process.onProcessOutput("route", "STARTED::status::2");
    EXPECT_EQ(process.state(), RemoteProcess::NotRunning);
    EXPECT_EQ(recorded.events, (QStringList { "execute route delete @0", "error 2 @1" }));
}

TEST(RemoteProcess, StopSendsButLeavesTheStateToTheReply)
{
    RemoteProcess process("openvpn");
    Recorder recorded(process);
    process.onProcessOutput("openvpn", "STARTED::status::0"); // taken without a start of its own
    process.stop("killvaxo openvpn");
    EXPECT_EQ(process.state(), RemoteProcess::Running);
    EXPECT_EQ(recorded.events, (QStringList { "started @0", "execute killvaxo openvpn @2" }));
}

TEST(RemoteProcess, OtherNamesAndUnreadablePayloadsAreIgnored)
{
    RemoteProcess route("route");
    Recorder recorded(route);
    LogCapture log;
    route.start("route add");
    // One name is longer than "route" and one is shorter, so a prefix match in either direction
    // would show up here.
    route.onProcessOutput("route-x", "FINISHED::status::0");
    route.onProcessOutput("rout", "FINISHED::status::0");
    route.onProcessOutput("route", "DONE::status::0");
    route.onProcessOutput("route", "FINISHED");
    EXPECT_EQ(route.state(), RemoteProcess::Starting);
    EXPECT_EQ(recorded.events, QStringList { "execute route add @0" });
    // Only the payload without separators is logged; the well-formed DONE is passed over silently.
    EXPECT_EQ(log.lines(), QStringList { "Message: wrong output payload: FINISHED" });
}

TEST(RemoteProcess, SetdnsTakesEveryReplyStartingWithItsName)
{
    RemoteProcess first("setdns");
    RemoteProcess second("setdns");
    Recorder one(first);
    Recorder two(second);
    // The state is NotRunning throughout, yet FINISHED is still reported.
    first.onProcessOutput("setdns", "FINISHED::status::0");
    first.onProcessOutput("setdns-10.0.0.1", "FINISHED::status::1");
    first.onProcessOutput("dnskeeper", "FINISHED::status::2");
    second.onProcessOutput("setdns", "FINISHED::status::0");
    EXPECT_EQ(one.events, (QStringList { "finished 0 @0", "finished 1 @0" }));
    EXPECT_EQ(two.events, (QStringList { "finished 0 @0" }));
}

TEST(RemoteProcess, ErrorStringIsFixed)
{
    RemoteProcess process("route");
    LogCapture log;
    EXPECT_EQ(process.errorString(), "RemoteProcess: errorString");
    // Asking for the text also logs it, so the capture has to exist before the call.
    EXPECT_EQ(log.lines(), QStringList { "RemoteProcess: errorString" });
}

} // namespace
