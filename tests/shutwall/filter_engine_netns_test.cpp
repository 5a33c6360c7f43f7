// The filter engine on a real nftables table, inside a network namespace made for the test.
#include "shutwall/filterset.h"
#include "shutwall/wfpsession.h"

#include "platform/filter_engine.h"
#include "platform/linux/nft_table_reader.h"

#include "listing_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace platform;

// POSIX leaves the declaration of environ to the program; posix_spawn below hands it on, so a
// child gets the test's environment.
extern char** environ;

namespace {

// Runs one program without a shell, waits for it and returns its exit code. A failed pipe or spawn
// and a child ended by a signal all give -1. If output is given, the child's standard output is
// appended to it; standard error is not captured.
int runProgram(std::vector<std::string> arguments, std::string* output = nullptr)
{
    int pipeFds[2] = {-1, -1};
    if (output && pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    }
    // The pointers lead into the strings of arguments, which is taken by value so that they are
    // writable and live until the spawn. The list must end with a null pointer.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        // The parent's copy of the write end has to go before the loop, or read would never report
        // the end of the data. Reading also has to come before waitpid: a child that fills the
        // pipe would block while the parent waits for its exit.
        close(pipeFds[1]);
        char buffer[4096];
        for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
            output->append(buffer, static_cast<std::size_t>(n));
        close(pipeFds[0]);
    }
    // Checked only now so that a failed spawn still closes both pipe ends; with no writer left,
    // the loop above ends at once.
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Full paths, because posix_spawn does not search PATH.
const std::string kIp = "/usr/sbin/ip";
const std::string kNft = "/usr/sbin/nft";

// Runs the test's thread in a namespace of its own (nftables tables are per namespace) and
// removes the namespace afterwards, also when the test failed.
class FilterEngineNetns : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id separates parallel test runs and the counter separates the tests of one
        // process, as in vaxo-fe-4711-0 and vaxo-fe-4711-1.
        static int counter = 0;
        m_name = "vaxo-fe-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        ASSERT_EQ(runProgram({kIp, "netns", "add", m_name}), 0);
        // Must be opened before setns; afterwards there would be no handle for TearDown to return
        // with.
        m_original = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = open(("/run/netns/" + m_name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(target, 0);
        // Moves only the calling thread, so the engine and nft have to be used from this thread.
        // The call needs administrative rights; without them the assertion ends the test before
        // its body.
        ASSERT_EQ(setns(target, CLONE_NEWNET), 0);
        close(target);
    }

    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, where the descriptor may still be -1.
        if (m_original >= 0) {
            setns(m_original, CLONE_NEWNET);
            close(m_original);
        }
        // Comes after the way back: deleting removes the name, but a namespace lives on while a
        // thread is in it.
        runProgram({kIp, "netns", "del", m_name});
    }

    // A ruleset made by someone else, applied with nft itself; its exit code.
    int applyWithNft(const std::string& ruleset)
    {
        const std::string file = "/tmp/" + m_name + ".nft";
        {
            // The inner scope closes the stream, so the whole ruleset is on disk before nft opens
            // the file.
            std::ofstream stream(file);
            stream << ruleset;
        }
        const int code = runProgram({kNft, "-f", file});
        unlink(file.c_str());
        return code;
    }

    // nft runs as a child, which inherits this thread's namespace.
    std::string listing()
    {
        std::string text;
        runProgram({kNft, "list", "ruleset"}, &text);
        return text;
    }

    // How often each key appears per chain.
    std::map<std::string, std::map<std::string, int>> keysPerChain()
    {
        // Counts only rules that carry a filter's comment; a chain without such a rule is missing
        // from the result, so its size is not the number of chains in the table.
        std::map<std::string, std::map<std::string, int>> counts;
        std::istringstream lines(listing());
        std::string chain;
        for (std::string line; std::getline(lines, line);) {
            // Cuts the name between "chain " and the next blank: in "chain connect_out {" it
            // starts at offset 6 and the blank is at 17, which leaves 11 characters.
            if (auto at = line.find("chain "); at != std::string::npos)
                chain = line.substr(at + 6, line.find(' ', at + 6) - at - 6);
            // The offset 9 skips the word comment, the blank and the quote, and 38 is a key with
            // its braces (36 + 2). The " w" before the weight tells a filter's rule from the
            // comments of the table and its chains.
            if (auto at = line.find("comment \"{"); at != std::string::npos && line.find(" w") != std::string::npos)
                ++counts[chain][line.substr(at + 9, 38)];
        }
        return counts;
    }

    // Names the namespace and also the temporary ruleset file.
    std::string m_name;
    // Handle of the namespace the thread came from; -1 until SetUp has opened it.
    int m_original = -1;
};

// A filter with no conditions of its own, so tests vary just key, weight and action. It refers to
// the real provider and sublayer keys, which is why the tests add those two first.
FilterInfo testFilter(const std::string& key, std::uint8_t weight, FilterAction action)
{
    FilterInfo filter;
    filter.key = key;
    filter.displayName = "test";
    filter.providerKey = Vaxon::ShutWall::FilterProvider::kKey;
    filter.sublayerKey = Vaxon::ShutWall::FilterSublayer::kKey;
    filter.layer = FilterLayer::AuthConnectV4;
    filter.weight = weight;
    filter.action = action;
    return filter;
}

} // namespace

TEST_F(FilterEngineNetns, InstallingTwiceWithoutRemovalKeepsEveryFilterOnce)
{
    Vaxon::ShutWall::ShutWallConfig config;
    config.serverAddress = "192.0.2.7";
    std::ostringstream out;
    std::ostringstream err;
    for (int run = 0; run < 2; ++run) {
        // A new session for each run, so the second one has to learn from the kernel's table what
        // the first one left. The callback returns a fixed list in place of a lookup.
        Vaxon::ShutWall::WfpSession session(config, [] { return std::vector<std::uint64_t>{1}; }, out, err);
        ASSERT_TRUE(session.open());
        ASSERT_TRUE(session.installConfiguration(true)) << out.str() << err.str();
    }
    const auto counts = keysPerChain();
    ASSERT_EQ(counts.size(), 8u) << listing();
    int rules = 0;
    for (const auto& [chain, keys] : counts)
        for (const auto& [key, count] : keys) {
            // A second copy of a rule would show as a count of 2 for its key in that chain.
            EXPECT_EQ(count, 1) << chain << " " << key;
            ++rules;
        }
    // Rows 1-16 and 20-23, two directions each; rows 1-4 and 9-16 also two for routed traffic; the
    // connect layer's nine permits also in the two accept chains, for the flows they cover.
    EXPECT_EQ(rules, 40 + 24 + 18);
}

TEST_F(FilterEngineNetns, WeightsHoldAcrossTransactions)
{
    Vaxon::ShutWall::FilterProvider provider;
    Vaxon::ShutWall::FilterSublayer sublayer;
    FilterEngine engine("test", "vaxo_test");
    ASSERT_EQ(engine.open(), kFilterOk);
    ASSERT_EQ(engine.addProvider(provider.info()), kFilterOk);
    ASSERT_EQ(engine.addSublayer(sublayer.info()), kFilterOk);
    // The block goes in first and on its own, the permit later within a transaction. nftables
    // takes rules in order and a drop is final, so the weight 15 rule has to be placed before the
    // existing weight 0 rule, not appended.
    ASSERT_EQ(engine.addFilter(testFilter("{00000000-0000-0000-0000-000000000001}", 0, FilterAction::Block)), kFilterOk);
    ASSERT_EQ(engine.beginTransaction(), kFilterOk);
    ASSERT_EQ(engine.addFilter(testFilter("{00000000-0000-0000-0000-000000000002}", 15, FilterAction::Permit)), kFilterOk);
    // A refused duplicate must not spoil the open transaction: the commit below still succeeds.
    ASSERT_EQ(engine.addFilter(testFilter("{00000000-0000-0000-0000-000000000001}", 0, FilterAction::Block)),
              kFilterAlreadyExists);
    ASSERT_EQ(engine.commitTransaction(), kFilterOk);
    const std::string text = listing();
    const auto chainAt = text.find("chain connect_out");
    // Both searches start at the chain's heading, so hits in earlier chains do not count. A
    // missing w15 rule gives npos, the largest value, and fails the comparison too.
    EXPECT_LT(text.find("000000000002} w15", chainAt), text.find("000000000001} w0", chainAt)) << text;
}

TEST_F(FilterEngineNetns, ClosingWithoutCommitLeavesNothing)
{
    Vaxon::ShutWall::FilterProvider provider;
    Vaxon::ShutWall::FilterSublayer sublayer;
    FilterEngine engine("test", "vaxo_test");
    ASSERT_EQ(engine.open(), kFilterOk);
    ASSERT_EQ(engine.beginTransaction(), kFilterOk);
    ASSERT_EQ(engine.addProvider(provider.info()), kFilterOk);
    ASSERT_EQ(engine.addSublayer(sublayer.info()), kFilterOk);
    ASSERT_EQ(engine.addFilter(testFilter("{00000000-0000-0000-0000-000000000001}", 0, FilterAction::Block)), kFilterOk);
    // Closing with a transaction open succeeds and drops it; not even the table may remain.
    ASSERT_EQ(engine.close(), kFilterOk);
    EXPECT_EQ(listing(), "");
}

TEST_F(FilterEngineNetns, ObjectsInUseAreNotDeletedAndMissingOnesAreNotFound)
{
    Vaxon::ShutWall::FilterProvider provider;
    Vaxon::ShutWall::FilterSublayer sublayer;
    FilterEngine engine("test", "vaxo_test");
    ASSERT_EQ(engine.open(), kFilterOk);
    // Nothing has been added yet, so deleting must answer "not found" instead of failing on the
    // absent table.
    EXPECT_EQ(engine.deleteFilterByKey("{00000000-0000-0000-0000-000000000001}"), kFilterNotFound);
    EXPECT_EQ(engine.deleteSublayerByKey(sublayer.kKey), kFilterNotFound);
    EXPECT_EQ(engine.deleteProviderByKey(provider.kKey), kFilterNotFound);

    ASSERT_EQ(engine.addProvider(provider.info()), kFilterOk);
    ASSERT_EQ(engine.addSublayer(sublayer.info()), kFilterOk);
    ASSERT_EQ(engine.addFilter(testFilter("{00000000-0000-0000-0000-000000000001}", 0, FilterAction::Block)), kFilterOk);
    // Deletion has to go from the filter to the sublayer to the provider; each refusal must also
    // leave the object in place, since the deletions below still find it.
    EXPECT_EQ(engine.deleteSublayerByKey(sublayer.kKey), kFilterInUse);
    EXPECT_EQ(engine.deleteProviderByKey(provider.kKey), kFilterInUse);
    EXPECT_EQ(engine.deleteFilterByKey("{00000000-0000-0000-0000-000000000001}"), kFilterOk);
    EXPECT_EQ(engine.deleteSublayerByKey(sublayer.kKey), kFilterOk);
    EXPECT_EQ(engine.deleteProviderByKey(provider.kKey), kFilterOk);
    // With the last object the table itself goes, otherwise the listing would still show it.
    EXPECT_EQ(listing(), "");
}

// What a removal holds back reaches the kernel with the transaction that takes it, in the same
// batch as that transaction's own changes, or not at all.
TEST_F(FilterEngineNetns, HeldChangesGoWithTheTransactionThatTakesThem)
{
    Vaxon::ShutWall::FilterProvider provider;
    Vaxon::ShutWall::FilterSublayer sublayer;
    const std::string oldKey = "{00000000-0000-0000-0000-000000000001}";
    const std::string newKey = "{00000000-0000-0000-0000-000000000002}";
    {
        FilterEngine engine("test", "vaxo_test");
        ASSERT_EQ(engine.open(), kFilterOk);
        ASSERT_EQ(engine.addProvider(provider.info()), kFilterOk);
        ASSERT_EQ(engine.addSublayer(sublayer.info()), kFilterOk);
        ASSERT_EQ(engine.addFilter(testFilter(oldKey, 0, FilterAction::Block)), kFilterOk);
    }
    // Taken as the reference: the held deletions must leave this text unchanged until a commit.
    const std::string installed = listing();

    // The abandoned round has to come first, because it leaves the old filter in place for the
    // committed round to start from.
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "abandoned");
        // Declared outside the block so that it outlives the engine that filled it; that engine's
        // end must not apply the changes.
        HeldFilterChanges held;
        {
            FilterEngine removal("test", "vaxo_test");
            ASSERT_EQ(removal.open(), kFilterOk);
            ASSERT_EQ(removal.holdChanges(), kFilterOk);
            // Answered as if applied: the sublayer is free once its filter is gone.
            EXPECT_EQ(removal.deleteFilterByKey(oldKey), kFilterOk);
            // The answer follows the table's real content even while changes are held: this key
            // was never installed.
            EXPECT_EQ(removal.deleteFilterByKey(newKey), kFilterNotFound);
            EXPECT_EQ(removal.deleteSublayerByKey(sublayer.kKey), kFilterOk);
            EXPECT_EQ(removal.deleteProviderByKey(provider.kKey), kFilterOk);
            held = removal.takeHeldChanges();
            EXPECT_FALSE(held.empty());
        }
        EXPECT_EQ(listing(), installed);

        FilterEngine install("test", "vaxo_test");
        ASSERT_EQ(install.open(), kFilterOk);
        ASSERT_EQ(install.beginTransaction(std::move(held)), kFilterOk);
        // The transaction starts from the state the held deletions leave.
        EXPECT_EQ(install.addProvider(provider.info()), kFilterOk);
        EXPECT_EQ(install.addSublayer(sublayer.info()), kFilterOk);
        EXPECT_EQ(install.addFilter(testFilter(newKey, 0, FilterAction::Block)), kFilterOk);
        // The additions are still only in the transaction, so the kernel shows the old table.
        EXPECT_EQ(listing(), installed);
        if (commit)
            ASSERT_EQ(install.commitTransaction(), kFilterOk);
        else
            ASSERT_EQ(install.close(), kFilterOk);
        const std::string after = listing();
        // Each check compares a condition with commit: after a commit the old key must be gone and
        // the new one present, after abandoning exactly the reverse.
        EXPECT_EQ(after.find("000000000001} w0") == std::string::npos, commit) << after;
        EXPECT_EQ(after.find("000000000002} w0") != std::string::npos, commit) << after;
    }
}

TEST_F(FilterEngineNetns, HeldChangesThatBecameMootAreDropped)
{
    Vaxon::ShutWall::FilterProvider provider;
    Vaxon::ShutWall::FilterSublayer sublayer;
    const std::string key = "{00000000-0000-0000-0000-000000000001}";
    FilterEngine engine("test", "vaxo_test");
    ASSERT_EQ(engine.open(), kFilterOk);
    ASSERT_EQ(engine.addProvider(provider.info()), kFilterOk);
    ASSERT_EQ(engine.addSublayer(sublayer.info()), kFilterOk);
    ASSERT_EQ(engine.addFilter(testFilter(key, 0, FilterAction::Block)), kFilterOk);

    ASSERT_EQ(engine.holdChanges(), kFilterOk);
    // Holding and a transaction exclude each other; takeHeldChanges ends the holding, so the next
    // deletion is applied at once.
    EXPECT_EQ(engine.beginTransaction(), kFilterInUse);
    ASSERT_EQ(engine.deleteFilterByKey(key), kFilterOk);
    HeldFilterChanges held = engine.takeHeldChanges();
    // Someone else deletes the filter in between.
    ASSERT_EQ(engine.deleteFilterByKey(key), kFilterOk);
    // The held deletion now names a rule that no longer exists. A batch is applied as a whole or
    // not at all, so sending it along would make the commit fail.
    ASSERT_EQ(engine.beginTransaction(std::move(held)), kFilterOk);
    ASSERT_EQ(engine.deleteSublayerByKey(sublayer.kKey), kFilterOk);
    ASSERT_EQ(engine.deleteProviderByKey(provider.kKey), kFilterOk);
    ASSERT_EQ(engine.commitTransaction(), kFilterOk);
    EXPECT_EQ(listing(), "");
}

// A table as an earlier version left it, without the chains for routed traffic.
TEST_F(FilterEngineNetns, ATableWithoutTheRoutedChainsIsReplacedWhole)
{
    const std::string sublayer = "comment \"{A803B0F6-0493-47B7-8187-48CC80C12838} VAXO shutwall primary sublayer\" ;";
    std::string earlier = "add table inet vaxo_shutwall { comment \"{C9B77ADE-0A7A-40AC-AABA-C52182B50F0F} VAXO shutwall "
                          "filter\" ; }\n";
    // These four are plain chains that are reached by jumps; the two below are base chains
    // attached to a hook. The chains must exist before the rules that jump to them.
    for (const char* chain : {"connect_out", "connect_in", "accept_in", "accept_out"})
        earlier += std::string("add chain inet vaxo_shutwall ") + chain + " { " + sublayer + " }\n";
    for (const char* hook : {"output", "input"})
        earlier += std::string("add chain inet vaxo_shutwall ") + hook + " { type filter hook " + hook
                   + " priority filter ; policy accept ; " + sublayer + " }\n";
    earlier += "add rule inet vaxo_shutwall output jump connect_out\n"
               "add rule inet vaxo_shutwall connect_out meta nfproto ipv4 drop comment "
               "\"{168F1ECB-0591-43C5-8EBB-F75E03CAF7D6} w0 VAXO: disable networks (IPv4)\"\n";
    ASSERT_EQ(applyWithNft(earlier), 0);

    Vaxon::ShutWall::ShutWallConfig config;
    config.serverAddress = "192.0.2.7";
    std::ostringstream out;
    std::ostringstream err;
    // Carries the removal from the first session to the second, so it is declared outside the
    // first one's block.
    HeldFilterChanges removal;
    {
        Vaxon::ShutWall::WfpSession session(config, [] { return std::vector<std::uint64_t>{1}; }, out, err);
        ASSERT_TRUE(session.open());
        ASSERT_TRUE(session.removeConfiguration(removal)) << out.str() << err.str();
    }
    Vaxon::ShutWall::WfpSession session(config, [] { return std::vector<std::uint64_t>{1}; }, out, err);
    ASSERT_TRUE(session.open());
    ASSERT_TRUE(session.installConfiguration(true, std::move(removal))) << out.str() << err.str();
    // The table made by hand has six chains, so eight chains with filters prove that the new ones
    // were created.
    EXPECT_EQ(keysPerChain().size(), 8u) << listing();
}

// One line per table, chain and rule, for comparing two readings of a table.
std::string describe(const nft::TableState& state)
{
    std::string text = state.exists ? "table \"" + state.comment + "\"\n" : "no table\n";
    for (const nft::ChainEntry& chain : state.chains) {
        text += "chain " + chain.name + " \"" + chain.comment + "\"\n";
        // The kernel's handle is part of the line, so equal texts mean the same rules in the same
        // order, not just equal keys.
        for (const nft::RuleEntry& rule : chain.rules)
            text += "  handle " + std::to_string(rule.handle) + " " + rule.key + " w" + std::to_string(rule.weight) + "\n";
    }
    return text;
}

// The engine reads its table from the kernel itself; nft's own listing of the same table is the
// measure, also with what others put in it or beside it.
TEST_F(FilterEngineNetns, TheTableReadsAsNftListsIt)
{
    nft::TableState state;
    // A missing table is a valid reading: the call returns 0 and the state says that nothing
    // exists.
    ASSERT_EQ(nft::readTableState(Vaxon::ShutWall::WfpSession::kTableName, state), 0);
    EXPECT_EQ(describe(state), "no table\n");

    Vaxon::ShutWall::ShutWallConfig config;
    config.serverAddress = "192.0.2.7";
    std::ostringstream out;
    std::ostringstream err;
    {
        Vaxon::ShutWall::WfpSession session(config, [] { return std::vector<std::uint64_t>{1}; }, out, err);
        ASSERT_TRUE(session.open());
        ASSERT_TRUE(session.installConfiguration(true)) << out.str() << err.str();
    }
    const std::string others =
        // Rules without a comment or with one that is no filter's, and a chain of someone else.
        "add rule inet vaxo_shutwall connect_out meta l4proto tcp counter\n"
        "add rule inet vaxo_shutwall accept_in udp dport 9 accept comment \"not a filter\"\n"
        "add chain inet vaxo_shutwall extra\n"
        "add rule inet vaxo_shutwall extra accept comment \"{00000000-0000-0000-0000-000000000009} w7 extra\"\n"
        // Chains of the same names in another table, and a table of the same name in another family.
        "add table inet other { comment \"{00000000-0000-0000-0000-00000000000A} other\" ; }\n"
        "add chain inet other output { type filter hook output priority 0 ; comment \"other chain\" ; }\n"
        "add rule inet other output accept comment \"{00000000-0000-0000-0000-00000000000B} w15 other\"\n"
        "add table ip vaxo_shutwall\n"
        "add chain ip vaxo_shutwall connect_out\n"
        "add rule ip vaxo_shutwall connect_out accept comment \"{00000000-0000-0000-0000-00000000000C} w15 ip\"\n";
    ASSERT_EQ(applyWithNft(others), 0);

    std::string listed;
    // The option -a makes nft print the handles, which describe compares.
    ASSERT_EQ(runProgram({kNft, "-a", "list", "table", "inet", Vaxon::ShutWall::WfpSession::kTableName}, &listed), 0);
    const nft::TableState expected = Vaxon::ShutWall::Testing::parseTableListing(listed);
    ASSERT_EQ(nft::readTableState(Vaxon::ShutWall::WfpSession::kTableName, state), 0);
    EXPECT_EQ(describe(state), describe(expected)) << listed;
    // The measure itself saw what the engine needs: the provider, the sublayer and every rule.
    EXPECT_EQ(state.providerKey(), Vaxon::ShutWall::FilterProvider::kKey);
    EXPECT_EQ(state.sublayerKey(), Vaxon::ShutWall::FilterSublayer::kKey);
    // A comment of the right form is enough to count as a filter, whatever chain of the table it
    // is in. The two keys below sit in another table and in another family, so they must not be
    // found.
    EXPECT_TRUE(state.hasFilter("{00000000-0000-0000-0000-000000000009}"));
    EXPECT_FALSE(state.hasFilter("{00000000-0000-0000-0000-00000000000B}"));
    EXPECT_FALSE(state.hasFilter("{00000000-0000-0000-0000-00000000000C}"));
    std::size_t rules = 0;
    for (const nft::ChainEntry& chain : state.chains)
        rules += chain.rules.size();
    // The filters' 82 rules, the sublayer's eight jumps and ICMP permit, and the three of others.
    EXPECT_EQ(rules, 82u + 9u + 3u);
}

TEST_F(FilterEngineNetns, ClosedEngineRefusesChanges)
{
    FilterEngine engine("test", "vaxo_test");
    // An engine that was never opened behaves as a closed one, and closing it reports the same
    // code instead of success.
    EXPECT_EQ(engine.addProvider(Vaxon::ShutWall::FilterProvider().info()), kFilterEngineClosed);
    EXPECT_EQ(engine.close(), kFilterEngineClosed);
}
