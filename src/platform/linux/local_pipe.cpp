/*
 * Carries short text messages between local processes over sequenced-packet Unix sockets, which
 * keep message boundaries. A listener binds a socket file and hands out one connection per
 * accepted client; both ends then send and read whole messages, and the codec turns text into
 * two-byte units and back. Waits can be cut short by an Interrupter, an event counter polled next
 * to the socket. Peer checks combine the credentials the kernel recorded with what /proc tells
 * about that process. Expected failures come back as result codes and errno values, not as
 * exceptions.
 */
#include "platform/local_pipe.h"

#include "proc_stat.h"
#include "unix_address.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace platform {

namespace pipe_codec {

// Writes one little-endian 16-bit unit per input byte and a closing zero unit: "hi" becomes 68 00
// 69 00 00 00. The zero unit counts towards kMaxUnits, so the longest text is kMaxUnits - 1 bytes.
std::optional<std::vector<std::uint8_t>> encode(std::string_view text)
{
    if (text.size() + 1 > kMaxUnits)
        return std::nullopt;
    std::vector<std::uint8_t> message;
    message.reserve(2 * (text.size() + 1));
    for (const char c : text) {
        message.push_back(static_cast<std::uint8_t>(c));
        message.push_back(0);
    }
    message.push_back(0);
    message.push_back(0);
    return message;
}

// Reverses encode and ends at the first zero unit. A unit above 0xFF has no single-byte form and
// makes the whole result empty, so the caller cannot tell such a message from an empty text. An
// odd last byte is ignored.
std::string decode(const std::uint8_t* data, std::size_t size)
{
    std::string text;
    const std::size_t units = std::min(size / 2, kMaxUnits);
    text.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const unsigned unit = data[2 * i] | (data[2 * i + 1] << 8);
        if (unit == 0)
            return text;
        if (unit > 0xFF)
            return {};
        text.push_back(static_cast<char>(unit));
    }
    // A message may lack its zero unit, but then it must be short enough to have had one.
    return units < kMaxUnits ? text : std::string();
}

} // namespace pipe_codec

namespace {

// Polls `fd` for input together with the interrupter: >0 when `fd` is readable, 0 on time-out
// or interruption, <0 on failure.
int waitReadable(int fd, int timeoutMs, const Interrupter* interrupter)
{
    // When both descriptors are ready the socket wins, so a message that has arrived is still
    // delivered after an interruption. Hang-up and error also show in revents and count as
    // readable, leaving the following receive or accept to report them.
    pollfd waiters[2] = { { fd, POLLIN, 0 }, { interrupter ? interrupter->fd() : -1, POLLIN, 0 } };
    const int ready = ::poll(waiters, interrupter ? 2 : 1, timeoutMs);
    // A signal is reported like a time-out, so the wait may end earlier than asked and the caller
    // has to loop if it needs the full time.
    if (ready < 0)
        return errno == EINTR ? 0 : -1;
    if (ready > 0 && waiters[0].revents == 0)
        return 0;
    return ready;
}

// Gives an empty string when the link cannot be read, for instance because the process has ended
// or belongs to another user.
std::string imageOf(pid_t pid)
{
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored).string();
}

} // namespace

PipeConnection::PipeConnection(UniqueFd fd) : m_fd(std::move(fd)) {}

// The credentials are those the kernel stored when the connection was made, whereas the start time
// and the image are looked up now. The /proc fields keep their defaults where a lookup fails, so
// callers have to test imageKnown and a non-zero startTime before relying on them.
std::optional<PeerIdentity> PipeConnection::peer() const
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(m_fd.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    PeerIdentity identity;
    identity.pid = credentials.pid;
    identity.uid = credentials.uid;
    identity.gid = credentials.gid;
    if (credentials.pid > 0) {
        if (const auto stat = linux_proc::readStat(credentials.pid))
            identity.startTime = stat->startTime;
        identity.image = imageOf(credentials.pid);
        // stat follows the link to the file the process runs, in whatever namespace it lies.
        struct stat image {};
        if (::stat(("/proc/" + std::to_string(credentials.pid) + "/exe").c_str(), &image) == 0) {
            identity.imageKnown = true;
            identity.imageDevice = image.st_dev;
            identity.imageInode = image.st_ino;
        }
    }
    return identity;
}

// Wakes a reader that is blocked in poll; once queued messages are used up, read reports Closed.
// The descriptor stays open, so its number cannot be reused while another thread is still using
// it.
void PipeConnection::stopReceiving()
{
    if (m_fd)
        ::shutdown(m_fd.get(), SHUT_RD);
}

// Process ids are reused, so the start time must match as well. An unknown start time (0) never
// matches, not even against itself.
bool isSameProcess(const PeerIdentity& a, const PeerIdentity& b)
{
    return a.pid > 0 && a.startTime != 0 && a.pid == b.pid && a.startTime == b.startTime;
}

bool isRunning(const PeerIdentity& peer)
{
    const auto stat = linux_proc::readStat(peer.pid);
    // A process that has ended but was not yet reaped still has a stat entry, hence the extra
    // hasEnded test.
    return stat && peer.startTime != 0 && stat->startTime == peer.startTime && !linux_proc::hasEnded(*stat);
}

// The path text alone is not enough: a process in another mount namespace can show the same path
// for a different file. So the file in our view of the folder must also have the device and inode
// of the peer's image. The folder has to be given without a trailing slash, since the path
// comparison would otherwise fail.
bool runsProgramIn(const PeerIdentity& peer, const std::string& folder)
{
    if (!peer.imageKnown || peer.image.empty() || folder.empty())
        return false;
    const std::filesystem::path image(peer.image);
    if (image.parent_path() != std::filesystem::path(folder))
        return false;
    struct stat ours {};
    // If the program file was replaced while the peer runs, the kernel adds " (deleted)" to the
    // link text; that name is normally not found here and the answer is false.
    if (::stat((std::filesystem::path(folder) / image.filename()).c_str(), &ours) != 0 || !S_ISREG(ours.st_mode))
        return false;
    return ours.st_dev == peer.imageDevice && ours.st_ino == peer.imageInode;
}

// Non-blocking, so that clear returns at once when nothing was triggered.
Interrupter::Interrupter() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// The counter stays above zero until clear reads it, so a trigger that comes before the wait is
// not lost. Several triggers add up and one clear removes them together.
void Interrupter::trigger()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_fd.get(), &one, sizeof one);
}

void Interrupter::clear()
{
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_fd.get(), &value, sizeof value);
}

// Leaves the counter as it is: further waits return true at once until clear is called.
bool Interrupter::wait(int timeoutMs) const
{
    pollfd waiter { m_fd.get(), POLLIN, 0 };
    return ::poll(&waiter, 1, timeoutMs) > 0;
}

// The buffer is not resized; its current size is the largest message accepted, and `size` tells
// how many bytes of it are valid.
PipeRead PipeConnection::read(std::vector<std::uint8_t>& buffer, std::size_t& size, int timeoutMs, int& error,
                              const Interrupter* interrupter)
{
    size = 0;
    error = 0;
    const int ready = waitReadable(m_fd.get(), timeoutMs, interrupter);
    if (ready == 0)
        return PipeRead::Timeout;
    if (ready < 0) {
        error = errno;
        return PipeRead::Failed;
    }

    iovec chunk { buffer.data(), buffer.size() };
    msghdr header {};
    header.msg_iov = &chunk;
    header.msg_iovlen = 1;
    const ssize_t received = ::recvmsg(m_fd.get(), &header, MSG_DONTWAIT);
    if (received < 0) {
        error = errno;
        // The readiness seen by poll may be gone by now, which is no fault of the connection, so
        // the caller is told to try again.
        return (error == EAGAIN || error == EINTR) ? PipeRead::Timeout : PipeRead::Failed;
    }
    // The kernel drops the part of a packet that does not fit, so the rest could not be fetched by
    // another read.
    if (header.msg_flags & MSG_TRUNC) {
        error = EMSGSIZE;
        return PipeRead::Failed;
    }
    // A packet of length zero would look the same as a closed peer; encoded messages have at least
    // the two bytes of the zero unit.
    if (received == 0)
        return PipeRead::Closed;
    size = static_cast<std::size_t>(received);
    return PipeRead::Message;
}

bool PipeConnection::send(const std::vector<std::uint8_t>& message, int& error, int waitMs)
{
    error = 0;
    if (!m_fd.valid()) {
        error = ENOTCONN;
        return false;
    }
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into EPIPE instead of a SIGPIPE that could end the
        // process.
        const ssize_t sent = ::send(m_fd.get(), message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent >= 0)
            return true;
        error = errno;
        if (error == EINTR)
            continue;
        if (error != EAGAIN || waitMs <= 0)
            return false;
        pollfd waiter { m_fd.get(), POLLOUT, 0 };
        if (::poll(&waiter, 1, waitMs) <= 0)
            return false;
        waitMs = 0; // one more try, never a second wait
    }
}

PipeListener::PipeListener(std::string path) : m_path(std::move(path)) {}

PipeListener::~PipeListener()
{
    close();
    struct stat file {};
    // Another listener may have put its own socket at this path since; comparing device and inode
    // keeps us from removing that one.
    if (m_madeFile && ::lstat(m_path.c_str(), &file) == 0 && file.st_dev == m_fileDevice
        && file.st_ino == m_fileInode)
        ::unlink(m_path.c_str());
}

bool PipeListener::create(int& error)
{
    error = 0;
    close();
    sockaddr_un address;
    if (!linux_detail::fillUnixAddress(m_path, address, error))
        return false;

    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(m_path).parent_path(), ignored);

    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = errno;
        return false;
    }
    // A socket file left by an earlier run (or by the previous client's listener) is replaced.
    ::unlink(m_path.c_str());
    // Any local user may connect, as any local user may start the GUI; the service checks the
    // connecting program itself. The mode is set on the file after binding: the process-wide
    // umask must not be opened, since other threads create files and start programs meanwhile.
    m_madeFile = false;
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        return false;
    }
    struct stat made {};
    if (::lstat(m_path.c_str(), &made) == 0) {
        m_madeFile = true;
        m_fileDevice = made.st_dev;
        m_fileInode = made.st_ino;
    }
    // Clients are refused until listen is called, so the mode is in place before the first one can
    // connect. If either call fails, the file is still on record and the destructor removes it.
    if (::chmod(m_path.c_str(), 0777) != 0 || ::listen(fd.get(), 1) != 0) {
        error = errno;
        return false;
    }
    m_fd = std::move(fd);
    return true;
}

PipeWait PipeListener::waitForClient(int timeoutMs, PipeConnection& connection, int& error,
                                     const Interrupter* interrupter)
{
    error = 0;
    if (!m_fd) {
        error = EBADF;
        return PipeWait::Failed;
    }
    const int ready = waitReadable(m_fd.get(), timeoutMs, interrupter);
    if (ready == 0)
        return PipeWait::Timeout;
    if (ready < 0) {
        error = errno;
        return PipeWait::Failed;
    }
    UniqueFd client(::accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!client) {
        error = errno;
        // These errors concern a single client that went away or an interrupted call; the listener
        // itself remains usable, so they are reported as if nobody had come.
        return (error == EAGAIN || error == EINTR || error == ECONNABORTED) ? PipeWait::Timeout : PipeWait::Failed;
    }
    connection = PipeConnection(std::move(client));
    return PipeWait::Connected;
}

// Leaves the socket file in place: connecting to it is refused until create replaces it.
// Connections already accepted have their own descriptors and go on.
void PipeListener::close()
{
    m_fd.reset();
}

// On failure the returned connection is empty and `error` holds the errno value. The connect call
// blocks while the listener's queue is full.
PipeConnection connectPipe(const std::string& path, int& error)
{
    error = 0;
    sockaddr_un address;
    if (!linux_detail::fillUnixAddress(path, address, error))
        return {};
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd) {
        error = errno;
        return {};
    }
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        return {};
    }
    return PipeConnection(std::move(fd));
}

} // namespace platform
