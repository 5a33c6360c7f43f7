// The application controller itself (the program's QApplication) in a scratch home, offscreen:
// the tray's tool tip and speeds, the notifications of a connection, and the reconnection after
// the system's sleep, driven through its slots as the tunnel driver and the power events drive it.
#include "app/application.h"

#include "gui_test_env.h"
#include "log_capture.h"

#include <QDateTime>

#include <gtest/gtest.h>

using Vaxon::Application;
using Vaxon::formatSpeed;
using Vaxon::Vaxo::VaxoProcess;

namespace {

Application* g_app = nullptr;

QStringList notifications(const LogCapture& log)
{
    QStringList titles;
    for (const QString& line : log.messages()) {
        if (line.startsWith(QLatin1String("Application: Notification: ")))
            titles << line.mid(int(qstrlen("Application: Notification: ")));
    }
    return titles;
}

} // namespace

TEST(ApplicationToolTip, ShowsTheConnectionsDurationAndSpeeds)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct {
        qint64 connectedFor;
        int download; // bytes per second
        int upload;
        const char* text;
    } cases[] = {
        { 300, 0, 0, "Connected for: 00:05:00\nDownload speed: 0.0 Kbit/s\nUpload speed: 0.0 Kbit/s" },
        { 90061, 127872, 131072, "Connected for: 1 day(s) 01:01:01\nDownload speed: 999.0 Kbit/s\n"
                                 "Upload speed: 1.0 Mbit/s" },
        { 2 * 86400 + 59, 268435456, 128, "Connected for: 2 day(s) 00:00:59\nDownload speed: 2.0 Gbit/s\n"
                                          "Upload speed: 1.0 Kbit/s" },
        // A clock set back while connected does not count backwards.
        { -5, 1280, 0, "Connected for: 00:00:00\nDownload speed: 10.0 Kbit/s\nUpload speed: 0.0 Kbit/s" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Application::toolTipText(now.addSecs(-c.connectedFor), now, c.download, c.upload).toStdString(),
                  c.text)
                << c.connectedFor;
    }
    // Not connected: no tool tip.
    EXPECT_EQ(Application::toolTipText(QDateTime(), now, 1000, 1000), QString());
}

TEST(ApplicationToolTip, FormatsSpeedsInTheirUnit)
{
    const struct {
        double kilobits;
        const char* text;
    } cases[] = {
        { 0, "0.0 Kbit/s" },        { 999, "999.0 Kbit/s" },    { 1000, "1.0 Mbit/s" },
        { 1024, "1.0 Mbit/s" },     { 1536, "1.5 Mbit/s" },     { 1023948, "999.9 Mbit/s" },
        { 2097152, "2.0 Gbit/s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatSpeed(c.kilobits).toStdString(), c.text) << c.kilobits;
}

// The notification of a connection says once that it followed a key regeneration; the stop that
// the regeneration itself caused is not announced.
TEST(ApplicationNotifications, AReconnectionAfterKeyRegenerationIsNamedOnce)
{
    LogCapture log;
    g_app->onVaxoStateChanged(VaxoProcess::Connected);
    g_app->onWireGuardNeedReconnection();
    g_app->onVaxoStateChanged(VaxoProcess::Disconnecting);
    g_app->onVaxoStateChanged(VaxoProcess::Stopped);
    g_app->onVaxoStateChanged(VaxoProcess::Prepare);
    g_app->onVaxoStateChanged(VaxoProcess::Connected);
    g_app->onVaxoStateChanged(VaxoProcess::Stopped);
    g_app->onVaxoStateChanged(VaxoProcess::Prepare);
    g_app->onVaxoStateChanged(VaxoProcess::Connected);
    g_app->onVaxoStateChanged(VaxoProcess::Stopped);
    EXPECT_EQ(notifications(log), QStringList({ "You are connected to VAXO!",
                                                "Reconnected to VAXO after keys regeneration!",
                                                "You’ve disconnected from VAXO!", "You are connected to VAXO!",
                                                "You’ve disconnected from VAXO!" }));
}

// After a sleep that closed the tunnel, the program connects again once the machine is awake and
// the internet answers; but only while nothing else has happened meanwhile.
struct AfterTheSleep {
    const char* name;
    // What happens between the sleep and the wake-up check, and during the check.
    bool userConnectsAndDisconnects;
    bool quitDuringTheCheck;
    bool reconnects;
};

void PrintTo(const AfterTheSleep& c, std::ostream* os)
{
    *os << c.name;
}

class ReconnectionAfterTheSleep : public ::testing::TestWithParam<AfterTheSleep> {
};

TEST_P(ReconnectionAfterTheSleep, HappensOnlyWhenNothingOvertookIt)
{
    const AfterTheSleep& c = GetParam();
    LogCapture log;
    g_app->onVaxoStateChanged(VaxoProcess::Connected);
    g_app->onPowerSuspend();
    ASSERT_TRUE(log.contains("Application::restartAfterSleepTimerEvent: Waiting for wake up.."));
    g_app->onVaxoStateChanged(VaxoProcess::Disconnecting);
    g_app->onVaxoStateChanged(VaxoProcess::Stopped);
    if (c.userConnectsAndDisconnects) {
        g_app->onVaxoStateChanged(VaxoProcess::Prepare);
        g_app->onVaxoStateChanged(VaxoProcess::Connected);
    }
    g_app->onPowerResume();
    if (c.userConnectsAndDisconnects) {
        g_app->onVaxoStateChanged(VaxoProcess::Disconnecting);
        g_app->onVaxoStateChanged(VaxoProcess::Stopped);
    }
    int checks = 0;
    g_app->setInternetTest([&] {
        ++checks;
        // The check turns the event loop, where the user's quit request is handled.
        if (c.quitDuringTheCheck)
            g_app->onQuitRequest();
        return true;
    });
    log.clear();
    // The tick that the timer would run next.
    g_app->restartAfterSleepTimerEvent();
    EXPECT_EQ(log.contains("Application: Send signal to connect"), c.reconnects) << log.messages().join('\n').toStdString();
    // Nothing waits to connect later either.
    log.clear();
    g_app->restartAfterSleepTimerEvent();
    EXPECT_TRUE(log.messages().filter("restartAfterSleepTimerEvent").isEmpty()) << log.messages().join('\n').toStdString();
    EXPECT_EQ(checks, c.userConnectsAndDisconnects ? 0 : 1);
    g_app->setInternetTest({});
}

// The quit ends the program's controller for good, so it runs last.
INSTANTIATE_TEST_SUITE_P(Application, ReconnectionAfterTheSleep,
                         ::testing::Values(AfterTheSleep { "WakeUpAlone", false, false, true },
                                           AfterTheSleep { "UserConnectedAndDisconnectedMeanwhile", true, false,
                                                           false },
                                           AfterTheSleep { "QuitDuringTheCheck", false, true, false }),
                         [](const ::testing::TestParamInfo<AfterTheSleep>& info) { return info.param.name; });

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    useScratchDesktop(scratch);
    // Nor does the controller reach the machine's system bus for its sleep events.
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    setenv("XDG_RUNTIME_DIR", (scratch.path() + "/home").toLocal8Bit().constData(), 1);
    // The controller's own chatter (no credential store, no service) is of no interest here;
    // the tests catch what they check.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Application app(argc, argv);
    g_app = &app;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
