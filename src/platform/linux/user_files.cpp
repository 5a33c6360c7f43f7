#include "platform/user_files.h"

#include "platform/system_paths.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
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
// helper's business: it follows them with no more rights than the user has.)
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

// How long the service waits for the helper. The helper runs as the user, who may stop it or
// point it at a file system that never answers; the service's command thread must not hang.
constexpr int kHelperTimeoutMs = 5000;

// Everything the helper needs, prepared before fork: after fork in a threaded process only
// async-signal-safe calls are allowed, so the helper allocates nothing.
struct OpenAsUser {
    const char* path = nullptr;
    uid_t uid = 0;
    gid_t gid = 0;
    const gid_t* groups = nullptr;
    std::size_t groupCount = 0;
    int answer = -1; // the helper's end of the socket pair
};

// The helper's answer, with the opened descriptor attached when it succeeded.
struct HelperAnswer {
    enum Step : std::int32_t { Opened, TakeOnUser, Open };
    std::int32_t step = Open;
    std::int32_t error = 0;
};

void sendAnswer(int socket, HelperAnswer answer, int fd)
{
    struct iovec data { &answer, sizeof answer };
    struct msghdr message {};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        struct cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    }
    while (::sendmsg(socket, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void failInHelper(int socket, HelperAnswer::Step step, int error)
{
    HelperAnswer answer;
    answer.step = step;
    answer.error = error;
    sendAnswer(socket, answer, -1);
    _exit(1);
}

// True when this process holds no capability at all, in either set that could still act.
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

// The helper, in the forked child: becomes the user entirely, then opens the path.
[[noreturn]] void openInHelper(const OpenAsUser& plan)
{
    // Once the helper is the user's, the user may signal it: none of the service's handlers may
    // run here, and not even the user may look into this copy of the service's memory.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Of the service's descriptors only the answer socket (and the standard three) stay.
    if (plan.answer > 3)
        ::close_range(3, static_cast<unsigned>(plan.answer) - 1, 0);
    ::close_range(static_cast<unsigned>(plan.answer) + 1, ~0U, 0);

    // Raw system calls: glibc's wrappers would try to reach every thread of the service, and
    // here there is only this one. Groups first, then the group, then the user: each step
    // needs the rights the next one takes away.
    if (::syscall(SYS_setgroups, plan.groupCount, plan.groups) != 0)
        failInHelper(plan.answer, HelperAnswer::TakeOnUser, errno);
    if (::syscall(SYS_setresgid, plan.gid, plan.gid, plan.gid) != 0)
        failInHelper(plan.answer, HelperAnswer::TakeOnUser, errno);
    if (::syscall(SYS_setresuid, plan.uid, plan.uid, plan.uid) != 0)
        failInHelper(plan.answer, HelperAnswer::TakeOnUser, errno);
    uid_t ruid = 0, euid = 0, suid = 0;
    gid_t rgid = 0, egid = 0, sgid = 0;
    if (::syscall(SYS_getresuid, &ruid, &euid, &suid) != 0 || ::syscall(SYS_getresgid, &rgid, &egid, &sgid) != 0
        || ruid != plan.uid || euid != plan.uid || suid != plan.uid || rgid != plan.gid || egid != plan.gid
        || sgid != plan.gid || (plan.uid != 0 && !holdsNoCapability()))
        failInHelper(plan.answer, HelperAnswer::TakeOnUser, EPERM);

    const int fd = ::open(plan.path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0644);
    if (fd < 0)
        failInHelper(plan.answer, HelperAnswer::Open, errno);
    HelperAnswer answer;
    answer.step = HelperAnswer::Opened;
    sendAnswer(plan.answer, answer, fd);
    _exit(0);
}

// Waits for the helper's answer; false when none came (the helper died or took too long).
bool receiveAnswer(int socket, HelperAnswer& answer, UniqueFd& file)
{
    struct pollfd watch { socket, POLLIN, 0 };
    int ready;
    do {
        ready = ::poll(&watch, 1, kHelperTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready != 1)
        return false;
    struct iovec data { &answer, sizeof answer };
    struct msghdr message {};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(sizeof answer))
        return false;
    for (struct cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS
            && header->cmsg_len == CMSG_LEN(sizeof(int))) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
            file.reset(fd);
        }
    }
    return (message.msg_flags & MSG_CTRUNC) == 0;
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
    const std::vector<gid_t> groups = groupsOf(uid, gid);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        why = std::string("cannot make a socket pair: ") + errorText(errno);
        return UniqueFd();
    }
    UniqueFd ours(pair[0]);
    UniqueFd theirs(pair[1]);
    OpenAsUser plan;
    plan.path = path.c_str();
    plan.uid = uid;
    plan.gid = gid;
    plan.groups = groups.data();
    plan.groupCount = groups.size();
    plan.answer = theirs.get();

    const pid_t helper = ::fork();
    if (helper < 0) {
        why = std::string("cannot start a helper: ") + errorText(errno);
        return UniqueFd();
    }
    if (helper == 0)
        openInHelper(plan);
    theirs.reset();

    HelperAnswer answer;
    UniqueFd file;
    const bool answered = receiveAnswer(ours.get(), answer, file);
    if (!answered)
        ::kill(helper, SIGKILL); // still ours to signal: it is not collected yet
    int status = 0;
    while (::waitpid(helper, &status, 0) < 0 && errno == EINTR) {
    }
    if (!answered) {
        why = "the helper opening '" + path + "' as uid " + std::to_string(uid) + " gave no answer";
        return UniqueFd();
    }
    if (answer.step == HelperAnswer::TakeOnUser) {
        why = "cannot take on uid " + std::to_string(uid) + ": " + errorText(answer.error);
        return UniqueFd();
    }
    if (answer.step != HelperAnswer::Opened || !file) {
        why = "uid " + std::to_string(uid) + " cannot write '" + path + "': " + errorText(answer.error);
        return UniqueFd();
    }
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
