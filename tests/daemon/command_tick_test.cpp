#include "vaxo-daemon/command.h"
#include "vaxo-daemon/command_thread.h"
#include "vaxo-daemon/session.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace Vaxon::Daemon;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// This test's own process, as the pipe would name it as a client.
platform::PeerIdentity ownProcess()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    platform::PeerIdentity self;
    self.pid = ::getpid();
    for (int index = 3; index <= 22 && (fields >> field); ++index) {
        if (index == 22)
            self.startTime = std::stoull(field);
    }
    self.connection = 1;
    return self;
}

// Takes the replies the tick sends, with the moment each left and whom it was for.
class RecordingSession : public SessionBase {
public:
    explicit RecordingSession(SessionList& owner) : SessionBase(owner, 1, "Recording") {}
    void init() override { setReady(); }
    SendResult reply(const std::string& line, const platform::PeerIdentity& recipient) override
    {
        sent.emplace_back(line, Clock::now());
        recipients.push_back(recipient);
        std::this_thread::sleep_for(slowness);
        return SendResult::Sent;
    }
    // How long each send takes.
    std::chrono::milliseconds slowness { 0 };
    std::vector<std::pair<std::string, Clock::time_point>> sent;
    std::vector<platform::PeerIdentity> recipients;
};

// The command thread on a loop that the test turns by hand: poll() runs only the handlers that
// are due now, run_one() waits for the next. Each request builds a command that refuses to run
// (`setdns` without its argument), so the last message number tells which request a tick took.
class CommandTick : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ticks that did work publish the firewall facts, under the system root.
        char folder[] = "/tmp/vaxo-tick-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_root = folder;
        setenv("VAXO_SYSTEM_ROOT", folder, 1);
        Command::lastMessageId = 0;
        m_session = std::make_shared<RecordingSession>(m_sessions);
        m_session->init();
        m_sessions.add(m_session);
        m_thread.clientChanged(&m_client);
        m_io.poll();
    }

    void TearDown() override
    {
        unsetenv("VAXO_SYSTEM_ROOT");
        std::filesystem::remove_all(m_root);
    }

    void request(int number) { ASSERT_TRUE(m_thread.addRequest(std::to_string(number) + ",setdns", m_client)); }
    void reply(const std::string& line) { CommandThread::addReply(line, m_client); }

    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work
        = boost::asio::make_work_guard(m_io);
    SessionList m_sessions;
    CommandThread m_thread { m_io, m_sessions };
    const platform::PeerIdentity m_client = ownProcess();
    std::shared_ptr<RecordingSession> m_session;
    std::string m_root;
};

TEST_F(CommandTick, ARestingTickTakesARequestOrAReplyAtOnce)
{
    EXPECT_EQ(m_io.poll(), 0u) << "an idle command thread has no tick pending";

    request(1);
    EXPECT_EQ(m_io.poll(), 1u) << "the request waited for a later tick";
    EXPECT_EQ(Command::lastMessageId, 1u);

    // Nothing was left: the tick rests, and the next request is taken at once again.
    EXPECT_EQ(m_io.poll(), 0u);
    request(2);
    EXPECT_EQ(m_io.poll(), 1u);
    EXPECT_EQ(Command::lastMessageId, 2u);

    reply("7,setup::STARTED::status::0");
    EXPECT_EQ(m_io.poll(), 1u) << "the reply waited for a later tick";
    ASSERT_EQ(m_session->sent.size(), 1u);
    EXPECT_EQ(m_session->sent[0].first, "7,setup::STARTED::status::0");
}

TEST_F(CommandTick, QueuedWorkLeavesOneRequestAndOneReplyPerTickTenMillisecondsApart)
{
    for (int n = 1; n <= 3; ++n)
        request(n);
    reply("1,a::STARTED::status::0");
    reply("1,a::FINISHED::status::0");
    const Clock::time_point start = Clock::now();

    EXPECT_EQ(m_io.run_one(), 1u);
    EXPECT_EQ(Command::lastMessageId, 1u);
    ASSERT_EQ(m_session->sent.size(), 1u);
    // Work is queued, so the tick is armed: what comes now keeps the pace, behind the rest.
    request(4);
    reply("4,b::STARTED::status::0");
    for (std::uint64_t n = 2; n <= 4; ++n) {
        EXPECT_EQ(m_io.run_one(), 1u);
        EXPECT_EQ(Command::lastMessageId, n) << "one request per tick, in arrival order";
        EXPECT_GE(Clock::now() - start, (n - 1) * 10ms) << "tick " << n << " came early";
    }
    ASSERT_EQ(m_session->sent.size(), 3u) << "one reply per tick";
    EXPECT_EQ(m_session->sent[0].first, "1,a::STARTED::status::0");
    EXPECT_EQ(m_session->sent[1].first, "1,a::FINISHED::status::0");
    EXPECT_EQ(m_session->sent[2].first, "4,b::STARTED::status::0");
    for (std::size_t i = 1; i < m_session->sent.size(); ++i)
        EXPECT_GE(m_session->sent[i].second - m_session->sent[i - 1].second, 10ms);
    EXPECT_EQ(m_io.poll(), 0u) << "nothing left, yet a tick ran";
}

// The pace counts from a tick's start: work that makes one tick long (a program slow to start,
// here a slow send) does not push back the next.
TEST_F(CommandTick, ALongTickDoesNotPushBackTheNext)
{
    m_session->slowness = 12ms;
    reply("1,killvaxo::STARTED::status::0");
    reply("1,killvaxo::FINISHED::status::0");
    EXPECT_EQ(m_io.run_one(), 1u);
    ASSERT_EQ(m_session->sent.size(), 1u);
    EXPECT_EQ(m_io.poll_one(), 1u) << "the next tick was not due 10 ms after the last one began";
    ASSERT_EQ(m_session->sent.size(), 2u);
    EXPECT_GE(m_session->sent[1].second - m_session->sent[0].second, 10ms);
}

// A reply waits, without a tick, while its client process is away and runs; it leaves when that
// process connects again, and with a process that has gone it is dropped.
TEST_F(CommandTick, AReplyWaitsForItsClientAndGoesWithAClientThatHasGone)
{
    m_thread.clientChanged(nullptr);
    EXPECT_EQ(m_io.poll(), 1u);
    reply("3,setup::STARTED::status::0");
    platform::PeerIdentity gone = m_client;
    gone.startTime += 1; // the pid given to this process, once another's
    CommandThread::addReply("9,setup::FINISHED::status::0", gone);
    EXPECT_EQ(m_io.poll(), 1u) << "the replies were not looked at";
    EXPECT_TRUE(m_session->sent.empty()) << "a reply left while its client was away";
    EXPECT_EQ(m_io.poll(), 0u) << "a reply that waits for its client keeps the tick busy";

    platform::PeerIdentity another = m_client;
    another.pid = 1; // a process that runs, but is not the owner
    another.startTime = 0;
    m_thread.clientChanged(&another);
    EXPECT_EQ(m_io.poll(), 1u);
    EXPECT_TRUE(m_session->sent.empty()) << "another client got the reply";

    m_thread.clientChanged(&m_client);
    EXPECT_EQ(m_io.poll(), 1u);
    ASSERT_EQ(m_session->sent.size(), 1u);
    EXPECT_EQ(m_session->sent[0].first, "3,setup::STARTED::status::0");
    EXPECT_TRUE(platform::isSameProcess(m_session->recipients[0], m_client));
    EXPECT_EQ(m_io.poll(), 0u) << "the gone client's reply was kept";
}

} // namespace
