// The firewall policy, the security centre's product list and the management service's firewall
// products, read from a real nftables ruleset in a network namespace made for each test: the
// rules that say who filters, and that every view tells the same story.
#include "platform/com.h"
#include "platform/firewall_policy.h"
#include "platform/wmi.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace platform;

// POSIX leaves this declaration to the program; it hands the test's own environment to the spawned
// tools.
extern char** environ;

namespace {

// Full paths are needed because posix_spawn, unlike posix_spawnp, does not search PATH.
const std::string kIp = "/usr/sbin/ip";
const std::string kNft = "/usr/sbin/nft";

// Starts the program named by the first argument, waits for it and returns its exit code. A
// program that could not be started or was killed by a signal gives -1, which no caller can
// mistake for success. The list is taken by value because argv points into the strings' own
// writable buffers.
int runProgram(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    // The argument array must end in a null pointer.
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// COM for the test's thread, as the callers have it.
struct ComScope {
    ComScope() { com::initialize(com::ThreadingModel::Apartment); }
    ~ComScope() { com::uninitialize(); }
};

// What every view reports about the firewall.
struct Seen {
    // One flag is enough for three profiles, since see() checks that they agree.
    bool filtering = false;
    std::vector<std::string> registered;
    std::vector<std::string> securityCentre; // "<name> <On|Off> <path>"
    std::vector<std::string> managementService; // "<displayName> <productState> <path>"
};

// Any state other than On reads as Off, matching the two words used in the expected lines.
std::string stateWord(firewall::SecurityProductState state)
{
    return state == firewall::SecurityProductState::On ? "On" : "Off";
}

// Runs the test's thread in a namespace of its own and removes the namespace afterwards, also
// when the test failed.
class FirewallPolicyNetns : public ::testing::Test {
protected:
    // Creates the namespace with ip, keeps a handle on the current one and moves the thread over.
    // Making and entering a namespace needs root. The name joins process id and counter, such as
    // vaxo-fw-4711-0, so parallel runs and successive tests do not collide.
    void SetUp() override
    {
        static int counter = 0;
        m_name = "vaxo-fw-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        ASSERT_EQ(runProgram({kIp, "netns", "add", m_name}), 0);
        // Opened before the switch, because it is TearDown's way back.
        m_original = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target = open(("/run/netns/" + m_name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(target, 0);
        ASSERT_EQ(setns(target, CLONE_NEWNET), 0);
        // The thread's membership keeps the namespace alive, so the handle is no longer needed.
        close(target);
    }

    // googletest calls this even when SetUp failed half way, so each step copes with what was
    // never made. The thread goes back first: a namespace that still has a member outlives the
    // removal of its name.
    void TearDown() override
    {
        if (m_original >= 0) {
            setns(m_original, CLONE_NEWNET);
            close(m_original);
        }
        // The result is ignored, since the namespace may never have been added.
        runProgram({kIp, "netns", "del", m_name});
        if (!m_rules.empty())
            std::remove(m_rules.c_str());
    }

    // nft runs as a child, which inherits this thread's namespace.
    void load(const std::string& ruleset)
    {
        // The namespace's name makes the path unique; a later load in the same test overwrites the
        // file. Rules are added to those already present, so a caller wanting a clean start must
        // flush first.
        m_rules = "/tmp/vaxo-fw-rules-" + m_name + ".nft";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before nft reads it.
        std::ofstream(m_rules) << ruleset;
        // A failed assertion leaves only load(); the calling test goes on.
        ASSERT_EQ(runProgram({kNft, "-f", m_rules}), 0) << ruleset;
    }

    // Asks all the interfaces in turn on the test's thread, and so in its namespace. It uses
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    static Seen see()
    {
        // Declared first so that it is destroyed last: the interface objects below are released
        // before COM is shut down.
        ComScope com;
        Seen seen;
        std::unique_ptr<firewall::Policy> policy;
        EXPECT_EQ(firewall::Policy::create(policy), firewall::kOk);
        long types = 0;
        EXPECT_EQ(policy->currentProfileTypes(types), firewall::kOk);
        // All three profiles are expected to be active at once, as one combined mask.
        EXPECT_EQ(types, firewall::kProfileDomain | firewall::kProfilePrivate | firewall::kProfilePublic);
        std::vector<bool> profiles;
        for (long profile : {firewall::kProfileDomain, firewall::kProfilePrivate, firewall::kProfilePublic}) {
            bool enabled = false;
            EXPECT_EQ(policy->firewallEnabled(profile, enabled), firewall::kOk);
            profiles.push_back(enabled);
        }
        // Only this agreement lets the first profile speak for all three below.
        EXPECT_TRUE(profiles[0] == profiles[1] && profiles[1] == profiles[2]);
        seen.filtering = profiles[0];

        std::unique_ptr<firewall::RegisteredProducts> registered;
        EXPECT_EQ(firewall::RegisteredProducts::create(registered), firewall::kOk);
        long count = 0;
        EXPECT_EQ(registered->count(count), firewall::kOk);
        for (long i = 0; i < count; ++i) {
            std::string name;
            EXPECT_EQ(registered->displayName(i, name), firewall::kOk);
            seen.registered.push_back(name);
        }

        std::unique_ptr<firewall::SecurityProductList> list;
        EXPECT_EQ(firewall::SecurityProductList::create(list), firewall::kOk);
        // The list has to be told which kind of provider it covers before it is counted or read.
        EXPECT_EQ(list->initialize(firewall::kSecurityProviderFirewall), firewall::kOk);
        EXPECT_EQ(list->count(count), firewall::kOk);
        for (long i = 0; i < count; ++i) {
            firewall::SecurityProduct product;
            EXPECT_EQ(list->item(i, product), firewall::kOk);
            seen.securityCentre.push_back(product.name + " " + stateWord(product.state) + " " + product.remediationPath);
        }

        std::unique_ptr<wmi::Service> service;
        // Spelled with capitals here and in lower case in a later test; both spellings must
        // connect.
        EXPECT_EQ(wmi::Service::connect("ROOT\\SecurityCenter2", service), wmi::kOk);
        EXPECT_EQ(service->execQuery("WQL", "Select * From FirewallProduct",
                                     [&](const wmi::Object& product) {
                                         // The state arrives as an integer and is written in
                                         // decimal, the form kOn and kOff have.
                                         seen.managementService.push_back(
                                             product.get("displayName")->text + " "
                                             + std::to_string(product.get("ProductState")->integer) + " "
                                             + product.get("pathToSignedProductExe")->text);
                                         return true;
                                     }),
                  wmi::kOk);
        return seen;
    }

    std::string m_name;
    std::string m_rules;
    // -1 means SetUp never got as far as opening it, so TearDown has nothing to return to.
    int m_original = -1;
};

const std::string kOn = std::to_string(wmi::kProductStateOn);
const std::string kOff = std::to_string(wmi::kProductStateOff);

// An empty ruleset means nothing is loaded. The order of products counts, because whole lists are
// compared: firewalld comes before ufw.
struct Case {
    const char* name;
    const char* ruleset;
    bool filtering;
    std::vector<std::string> products; // "<name> On|Off"
};

const char* const kFirewalld = "/usr/sbin/firewalld";
const char* const kUfw = "/usr/sbin/ufw";

// The table spells out two separate questions. Filtering is true when a filter chain on the input
// hook, outside the kill switch's own table, drops by policy or holds rules. A product is listed
// when its tables or chains exist, but is On only when the filtering runs through them.
std::vector<Case> cases()
{
    // For example, an INPUT chain with policy drop gives "ufw On" when it jumps to
    // ufw-before-input, but "ufw Off" when that chain merely exists: filtering is true both times.
    // The older firewalld case has three tables of the same name and must still yield one product.
    return {
        {"nothing", "", false, {}},
        {"the kill switch's own table never counts", R"(
table inet vaxo_shutwall {
  chain input { type filter hook input priority filter; policy accept; iif "lo" accept; drop; }
})", false, {}},
        {"an input chain that drops by policy", R"(
table inet host {
  chain input { type filter hook input priority filter; policy drop; }
})", true, {}},
        {"an input chain with rules", R"(
table ip host {
  chain input { type filter hook input priority filter; policy accept; tcp dport 22 accept; }
})", true, {}},
        {"chains on other hooks or of other types filter nothing that arrives", R"(
table ip host {
  chain forward { type filter hook forward priority filter; policy drop; }
  chain output { type filter hook output priority filter; policy drop; }
  chain in_nat { type nat hook input priority 100; policy accept; counter; }
  chain regular { drop; }
})", false, {}},
        {"firewalld filtering", R"(
table inet firewalld {
  chain filter_INPUT {
    type filter hook input priority filter + 10; policy accept;
    ct state established,related accept; jump filter_INPUT_ZONES; reject with icmpx admin-prohibited;
  }
  chain filter_INPUT_ZONES { }
})", true, {"firewalld On"}},
        {"firewalld's table without a filtering input chain, another table filtering", R"(
table inet firewalld {
  chain filter_INPUT { type filter hook input priority filter + 10; policy accept; }
}
table inet host {
  chain input { type filter hook input priority filter; policy drop; }
})", true, {"firewalld Off"}},
        {"an older firewalld's tables per family", R"(
table ip firewalld {
  chain nat_PREROUTING { type nat hook prerouting priority dstnat + 10; policy accept; }
}
table ip6 firewalld {
  chain nat_PREROUTING { type nat hook prerouting priority dstnat + 10; policy accept; }
}
table inet firewalld {
  chain filter_INPUT { type filter hook input priority filter + 10; policy drop; }
})", true, {"firewalld On"}},
        {"ufw filtering through iptables-nft", R"(
table ip filter {
  chain INPUT {
    type filter hook input priority filter; policy drop;
    counter jump ufw-before-logging-input; counter jump ufw-before-input;
  }
  chain ufw-before-logging-input { }
  chain ufw-before-input { iif "lo" accept; }
}
table ip6 filter {
  chain INPUT { type filter hook input priority filter; policy drop; counter jump ufw6-before-input; }
  chain ufw6-before-input { }
})", true, {"ufw On"}},
        {"ufw's chains left behind while something else filters", R"(
table ip filter {
  chain INPUT { type filter hook input priority filter; policy drop; ct state established accept; }
  chain ufw-before-input { }
})", true, {"ufw Off"}},
        {"ufw and firewalld both", R"(
table inet firewalld {
  chain filter_INPUT { type filter hook input priority filter + 10; policy accept; reject; }
}
table ip filter {
  chain INPUT { type filter hook input priority filter; policy accept; jump ufw-user-input; }
  chain ufw-user-input { }
})", true, {"firewalld On", "ufw On"}},
    };
}

TEST_F(FirewallPolicyNetns, EveryViewReportsWhoFilters)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // All cases share the test's one namespace, so the previous case's rules must go first.
        ASSERT_EQ(runProgram({kNft, "flush", "ruleset"}), 0);
        if (*c.ruleset)
            load(c.ruleset);
        const Seen seen = see();
        EXPECT_EQ(seen.filtering, c.filtering);
        std::vector<std::string> names, centre, service;
        for (const std::string& product : c.products) {
            // Splits at the first space: "firewalld On" gives the name "firewalld" and the word
            // "On", and so the expected line "firewalld On /usr/sbin/firewalld" for the security
            // centre.
            const std::string name = product.substr(0, product.find(' '));
            const bool on = product.substr(product.find(' ') + 1) == "On";
            const std::string path = name == "ufw" ? kUfw : kFirewalld;
            names.push_back(name);
            centre.push_back(name + (on ? " On " : " Off ") + path);
            service.push_back(name + " " + (on ? kOn : kOff) + " " + path);
        }
        // An empty product list is compared too, so a view that invents a product fails.
        EXPECT_EQ(seen.registered, names);
        EXPECT_EQ(seen.securityCentre, centre);
        EXPECT_EQ(seen.managementService, service);
    }
}

// nftables shows its rules to administrators only; everyone else learns that, from every view,
// and nothing is printed on the way (the GUI asks as a plain user on every connection).
TEST_F(FirewallPolicyNetns, OthersThanAdministratorsAreDenied)
{
    // Loaded before the fork, while the process is still root; the child inherits the namespace
    // with these rules in it.
    load("table inet host {\n  chain input { type filter hook input priority filter; policy drop; }\n}\n");
    int errors[2] = {-1, -1};
    ASSERT_EQ(pipe(errors), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Failed expectations in the child would not reach the parent's test result, so it reports by
    // exit code, with a different number for each step. _exit keeps it from running the parent's
    // cleanup or flushing copied output buffers.
    if (child == 0) {
        close(errors[0]);
        if (dup2(errors[1], STDERR_FILENO) < 0 || dup2(errors[1], STDOUT_FILENO) < 0)
            _exit(9);
        // The order matters: once setuid has given up root, the groups can no longer be changed.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        ComScope com;
        std::unique_ptr<firewall::Policy> policy;
        bool enabled = false;
        if (firewall::Policy::create(policy) != firewall::kOk
            || policy->firewallEnabled(firewall::kProfileDomain, enabled) != firewall::kAccessDenied)
            _exit(11);
        std::unique_ptr<firewall::RegisteredProducts> registered;
        long count = 0;
        if (firewall::RegisteredProducts::create(registered) != firewall::kOk
            || registered->count(count) != firewall::kAccessDenied)
            _exit(12);
        std::unique_ptr<firewall::SecurityProductList> list;
        // After a denied initialize(), count() must fail as well, not report an empty list.
        if (firewall::SecurityProductList::create(list) != firewall::kOk
            || list->initialize(firewall::kSecurityProviderFirewall) != firewall::kAccessDenied
            || list->count(count) == firewall::kOk)
            _exit(13);
        std::unique_ptr<wmi::Service> service;
        int rows = 0;
        // The callback counts rows and returns true through the comma operator; a denied query
        // must not deliver a single one.
        if (wmi::Service::connect(wmi::kSecurityCenter2Namespace, service) != wmi::kOk
            || service->execQuery("WQL", "SELECT * FROM FirewallProduct", [&](const wmi::Object&) { return ++rows, true; })
                   != wmi::kAccessDenied
            || rows != 0)
            _exit(14);
        _exit(0);
    }
    // The parent's copy of the write end must be closed, or the read loop below would never see
    // the end of the pipe.
    close(errors[1]);
    std::string printed;
    char buffer[512];
    // Reads to the end before waiting: a child that filled the pipe would block, and waiting for
    // it first would hang both.
    for (ssize_t n; (n = read(errors[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, static_cast<std::size_t>(n));
    close(errors[0]);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(printed, "");
}

// Runs `check` in a child that has dropped root for nobody; its exit code (0: all held).
int asNobody(const std::function<int()>& check)
{
    const pid_t child = fork();
    if (child == 0) {
        // Code 10 lies outside userView()'s 0 to 2, so a failure to drop root cannot pass for an
        // answer.
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        // The check runs in a copy of the process: what it changes in memory is lost, and only the
        // low eight bits of its result reach the parent.
        _exit(check());
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// What a user is told: 0 with the firewall on and firewalld alone registered, 1 when denied,
// 2 for anything else.
int userView()
{
    ComScope com;
    std::unique_ptr<firewall::Policy> policy;
    bool enabled = false;
    firewall::Policy::create(policy);
    // Asked first, so a denial ends with 1 before the product list is consulted.
    const firewall::Result result = policy->firewallEnabled(firewall::kProfilePublic, enabled);
    if (result == firewall::kAccessDenied)
        return 1;
    std::unique_ptr<firewall::RegisteredProducts> registered;
    firewall::RegisteredProducts::create(registered);
    long count = 0;
    std::string name;
    // Evaluated left to right, so the name at index 0 is requested only once exactly one product
    // is known to exist.
    if (result != firewall::kOk || !enabled || registered->count(count) != firewall::kOk || count != 1
        || registered->displayName(0, name) != firewall::kOk || name != "firewalld")
        return 2;
    return 0;
}

// The service publishes the facts for the user's program of its namespace: the facts only, and
// only a file root wrote for this very namespace is believed.
TEST_F(FirewallPolicyNetns, PublishedFactsReachUsersOfTheSameNamespaceOnly)
{
    // A writable array, because mkdtemp replaces the XXXXXX in place.
    char folder[] = "/tmp/vaxo-fw-root-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // mkdtemp gives access to the owner alone; nobody must be able to pass through the folder to
    // read the facts.
    ASSERT_EQ(chmod(folder, 0755), 0);
    const std::string root = folder;
    const std::string published = root + "/run/vaxo-firewall-facts";
    // Forked children inherit the variable, so publisher and reader both work below this folder.
    setenv("VAXO_SYSTEM_ROOT", folder, 1);
    load("table inet firewalld {\n  chain filter_INPUT { type filter hook input priority filter + 10; policy drop; }\n}\n");

    // Firewalld is filtering at this point, yet a user without published facts must hear "denied",
    // not "off".
    EXPECT_EQ(asNobody(userView), 1) << "nothing published yet";
    ASSERT_EQ(firewall::publishFacts(), 0);
    struct stat info {};
    ASSERT_EQ(stat(published.c_str(), &info), 0);
    // The mask strips the file type and keeps all permission bits: everybody may read, only the
    // owner may write.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    std::ifstream file(published);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Chain names belong to the ruleset, which users may not see, so they must not appear in a
    // file everyone can read.
    EXPECT_EQ(text.find("filter_INPUT"), std::string::npos) << text;
    EXPECT_EQ(asNobody(userView), 0) << text;

    // Another namespace's facts.
    const std::string other = "namespace 1:1\n" + text.substr(text.find('\n') + 1);
    // Only the first line, which names the namespace, differs from the published text, so it alone
    // must cause the refusal. Rewriting keeps the file's owner and mode.
    std::ofstream(published) << other;
    EXPECT_EQ(asNobody(userView), 1) << other;
    // The right facts, but a file anybody but root could have written.
    std::ofstream(published) << text;
    ASSERT_EQ(chown(published.c_str(), 65534, 65534), 0);
    EXPECT_EQ(asNobody(userView), 1);
    // The owner is put right before the mode is spoiled, so each check has a single reason to
    // refuse.
    ASSERT_EQ(chown(published.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(published.c_str(), 0666), 0);
    EXPECT_EQ(asNobody(userView), 1);
    ASSERT_EQ(chmod(published.c_str(), 0644), 0);
    // With owner and mode restored the same text is believed again, which shows that the two
    // refusals came from them.
    EXPECT_EQ(asNobody(userView), 0);

    // The environment belongs to the whole process; later tests must not look below the folder
    // removed next.
    unsetenv("VAXO_SYSTEM_ROOT");
    std::filesystem::remove_all(root);
}

} // namespace

// Questions that never reach the packet filter.
TEST(FirewallPolicy, NeedsComOnTheCallingThread)
{
    // Relies on no ComScope being alive on this thread; the other tests confine theirs to a block.
    std::unique_ptr<firewall::Policy> policy;
    EXPECT_EQ(firewall::Policy::create(policy), com::kNotInitialized);
    std::unique_ptr<firewall::SecurityProductList> list;
    EXPECT_EQ(firewall::SecurityProductList::create(list), com::kNotInitialized);
    std::unique_ptr<wmi::Service> service;
    EXPECT_EQ(wmi::Service::connect(wmi::kSecurityCenter2Namespace, service), com::kNotInitialized);
}

// Checks that a wrong question gets its own error code, not an empty result: a class from another
// namespace, an unsupported query, an unknown namespace and an unknown profile are told apart.
TEST(FirewallPolicy, EachNamespaceKnowsItsOwnClasses)
{
    ComScope com;
    std::unique_ptr<wmi::Service> centre;
    ASSERT_EQ(wmi::Service::connect("root\\securitycenter2", centre), wmi::kOk);
    const auto none = [](const wmi::Object&) { return true; };
    EXPECT_EQ(centre->execQuery("WQL", "SELECT * FROM Win32_NetworkAdapter", none), wmi::kInvalidClass);
    // The class is known here, so naming a column instead of * is what makes the query invalid.
    EXPECT_EQ(centre->execQuery("WQL", "SELECT Name FROM FirewallProduct", none), wmi::kInvalidQuery);
    std::unique_ptr<wmi::Service> cimv2;
    ASSERT_EQ(wmi::Service::connect(wmi::kCimv2Namespace, cimv2), wmi::kOk);
    EXPECT_EQ(cimv2->execQuery("WQL", "SELECT * FROM FirewallProduct", none), wmi::kInvalidClass);
    std::unique_ptr<wmi::Service> other;
    EXPECT_EQ(wmi::Service::connect("root\\SecurityCenter", other), wmi::kInvalidNamespace);

    std::unique_ptr<firewall::Policy> policy;
    ASSERT_EQ(firewall::Policy::create(policy), firewall::kOk);
    bool enabled = false;
    // A value outside the three profile flags is an argument error, distinct from the denial an
    // ordinary user gets.
    EXPECT_EQ(policy->firewallEnabled(8, enabled), firewall::kInvalidArgument);
}
