/*
 * Checks the state handling and request forwarding that VpnManagerBase does itself. A subclass
 * replaces the virtual methods with stubs and counts calls to two of them, so a test can tell that
 * a reconnect or stop request reached the override. Log lines are compared too, so each LogCapture
 * is created before the call it observes.
 */
#include "vaxo/vpnmanagerbase.h"

#include "log_capture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using Vaxon::Vaxo::VpnManagerBase;

namespace {

// Counts the calls the base class makes into its tunnel-specific part.
class CountingManager : public VpnManagerBase {
public:
    CountingManager() : VpnManagerBase(QByteArrayLiteral("::1"), 7505, QStringLiteral("user"), QStringLiteral("pw")) {}
    int starts = 0;
    int stops = 0;
    void start() override { ++starts; }
    void createPasswordFile() override {}
    // Reports failure with a missing socket. The pointer is written without a check, so a caller
    // has to pass a valid one.
    bool shutdownTunnel(bool* socketMissing) override
    {
        *socketMissing = true;
        return false;
    }
    bool softReset(bool) override { return false; }
    void onCommand(QString) override {}
    void stopListening() override { ++stops; }
};

} // namespace

TEST(VpnManagerBase, StateNamesFollowTheStates)
{
    // The order is part of the check: number runs from 0, so TunnelDown must be 0 and
    // ManagementInterfaceError 4. A state inserted in between shifts the later values and fails
    // here.
    const std::pair<VpnManagerBase::State, const char*> names[] = {
        { VpnManagerBase::TunnelDown, "TunnelDown" },
        { VpnManagerBase::TunnelUp, "TunnelUp" },
        { VpnManagerBase::TunnelReconnecting, "TunnelReconnecting" },
        { VpnManagerBase::TunnelError, "TunnelError" },
        { VpnManagerBase::ManagementInterfaceError, "ManagementInterfaceError" },
    };
    int number = 0;
    for (const auto& [state, name] : names) {
        EXPECT_EQ(static_cast<int>(state), number++);
        EXPECT_EQ(VpnManagerBase::stateName(state), QLatin1String(name));
    }
}

TEST(VpnManagerBase, SetStateLogsAndSignalsOnlyChanges)
{
    CountingManager manager;
    QSignalSpy changed(&manager, &VpnManagerBase::stateChanged);
    LogCapture log;
    // A new manager is already in TunnelDown, so this call changes nothing.
    manager.setState(VpnManagerBase::TunnelDown);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(log.lines().isEmpty());

    manager.setState(VpnManagerBase::TunnelUp);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<VpnManagerBase::State>(), VpnManagerBase::TunnelUp);
    EXPECT_EQ(log.lines(),
              QStringList{ "VpnManagerBase: Set state. New state TunnelUp (1), previous state 0 (TunnelDown)" });
    EXPECT_EQ(manager.state(), VpnManagerBase::TunnelUp);
    EXPECT_EQ(manager.property("state").value<VpnManagerBase::State>(), VpnManagerBase::TunnelUp);

    manager.setState(VpnManagerBase::TunnelUp);
    EXPECT_EQ(changed.count(), 1);
}

TEST(VpnManagerBase, ReconnectStartsAgainAndStopListeningReachesTheTunnelPart)
{
    CountingManager manager;
    LogCapture log;
    // The slot is called by its name, so renaming it still compiles and fails here at run time.
    ASSERT_TRUE(QMetaObject::invokeMethod(&manager, "onReconnect"));
    EXPECT_EQ(manager.starts, 1);
    EXPECT_TRUE(log.lines().contains(
            QStringLiteral("VpnManagerBase: On reconnect fired. Connecting to socket host again")));
    manager.stopListeningServer();
    EXPECT_EQ(manager.stops, 1);
}
