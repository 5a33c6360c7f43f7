#include "platform/user_files.h"

#include "platform/system_paths.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

std::string errorText(int error)
{
    return std::strerror(error);
}

// Makes `path` a real root-owned directory with exactly `mode`, refusing a symlink in its place.
bool ensureRootDirectory(const std::string& path, mode_t mode, std::string& why)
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
    if (::fchown(fd.get(), 0, 0) != 0 || ::fchmod(fd.get(), mode) != 0) {
        why = "cannot secure '" + path + "': " + errorText(errno);
        return false;
    }
    return true;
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

// Takes on a user's file-system identity on this thread only. The raw system calls matter:
// glibc's wrappers would change every thread of the service. Leaving the scope restores root.
class ThreadFsIdentity {
public:
    ThreadFsIdentity(uid_t uid, gid_t gid, const std::vector<gid_t>& groups)
    {
        const int saved = ::getgroups(0, nullptr);
        m_savedGroups.resize(saved > 0 ? static_cast<std::size_t>(saved) : 0);
        if (saved < 0 || ::getgroups(saved, m_savedGroups.data()) != saved)
            return;
        if (::syscall(SYS_setgroups, groups.size(), groups.data()) != 0)
            return;
        m_changed = true;
        ::syscall(SYS_setfsgid, gid);
        ::syscall(SYS_setfsuid, uid);
        // setfsuid reports no errors: ask back what is in force now.
        m_active = static_cast<uid_t>(::syscall(SYS_setfsuid, static_cast<uid_t>(-1))) == uid
            && static_cast<gid_t>(::syscall(SYS_setfsgid, static_cast<gid_t>(-1))) == gid;
    }
    ~ThreadFsIdentity()
    {
        if (!m_changed)
            return;
        ::syscall(SYS_setfsuid, ::geteuid());
        ::syscall(SYS_setfsgid, ::getegid());
        ::syscall(SYS_setgroups, m_savedGroups.size(), m_savedGroups.data());
    }
    ThreadFsIdentity(const ThreadFsIdentity&) = delete;
    ThreadFsIdentity& operator=(const ThreadFsIdentity&) = delete;

    bool active() const { return m_active; }

private:
    std::vector<gid_t> m_savedGroups;
    bool m_changed = false;
    bool m_active = false;
};

} // namespace

bool prepareTunnelConfigDirectory(std::string& why)
{
    const std::string folder = tunnelConfigDirectory();
    std::error_code error;
    fs::create_directories(fs::path(folder).parent_path(), error);
    if (error) {
        why = "cannot create '" + fs::path(folder).parent_path().string() + "': " + error.message();
        return false;
    }
    return ensureRootDirectory(folder, 01733, why);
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
    const std::vector<gid_t> groups = groupsOf(uid, gid);
    UniqueFd file;
    int openError = 0;
    {
        ThreadFsIdentity identity(uid, gid, groups);
        if (!identity.active()) {
            why = "cannot take on uid " + std::to_string(uid);
            return UniqueFd();
        }
        file.reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                          0644));
        openError = errno;
    }
    if (!file) {
        why = "uid " + std::to_string(uid) + " cannot write '" + path + "': " + errorText(openError);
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

std::unique_ptr<PrivateFolder> PrivateFolder::create(const std::string& parent, const std::string& prefix)
{
    std::error_code error;
    fs::create_directories(fs::path(parent).parent_path(), error);
    std::string why;
    if (error || !ensureRootDirectory(parent, 0700, why))
        return nullptr;
    std::string pattern = (fs::path(parent) / (prefix + "XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return nullptr;
    return std::unique_ptr<PrivateFolder>(new PrivateFolder(pattern));
}

PrivateFolder::~PrivateFolder()
{
    std::error_code error;
    fs::remove_all(m_path, error);
}

std::string PrivateFolder::write(const std::string& name, const std::string& bytes)
{
    const std::string target = (fs::path(m_path) / name).string();
    UniqueFd file(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return {};
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        done += static_cast<std::size_t>(n);
    }
    return target;
}

} // namespace platform
