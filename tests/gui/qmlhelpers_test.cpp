/*
 * Checks the paint counter, the state enum offered to QML, the platform data and the relay of the
 * DNS result. The objects are called directly, so no window or running tunnel takes part. Paint
 * times and driver states are passed in as arguments, which keeps the results repeatable.
 */
#include "app/fpstext.h"
#include "app/scriptapp.h"
#include "app/vaxotypes.h"
#include "app/vpnconnectioninfo.h"
#include "vaxo/vaxoprocess.h"

#include "log_capture.h"

#include <QMetaEnum>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Vaxon;
using Vaxon::Vaxo::VaxoProcess;

TEST(FpsText, CountsThePaintsOfTheLastSecond)
{
    FpsText item;
    QSignalSpy changed(&item, &FpsText::fpsChanged);
    qint64 now = 1000000;
    // The 60 paints span 59 * 16 = 944 ms, so none is older than a second at the last one.
    for (int frame = 0; frame < 60; ++frame)
        item.recalculate(now += 16);
    EXPECT_GE(item.fps(), 59);
    EXPECT_LE(item.fps(), 60);
    EXPECT_EQ(changed.count(), 60);
    // After a pause of more than a second: half of the last count, then one.
    item.recalculate(now += 1500);
    // Integer division gives 30: the one new paint averaged with the previous count of 60.
    EXPECT_EQ(item.fps(), (1 + 60) / 2);
    item.recalculate(now += 2000);
    EXPECT_EQ(item.fps(), 1);
    EXPECT_TRUE(item.flags() & QQuickItem::ItemHasContents);
}

TEST(VaxoTypes, MatchTheDriversStates)
{
    const QMetaEnum types = QMetaEnum::fromType<VaxoTypes::State>();
    const QMetaEnum states = QMetaEnum::fromType<VaxoProcess::State>();
    // Keys are compared by index, so the order must match too; equal counts keep the index valid
    // in both enums.
    ASSERT_EQ(types.keyCount(), states.keyCount());
    for (int i = 0; i < types.keyCount(); ++i) {
        EXPECT_STREQ(types.key(i), states.key(i));
        EXPECT_EQ(types.value(i), states.value(i));
    }
    // The loop would still pass if both enums were renumbered alike, so these two values are
    // pinned.
    EXPECT_EQ(int(VaxoTypes::State::PingFail), 9);
    EXPECT_EQ(int(VaxoTypes::State::CountOfMembers), 10);
}

TEST(ScriptApp, PlatformHoldsExactlyThreeKeys)
{
    ScriptApp script;
    const QVariantMap platform = script.platform();
    // QMap returns its keys sorted, hence the alphabetical list; an extra key fails the
    // comparison.
    EXPECT_EQ(platform.keys(), (QStringList{ "architecture", "platform", "version" }));
    EXPECT_FALSE(platform.value("platform").toString().isEmpty());
    EXPECT_EQ(script.version(), "2.0.0.4203");
}

TEST(VpnConnectionInfo, RelaysTheDnsResultOnlyForAParsedConnection)
{
    const struct {
        const char* name;
        bool connectedBefore;
        VaxoProcess::State stateBefore;
        bool result;
        const char* relayed; // nullptr: nothing
    } cases[] = {
        { "after a parsed push reply", true, VaxoProcess::Connected, true, "dns_set_ok" },
        { "a failed fix is relayed as failed", true, VaxoProcess::Connected, false, "dns_set_fail" },
        { "after stopped, before the next push reply", true, VaxoProcess::Stopped, true, nullptr },
        { "a failure after stopped", true, VaxoProcess::Stopped, false, nullptr },
        { "never connected", false, VaxoProcess::Prepare, true, nullptr },
    };
    for (const auto& c : cases) {
        VpnConnectionInfo info;
        // Watching starts before reset() and the state changes, so the count below also shows that
        // those steps emit nothing.
        QSignalSpy states(&info, &VpnConnectionInfo::stateChanged);
        if (c.connectedBefore) {
            info.reset();
            info.setConnected(true);
        }
        info.onVaxoStateChanged(VaxoProcess::Reconnecting);
        info.onVaxoStateChanged(c.stateBefore);
        LogCapture log;
        info.onDnsProcessFinished(c.result);
        EXPECT_TRUE(log.contains(QStringLiteral("VpnConnectionInfo: 'setdns' process finished with state: %1")
                                         .arg(c.result ? "true" : "false")))
                << c.name;
        ASSERT_EQ(states.count(), c.relayed ? 1 : 0) << c.name;
        if (c.relayed) {
            EXPECT_EQ(states.first().first().toString().toStdString(), c.relayed) << c.name;
            EXPECT_FALSE(info.isReconnecting()) << c.name;
        }
        // Holds in every case: the process counts as finished even when its result is not relayed.
        EXPECT_TRUE(info.isDnsProcessFinished());
    }
}
