/*
 * Keeps a per-user lock on a file and a Unix socket on which one process waits for another to
 * connect. Both default paths lie in the same private runtime folder. The connection itself is the
 * whole message: signalRestore connects and closes, wait accepts and closes, and no byte is sent.
 * Each end asks the kernel which user the other belongs to. create must succeed before wait, which
 * otherwise reports EBADF.
 */
#include "platform/single_instance.h"

#include "unix_address.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// A folder only this user can enter, not reached through a link.
bool isPrivateFolder(const std::string& path)
{
    struct stat info {};
    // lstat sees a link as a link, so S_ISDIR refuses it. Mode 0700 passes; 0750 fails, as 0750 &
    // 077 leaves 050.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
           && (info.st_mode & 077) == 0;
}

bool peerIsThisUser(int fd)
{
    // The kernel records these credentials itself, so the peer cannot claim another user.
    ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid();
}

std::optional<std::string> inRuntimeDirectory(const char* name)
{
    const auto folder = userRuntimeDirectory();
    if (!folder)
        return std::nullopt;
    return *folder + "/" + name;
}

} // namespace

std::optional<std::string> userRuntimeDirectory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && isPrivateFolder(runtime))
        return std::string(runtime);
    // Without a session's runtime folder (a bare login, a cron job) a folder of our own in the
    // temporary folder stands in; one planted there by someone else is never used.
    const char* temporary = std::getenv("TMPDIR");
    std::string base = (temporary != nullptr && temporary[0] == '/') ? temporary : "/tmp";
    const std::string fallback = base + "/vaxo-runtime-" + std::to_string(::geteuid());
    // EEXIST is no failure, since an earlier run may have made the folder. It says nothing of
    // owner or mode, though, so the folder is checked below in either case.
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!isPrivateFolder(fallback))
        return std::nullopt;
    return fallback;
}

std::optional<std::string> instanceLockPath()
{
    return inRuntimeDirectory("VAXO.lock");
}

std::optional<std::string> restoreSocketPath()
{
    return inRuntimeDirectory("VAXO-restore.sock");
}

InstanceLock::Result InstanceLock::acquire(const std::string& path, int& error)
{
    error = 0;
    // The lock belongs to the open file, so O_CLOEXEC matters: a program started from here would
    // otherwise inherit the descriptor and keep the lock held after this process ends.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        error = errno;
        return Result::Failed;
    }
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        error = errno;
        // Only EWOULDBLOCK means that another holder has the lock; other errors say nothing about
        // a holder.
        return error == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    }
    // The lock lasts as long as this descriptor stays open, so it must move into the object before
    // the local one goes out of scope.
    m_fd = std::move(fd);
    return Result::Acquired;
}

RestoreListener::RestoreListener(std::string path) : m_path(std::move(path)) {}

RestoreListener::~RestoreListener()
{
    // m_fd is set only when create went all the way, so an object that failed there does not
    // remove a socket file it never made.
    if (m_fd) {
        m_fd.reset();
        ::unlink(m_path.c_str());
    }
}

bool RestoreListener::create(int& error)
{
    error = 0;
    sockaddr_un address {};
    if (!linux_detail::fillUnixAddress(m_path, address, error))
        return false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd) {
        error = errno;
        return false;
    }
    struct stat info {};
    // bind fails on a name that exists, so a socket left there is removed first. Anything else
    // under that name is kept and reported as EEXIST.
    if (::lstat(m_path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            error = EEXIST;
            return false;
        }
        ::unlink(m_path.c_str());
    }
    // The folder is private already; the mode keeps the socket so if the folder is shared.
    const mode_t previous = ::umask(0177);
    // bind creates the file with 0777 less the mask: 0777 & ~0177 is 0600. The mask belongs to the
    // whole process, so it is put back before the result is looked at.
    const int bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(previous);
    if (bound != 0 || ::listen(fd.get(), 8) != 0) {
        error = errno;
        return false;
    }
    m_fd = std::move(fd);
    return true;
}

RestoreListener::Wait RestoreListener::wait(int timeoutMs, const Interrupter* interrupter, int& error)
{
    error = 0;
    if (!m_fd) {
        error = EBADF;
        return Wait::Failed;
    }
    // The interrupter's descriptor only wakes poll early; nothing is read from it here.
    pollfd waiters[2] = { { m_fd.get(), POLLIN, 0 }, { interrupter ? interrupter->fd() : -1, POLLIN, 0 } };
    const int ready = ::poll(waiters, interrupter ? 2 : 1, timeoutMs);
    if (ready < 0) {
        if (errno == EINTR)
            return Wait::Timeout;
        error = errno;
        return Wait::Failed;
    }
    // A wake by the interrupter alone ends as Timeout. When both descriptors are readable, the
    // connection is taken.
    if (ready == 0 || (waiters[0].revents & POLLIN) == 0)
        return Wait::Timeout;
    // The listening socket is non-blocking, so a connection that vanished after poll gives EAGAIN
    // here instead of a hang.
    UniqueFd peer(::accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!peer) {
        // The peer may have gone before it was taken; that is no signal and no failure.
        if (errno == EAGAIN || errno == ECONNABORTED || errno == EINTR)
            return Wait::Timeout;
        error = errno;
        return Wait::Failed;
    }
    // A connection from another user is dropped and counts as Timeout, so Timeout can come before
    // timeoutMs has passed.
    return peerIsThisUser(peer.get()) ? Wait::Signalled : Wait::Timeout;
}

bool signalRestore(const std::string& path, int& error)
{
    error = 0;
    sockaddr_un address {};
    if (!linux_detail::fillUnixAddress(path, address, error))
        return false;
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = errno;
        return false;
    }
    // connect succeeds once the connection is in the listener's queue, so true does not mean that
    // wait has taken it yet.
    while (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINTR)
            continue;
        error = errno;
        return false;
    }
    // A socket of another user in our folder would be someone else's trap, not our program.
    if (!peerIsThisUser(fd.get())) {
        error = EPERM;
        return false;
    }
    return true;
}

} // namespace platform
