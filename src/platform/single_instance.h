#pragma once

#include "platform/local_pipe.h"
#include "platform/unique_fd.h"

#include <optional>
#include <string>

// One running copy of the desktop program per user (Windows: a named mutex and a global
// event). The lock is a file lock in the user's private runtime folder; the event is a socket
// there on which the running copy waits and to which a second copy connects to bring it to
// the front.
namespace platform {

// The user's private runtime folder: $XDG_RUNTIME_DIR when it is an absolute folder owned by
// this user that nobody else may enter; otherwise a folder of that kind made under the
// temporary folder. nullopt when neither can be had.
std::optional<std::string> userRuntimeDirectory();

// "<runtime folder>/VAXO.lock" and "<runtime folder>/VAXO-restore.sock".
std::optional<std::string> instanceLockPath();
std::optional<std::string> restoreSocketPath();

// Held for the life of the first copy. The descriptor is never inherited by the programs it
// starts: a child that outlived the program would otherwise keep the lock.
class InstanceLock {
public:
    enum class Result { Acquired, HeldElsewhere, Failed };

    // Takes the lock on `path` without waiting; `error` holds the errno of a failure.
    Result acquire(const std::string& path, int& error);
    bool held() const { return m_fd.valid(); }
    void release() { m_fd.reset(); }

private:
    UniqueFd m_fd;
};

// The running copy's side of the restore event. Only a peer of the same user counts.
class RestoreListener {
public:
    enum class Wait { Signalled, Timeout, Failed };

    explicit RestoreListener(std::string path);
    // Closes the socket and removes its file.
    ~RestoreListener();
    RestoreListener(const RestoreListener&) = delete;
    RestoreListener& operator=(const RestoreListener&) = delete;

    // Creates the socket (0600), replacing a file left by an earlier run. The caller holds the
    // instance lock, so no other copy can own that file.
    bool create(int& error);
    // Waits up to timeoutMs (or until `interrupter` fires) for one signal.
    Wait wait(int timeoutMs, const Interrupter* interrupter, int& error);

private:
    std::string m_path;
    UniqueFd m_fd;
};

// The second copy's side: signals the running copy once. False when nothing of this user
// listens (not started yet, or gone); `error` then holds the errno.
bool signalRestore(const std::string& path, int& error);

} // namespace platform
