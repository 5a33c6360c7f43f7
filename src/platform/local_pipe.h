#pragma once

#include "platform/unique_fd.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The service pipe: a local, message-oriented, duplex channel between the GUI and the service.
// Windows uses a message-mode named pipe; here it is an AF_UNIX SOCK_SEQPACKET socket, which
// keeps message boundaries. The bytes on the wire are the same: UTF-16LE units, one per text
// byte, followed by one zero unit.
namespace platform {

namespace pipe_codec {

// At most 4096 units per message including the zero unit, so at most 4095 text bytes.
constexpr std::size_t kMaxUnits = 4096;
constexpr std::size_t kMaxTextBytes = kMaxUnits - 1;
// Both ends read into a buffer of this size; a longer message is a read error.
constexpr std::size_t kReadBufferBytes = 8192;

// The message for `text`: each byte as one little-endian unit, then a zero unit.
// Nothing when the text does not fit.
std::optional<std::vector<std::uint8_t>> encode(std::string_view text);

// The text of a received message of `size` bytes: the units up to the first zero unit or the
// end of the message, each turned back into one byte. A unit above 0x00FF cannot be carried,
// so a message holding one reads as the empty text, and so does one with no zero unit within
// its first 4096 units. Never reads past `size`.
std::string decode(const std::uint8_t* data, std::size_t size);

} // namespace pipe_codec

// Who is at the other end of a connection, as the kernel saw it when the connection was made.
struct PeerIdentity {
    pid_t pid = -1;
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    std::string image; // the peer's program file (/proc/<pid>/exe); empty when unknown
    // The file the peer runs, wherever and under whatever name the peer sees it.
    bool imageKnown = false;
    dev_t imageDevice = 0;
    ino_t imageInode = 0;
    std::uint64_t connection = 0; // which of the server's connections it came on, from 1
    // When the peer process started (clock ticks since boot; 0 when unknown): with the pid, it
    // names that process for good, also once the pid is given to another.
    std::uint64_t startTime = 0;
};

// Whether both name the same process (pid and start time, both known): the same program that
// connects again after a lost link, never another, whatever pid it was given.
bool isSameProcess(const PeerIdentity& a, const PeerIdentity& b);

// Whether the peer's process still runs: false once it has exited or begun to exit, and when
// its pid now belongs to another process.
bool isRunning(const PeerIdentity& peer);

// Whether the peer runs a program of `folder`: its program file lies directly in that folder
// and is the very file (device and inode) that this process finds under that name there. The
// path alone proves nothing: in a mount namespace of its own a user can show any file under a
// path of the folder.
bool runsProgramIn(const PeerIdentity& peer, const std::string& folder);

enum class PipeWait { Connected, Timeout, Failed };
// Timeout also stands for "woken by the Interrupter": the caller checks why it was woken.
enum class PipeRead { Message, Timeout, Closed, Failed };

// Wakes a thread that waits in PipeListener::waitForClient or PipeConnection::read, so that
// its owner can stop it without waiting for the wait's time-out.
class Interrupter {
public:
    Interrupter();
    void trigger();
    void clear();
    // Sleeps up to timeoutMs; true when woken by trigger().
    bool wait(int timeoutMs) const;
    int fd() const { return m_fd.get(); }

private:
    UniqueFd m_fd;
};

// One end of an established connection. Reads happen on one thread; sends may come from
// another, since the kernel keeps a socket's directions apart. Closing is the owner's job.
class PipeConnection {
public:
    PipeConnection() = default;
    explicit PipeConnection(UniqueFd fd);

    bool isOpen() const { return m_fd.valid(); }
    void close() { m_fd.reset(); }
    // Takes no more messages: the peer's later sends fail (EPIPE) rather than land in a queue
    // that nobody will read; what came before can still be read.
    void stopReceiving();

    // The peer's credentials (SO_PEERCRED) and program file.
    std::optional<PeerIdentity> peer() const;

    // Waits up to timeoutMs for the next message and reads it into `buffer` (its size is the
    // largest message accepted). A longer message fails with EMSGSIZE; a closed peer gives
    // Closed. `error` holds the errno of a failure.
    PipeRead read(std::vector<std::uint8_t>& buffer, std::size_t& size, int timeoutMs, int& error,
                  const Interrupter* interrupter = nullptr);

    // Sends one message. With waitMs 0 it never blocks: a full or gone peer fails with its
    // errno. Otherwise a full peer is given up to waitMs to make room.
    bool send(const std::vector<std::uint8_t>& message, int& error, int waitMs = 0);

private:
    UniqueFd m_fd;
};

// The server end: one listening endpoint at a time, one client at a time. While a client is
// served the listener is closed, so a second client is refused until the first leaves.
class PipeListener {
public:
    // `path` is the socket file; it is created world-connectable (the service checks every
    // client itself) and replaced when a stale one is found. The listener removes it when it
    // goes away, unless another file has taken its place since.
    explicit PipeListener(std::string path);
    ~PipeListener();

    const std::string& path() const { return m_path; }

    bool create(int& error);
    // Waits up to timeoutMs for a client and hands its connection over. The listener stays open,
    // with the clients queued behind it, until the owner closes it (to serve this one alone).
    PipeWait waitForClient(int timeoutMs, PipeConnection& connection, int& error,
                           const Interrupter* interrupter = nullptr);
    void close();
    bool isOpen() const { return m_fd.valid(); }

private:
    std::string m_path;
    UniqueFd m_fd;
    // The socket file this listener made last, by device and inode.
    bool m_madeFile = false;
    dev_t m_fileDevice = 0;
    ino_t m_fileInode = 0;
};

// The client end: connects to the socket file at `path`.
PipeConnection connectPipe(const std::string& path, int& error);

} // namespace platform
