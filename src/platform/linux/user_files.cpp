#include "platform/user_files.h"

#include "platform/system_paths.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

std::string errorText(int error)
{
    return std::strerror(error);
}

// The group that reads the system's logs: "adm" on Debian, root's own where there is none.
gid_t logReaderGroup()
{
    static const gid_t group = [] {
        std::vector<char> buffer(16384);
        struct group entry {};
        struct group* found = nullptr;
        return ::getgrnam_r("adm", &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr
            ? found->gr_gid
            : gid_t(0);
    }();
    return group;
}

// Makes `path` a real directory of root and `group` with exactly `mode`, refusing a symlink in
// its place.
bool ensureRootDirectory(const std::string& path, mode_t mode, std::string& why, gid_t group = 0)
{
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) {
        why = "cannot create '" + path + "': " + errorText(errno);
        return false;
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        why = "'" + path + "' is not a directory: " + errorText(errno);
        return false;
    }
    if (::fchown(fd.get(), 0, group) != 0 || ::fchmod(fd.get(), mode) != 0) {
        why = "cannot secure '" + path + "': " + errorText(errno);
        return false;
    }
    return true;
}

// The same, creating the folder's missing parents first (with the usual modes).
bool ensureRootDirectoryIn(const std::string& path, mode_t mode, std::string& why, gid_t group = 0)
{
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    if (error) {
        why = "cannot create '" + fs::path(path).parent_path().string() + "': " + error.message();
        return false;
    }
    return ensureRootDirectory(path, mode, why, group);
}

// The supplementary groups the user has when logged in.
std::vector<gid_t> groupsOf(uid_t uid, gid_t gid)
{
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return { gid };
    int count = 32;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(entry.pw_name, gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(entry.pw_name, gid, groups.data(), &count) < 0)
            return { gid };
    }
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

// Whether `path` names /proc or anything below it, with "." and ".." parts and repeated
// slashes resolved as the system resolves them in a path without symlinks. (Symlinks are the
// open's business: it follows them with no more rights than the user has.)
bool isBelowProc(const std::string& path)
{
    std::vector<std::string_view> parts;
    std::string_view rest(path);
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    return !parts.empty() && parts.front() == "proc";
}

// How long the caller waits for an open as the user: a file system that never answers (one the
// user mounted with FUSE, a network server that is down) must not hold the service's command
// thread.
constexpr auto kOpenTimeout = std::chrono::seconds(5);

// True when the calling thread holds no capability at all, in either set that could still act.
bool holdsNoCapability()
{
    struct __user_cap_header_struct header {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    struct __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (const auto& set : data) {
        if (set.effective != 0 || set.permitted != 0)
            return false;
    }
    return true;
}

// Gives the calling thread, and no other, the user's file-system identity: the user's groups,
// gid and uid in every access check, and no capability, so that none of root's rights is left
// to a path the user chose (with the file-system ids alone, CAP_SYS_PTRACE would still lead
// through /proc/<pid>/root into another process's view of the files). The kernel keeps these
// per thread; raw system calls keep glibc from handing the groups to every thread of the
// service, as its setgroups does. The real and saved ids stay root's, so the user can neither
// signal nor trace the thread. There is no way back: the thread ends after its one open.
bool takeOnUsersFileIdentity(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, int& error)
{
    if (::syscall(SYS_setgroups, groups.size(), groups.data()) != 0) {
        error = errno;
        return false;
    }
    ::syscall(SYS_setfsgid, gid);
    ::syscall(SYS_setfsuid, uid);
    // Each answers with the id in force before the call: asked again, they tell whether it took.
    if (static_cast<gid_t>(::syscall(SYS_setfsgid, gid)) != gid
        || static_cast<uid_t>(::syscall(SYS_setfsuid, uid)) != uid) {
        error = EPERM;
        return false;
    }
    if (uid == 0)
        return true;
    struct __user_cap_header_struct header {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    struct __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capset, &header, none) != 0) {
        error = errno;
        return false;
    }
    if (!holdsNoCapability()) {
        error = EPERM;
        return false;
    }
    return true;
}

int openForAppend(const std::string& path)
{
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    struct open_how how {};
    how.flags = flags;
    how.mode = 0644;
    // A magic link (/proc/<pid>/root, /proc/<pid>/fd/<n>) leads past the checks of the path's
    // parts into what another process sees; a log never lies behind one.
    how.resolve = RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != ENOSYS)
        return static_cast<int>(fd);
    // Kernels before 5.6: the user's identity alone keeps the user out of other processes' views.
    return ::open(path.c_str(), flags, 0644);
}

// One open as the user, on a thread of its own, and what it came to.
struct PendingOpen {
    enum class Step { Opened, TakeOnUser, Open };

    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
    Step step = Step::Open;
    int error = 0;
    UniqueFd file;

    void run(const std::string& path, uid_t uid, gid_t gid, const std::vector<gid_t>& groups)
    {
        int failure = 0;
        Step reached = Step::TakeOnUser;
        UniqueFd opened;
        if (takeOnUsersFileIdentity(uid, gid, groups, failure)) {
            reached = Step::Open;
            opened.reset(openForAppend(path));
            failure = opened ? 0 : errno;
            if (opened)
                reached = Step::Opened;
        }
        std::lock_guard<std::mutex> lock(mutex);
        step = reached;
        error = failure;
        file = std::move(opened);
        finished = true;
        ended.notify_all();
    }
};

// The opens that outlasted their caller's wait: each thread is kept until it has ended, and
// joined then (at the latest when the process ends), never left to run on its own.
class StalledOpens {
public:
    ~StalledOpens()
    {
        for (auto& [thread, open] : m_opens)
            thread.join();
    }

    void keep(std::thread thread, std::shared_ptr<PendingOpen> open)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_opens.begin(); it != m_opens.end();) {
            bool finished = false;
            {
                std::lock_guard<std::mutex> openLock(it->second->mutex);
                finished = it->second->finished;
            }
            if (finished) {
                it->first.join();
                it = m_opens.erase(it);
            } else {
                ++it;
            }
        }
        m_opens.emplace_back(std::move(thread), std::move(open));
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::thread, std::shared_ptr<PendingOpen>>> m_opens;
};

StalledOpens& stalledOpens()
{
    static StalledOpens opens;
    return opens;
}

} // namespace

bool prepareTunnelConfigDirectory(std::string& why)
{
    return ensureRootDirectoryIn(tunnelConfigDirectory(), 01733, why);
}

bool readOwnedFileIn(const std::string& folder, const std::string& path, uid_t owner, std::size_t maxBytes,
                     std::string& bytes, std::string& why)
{
    const fs::path given(path);
    if (!given.is_absolute()) {
        why = "'" + path + "' is not an absolute path";
        return false;
    }
    const fs::path normal = given.lexically_normal();
    const std::string name = normal.filename().string();
    if (normal.parent_path() != fs::path(folder).lexically_normal() || name.empty() || name == "." || name == "..") {
        why = "'" + path + "' is not a file of '" + folder + "'";
        return false;
    }
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        why = "cannot open '" + folder + "': " + errorText(errno);
        return false;
    }
    UniqueFd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        why = "cannot open '" + path + "': " + errorText(errno == ELOOP ? ELOOP : errno);
        return false;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "'" + path + "' is not a regular file";
        return false;
    }
    if (info.st_uid != owner) {
        why = "'" + path + "' belongs to uid " + std::to_string(info.st_uid) + ", not to the requesting uid "
            + std::to_string(owner);
        return false;
    }
    if (static_cast<std::size_t>(info.st_size) > maxBytes) {
        why = "'" + path + "' is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    bytes.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = "cannot read '" + path + "': " + errorText(errno);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > maxBytes) {
            why = "'" + path + "' is larger than " + std::to_string(maxBytes) + " bytes";
            return false;
        }
    }
    return true;
}

UniqueFd openForAppendAsUser(const std::string& path, uid_t uid, gid_t gid, std::string& why)
{
    if (path.empty() || path[0] != '/') {
        why = "'" + path + "' is not an absolute path";
        return UniqueFd();
    }
    // Through /proc/<pid>/root and the like a path reaches into other processes' mount
    // namespaces; a log has no business there.
    if (isBelowProc(path)) {
        why = "'" + path + "' lies below /proc";
        return UniqueFd();
    }
    // A thread of its own takes on the user's identity for the open: a fork would copy the
    // whole service for it, and the caller's thread must keep root's rights.
    const int dumpable = ::prctl(PR_GET_DUMPABLE);
    auto pending = std::make_shared<PendingOpen>();
    std::thread opener;
    try {
        opener = std::thread(
            [pending, path, uid, gid, groups = groupsOf(uid, gid)] { pending->run(path, uid, gid, groups); });
    } catch (const std::system_error& error) {
        why = std::string("cannot start a thread to open '") + path + "': " + error.what();
        return UniqueFd();
    }
    std::unique_lock<std::mutex> lock(pending->mutex);
    if (!pending->ended.wait_for(lock, kOpenTimeout, [&pending] { return pending->finished; })) {
        lock.unlock();
        stalledOpens().keep(std::move(opener), std::move(pending));
        why = "opening '" + path + "' as uid " + std::to_string(uid) + " took longer than "
            + std::to_string(kOpenTimeout.count()) + " s";
        return UniqueFd();
    }
    lock.unlock();
    opener.join();
    // Some kernels make a process undumpable when one of its threads takes on other ids; the
    // service keeps its core dumps.
    if (dumpable == 1 && ::prctl(PR_GET_DUMPABLE) != dumpable)
        ::prctl(PR_SET_DUMPABLE, dumpable);
    if (pending->step == PendingOpen::Step::TakeOnUser) {
        why = "cannot take on uid " + std::to_string(uid) + ": " + errorText(pending->error);
        return UniqueFd();
    }
    if (pending->step != PendingOpen::Step::Opened) {
        why = "uid " + std::to_string(uid) + " cannot write '" + path + "': " + errorText(pending->error);
        return UniqueFd();
    }
    UniqueFd file = std::move(pending->file);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        why = "'" + path + "' is not a regular file";
        return UniqueFd();
    }
    // Writers block normally; only the open had to be non-blocking (a FIFO in place of the log).
    const int flags = ::fcntl(file.get(), F_GETFL);
    ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    return file;
}

bool prepareLogDirectory(std::string& why)
{
    const std::string folder = sharedLogDirectory();
    if (!ensureRootDirectoryIn(folder, 0750, why, logReaderGroup()))
        return false;
    // Files an earlier build left readable by all, or by root alone.
    std::error_code error;
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        UniqueFd file(::openat(dir.get(), entry.path().filename().c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (file)
            secureLogFile(file.get());
    }
    return true;
}

bool secureLogFile(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    if (::geteuid() == 0 && (info.st_uid != 0 || info.st_gid != logReaderGroup())
        && ::fchown(fd, 0, logReaderGroup()) != 0)
        return false;
    return (info.st_mode & 07777) == 0640 || ::fchmod(fd, 0640) == 0;
}

bool secureLogFile(const std::string& path)
{
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return file && secureLogFile(file.get());
}

} // namespace platform
