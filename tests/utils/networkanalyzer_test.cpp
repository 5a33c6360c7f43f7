/*
 * Runs NetworkAnalyzer's poll thread against a scripted adapter list and checks which changes it
 * signals. A test sets the adapters, waits until a whole poll cycle has run on them, and then
 * takes the signals collected since the last look. Changes count only after setVpnIP and one cycle
 * in which the tunnel was seen. The last test goes through ReachabilityNotifier and an event loop
 * instead of listening to the analyzer directly.
 */
#include "utils/networkanalyzer.h"
#include "utils/networkcontroller.h"
#include "utils/reachabilitynotifier.h"

#include "log_capture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using Vaxon::AdapterEntry;
using Vaxon::NetworkAnalyzer;

namespace {

const QString kTunnel = QStringLiteral("10.8.0.2");

// A lister whose adapters the test sets; it builds the "default" entry from the tunnel address
// the analyzer hands it, as the real one does, and lets the test wait for whole poll cycles.
class ScriptedLister : public Vaxon::NetworkControllerWin {
public:
    struct Adapter {
        QString name;
        QString address;
        QString gateway;
    };

    QList<AdapterEntry> adapters() override
    {
        // The poll thread calls this while the test changes the list, so both sides take the
        // mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_calls;
        m_called.notify_all();
        QList<AdapterEntry> entries;
        for (const Adapter& a : m_adapters) {
            entries.append({a.name, a.address, false, false, false, true});
            // An unset tunnel address is empty too, so without the first check an adapter that has
            // no address would get a default entry. The entry carries the gateway in its address
            // field.
            if (!a.address.isEmpty() && a.address == vpnAddress())
                entries.append({"default", a.gateway, true, false, false, true});
        }
        for (const AdapterEntry& e : m_extra)
            entries.append(e);
        return entries;
    }

    void set(std::vector<Adapter> adapters, QList<AdapterEntry> extra = {})
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_adapters = std::move(adapters);
        m_extra = std::move(extra);
    }

    // Returns once a cycle has run entirely on what is set now: the next listing starts such a
    // cycle, the one after it proves that cycle finished.
    void waitCycle()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // With 7 calls so far the target is 9: call 8 lists the current adapters, and call 9 comes
        // only after the cycle of call 8 is done.
        const int target = m_calls + 2;
        // A timeout marks the test as failed but leaves only this function; the calling test goes
        // on.
        ASSERT_TRUE(m_called.wait_for(lock, 5s, [&] { return m_calls >= target; }));
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_called;
    int m_calls = 0;
    std::vector<Adapter> m_adapters;
    QList<AdapterEntry> m_extra;
};

class NetworkAnalyzerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The direct connection runs the lambda on the poll thread, hence the mutex. A queued one
        // would need an event loop, which these tests do not run.
        QObject::connect(&m_analyzer, &NetworkAnalyzer::stateChanged, &m_analyzer,
                         [this](bool online, bool route) {
                             std::lock_guard<std::mutex> lock(m_mutex);
                             m_signals.emplace_back(online, route);
                         },
                         Qt::DirectConnection);
    }

    std::vector<std::pair<bool, bool>> takeSignals()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Empties the list as it reads it, so each check sees only what came since the previous
        // one.
        return std::exchange(m_signals, {});
    }

    // Sets the adapters and runs one cycle on them.
    void cycle(std::vector<ScriptedLister::Adapter> adapters, QList<AdapterEntry> extra = {})
    {
        m_lister->set(std::move(adapters), std::move(extra));
        m_lister->waitCycle();
    }

    // The tunnel adapter and one other, the usual primed state.
    void prime()
    {
        m_analyzer.setVpnIP(kTunnel);
        cycle({{"{WIFI}", "192.168.1.20", ""}, {"{TUN}", kTunnel, "10.8.0.1"}});
        ASSERT_TRUE(takeSignals().empty());
    }

    LogCapture m_log;
    std::shared_ptr<ScriptedLister> m_lister = std::make_shared<ScriptedLister>();
    // Polls every 5 ms to keep waitCycle short. The lister is declared first because it is handed
    // over here.
    NetworkAnalyzer m_analyzer{nullptr, 5ms, m_lister};
    std::mutex m_mutex;
    std::vector<std::pair<bool, bool>> m_signals;
};

using Signals = std::vector<std::pair<bool, bool>>;

TEST_F(NetworkAnalyzerTest, NothingIsReportedWithoutATunnelAddress)
{
    cycle({{"{WIFI}", "192.168.1.20", ""}});
    cycle({{"{WIFI}", "192.168.7.7", ""}, {"{ETH}", "10.0.0.5", ""}});
    cycle({});
    EXPECT_TRUE(takeSignals().empty());
    EXPECT_EQ(m_lister->vpnAddress(), QString());
}

TEST_F(NetworkAnalyzerTest, ChangesCountOnlyOnceTheTunnelHasBeenSeen)
{
    m_analyzer.setVpnIP(kTunnel);
    cycle({{"{WIFI}", "192.168.1.20", ""}});
    cycle({{"{WIFI}", "192.168.1.21", ""}}); // still priming: silent
    EXPECT_TRUE(takeSignals().empty());
    cycle({{"{WIFI}", "192.168.1.22", ""}, {"{TUN}", kTunnel, "10.8.0.1"}}); // seen: silent itself
    EXPECT_TRUE(takeSignals().empty());
    EXPECT_TRUE(m_log.contains("NetworkAnalyzer: Online status: true")); // said while priming
    m_log.clear();

    cycle({{"{WIFI}", "192.168.1.22", ""}, {"{ETH}", "10.0.0.5", ""}, {"{TUN}", kTunnel, "10.8.0.1"}});
    // The pair reads online, then route changed: a new adapter is a network change but leaves the
    // route alone.
    EXPECT_EQ(takeSignals(), (Signals{{true, false}}));
    EXPECT_EQ(m_log.count("NetworkAnalyzer: Network changed"), 1);
    cycle({{"{WIFI}", "192.168.1.22", ""}, {"{ETH}", "10.0.0.5", ""}, {"{TUN}", kTunnel, "10.8.0.1"}});
    EXPECT_TRUE(takeSignals().empty());
    EXPECT_FALSE(m_log.contains("NetworkAnalyzer: Online status: true"));
}

TEST_F(NetworkAnalyzerTest, GatewayChangeReportsTheRouteAndStopsTheWatch)
{
    prime();
    // Only the gateway differs from the primed state, so the route flag must come from it.
    cycle({{"{WIFI}", "192.168.1.20", ""}, {"{TUN}", kTunnel, "10.8.0.9"}});
    EXPECT_EQ(takeSignals(), (Signals{{true, true}}));
    EXPECT_TRUE(m_log.contains("NetworkAnalyzer: Default network route changed"));
    // The analyzer has taken the tunnel address back from the lister, so no default entry is built
    // any more and the changes below stay silent.
    EXPECT_EQ(m_lister->vpnAddress(), QString());
    EXPECT_EQ(m_log.messages().filter("NetworkAnalyzer: current: ").size(), 2);

    cycle({{"{WIFI}", "192.168.1.99", ""}, {"{TUN}", kTunnel, "10.8.0.1"}});
    cycle({{"{ETH}", "10.0.0.5", ""}});
    EXPECT_TRUE(takeSignals().empty());

    prime(); // watching again only after setVpnIP
    cycle({{"{WIFI}", "192.168.1.21", ""}, {"{TUN}", kTunnel, "10.8.0.1"}});
    EXPECT_EQ(takeSignals(), (Signals{{true, false}}));
}

TEST_F(NetworkAnalyzerTest, NetworkNotReadyEmptiesTheLastSet)
{
    prime();
    // With only the tunnel adapter left the network counts as not ready, which is logged but not
    // signalled.
    cycle({{"{TUN}", kTunnel, "10.8.0.1"}});
    EXPECT_TRUE(m_log.contains("NetworkAnalyzer: Network is not ready"));
    EXPECT_TRUE(takeSignals().empty());
    cycle({{"{WIFI}", "192.168.1.20", ""}, {"{TUN}", kTunnel, "10.8.0.1"}});
    // The Wi-Fi address is the same as before the gap. It counts as a change only because the last
    // set was emptied meanwhile.
    EXPECT_EQ(takeSignals(), (Signals{{true, false}}));
}

TEST_F(NetworkAnalyzerTest, LinkLocalEmptyAndMarkedEntriesNeverCount)
{
    prime();
    // Each entry differs from a counted one in a single point: a link-local address, no address,
    // one of the two middle flags set, or not valid.
    const QList<AdapterEntry> ignored = {
        {"{LL}", "169.254.3.4", false, false, false, true},
        {"{EMPTY}", "", false, false, false, true},
        {"{A}", "172.16.0.1", false, true, false, true},
        {"{B}", "172.16.0.2", false, false, true, true},
        {"{INVALID}", "172.16.0.3", false, false, false, false},
    };
    cycle({{"{WIFI}", "192.168.1.20", ""}, {"{TUN}", kTunnel, "10.8.0.1"}}, ignored);
    // The entries also have to vanish without a signal, not only appear without one.
    cycle({{"{WIFI}", "192.168.1.20", ""}, {"{TUN}", kTunnel, "10.8.0.1"}});
    EXPECT_TRUE(takeSignals().empty());
}

TEST_F(NetworkAnalyzerTest, ResetStopsTheWatch)
{
    prime();
    m_analyzer.reset();
    EXPECT_EQ(m_lister->vpnAddress(), QString());
    // Both the Wi-Fi address and the gateway change, so a watch still running would report
    // something.
    cycle({{"{WIFI}", "192.168.1.99", ""}, {"{TUN}", kTunnel, "10.8.0.5"}});
    EXPECT_TRUE(takeSignals().empty());
}

TEST(NetworkAnalyzerLifetime, DestructionJoinsThePollThreadPromptly)
{
    QElapsedTimer timer;
    timer.start();
    {
        // The thread is to wait 10 minutes between polls, so the destructor has to wake it;
        // sitting out the interval would go far past the 2 s limit.
        NetworkAnalyzer analyzer(nullptr, 10min, std::make_shared<ScriptedLister>());
    }
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST(ReachabilityNotifierTest, RelaysThePublishedAnalyzerOnTheMainThread)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // The relay delivers on the main thread through the event loop, which needs an application
    // object.
    QCoreApplication app(argc, argv);

    auto lister = std::make_shared<ScriptedLister>();
    // Without an analyzer the requests are dropped quietly.
    Vaxon::ReachabilityNotifier::instance().setVpnIP(kTunnel);
    Vaxon::ReachabilityNotifier::instance().reset();

    auto analyzer = std::make_unique<NetworkAnalyzer>(nullptr, 5ms, lister);
    NetworkAnalyzer::publish(analyzer.get());
    auto& notifier = Vaxon::ReachabilityNotifier::instance();
    std::vector<std::pair<bool, bool>> received;
    bool onMainThread = true;
    QObject::connect(&notifier, &Vaxon::ReachabilityNotifier::stateChanged, &notifier, [&](bool online, bool route) {
        onMainThread = onMainThread && QThread::currentThread() == app.thread();
        received.emplace_back(online, route);
    });

    notifier.setVpnIP(kTunnel);
    lister->set({{"{WIFI}", "192.168.1.20", ""}, {"{TUN}", kTunnel, "10.8.0.1"}});
    lister->waitCycle();
    lister->set({{"{WIFI}", "192.168.1.21", ""}, {"{TUN}", kTunnel, "10.8.0.1"}});
    lister->waitCycle();
    QElapsedTimer timer;
    timer.start();
    // Signals are handed over only while events are processed, so received is filled on this
    // thread and needs no mutex. The loop gives up after 5 s.
    while (received.empty() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(received, (std::vector<std::pair<bool, bool>>{{true, false}}));
    EXPECT_TRUE(onMainThread);

    notifier.reset();
    EXPECT_EQ(lister->vpnAddress(), QString());
    analyzer.reset(); // the notifier forgets a destroyed analyzer
    notifier.setVpnIP(kTunnel);
    EXPECT_EQ(lister->vpnAddress(), QString());
}

} // namespace
