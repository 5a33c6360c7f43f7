#pragma once

#include "vaxo-daemon/log_throttle.h"

#include "common/singleton.h"
#include "platform/child_process.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Vaxon::Daemon {

class Command;

// The programs the service started for requests. Each listed child gets exactly two replies:
// STARTED once a scan has seen it, FINISHED with its exit code once it has ended.
class ChildProcess : public singleton<ChildProcess> {
public:
    // Programs listed at once, beyond which a start is refused: every request may start a
    // program, and each listed one holds two of the service's descriptors and its own tasks.
    static constexpr std::size_t kMaxRunning = 32;

    // Listed start for a command; false when the program cannot be started (logged) or
    // kMaxRunning programs run already.
    bool start(const std::vector<std::string>& arguments, std::shared_ptr<Command> command);
    // Unlisted start: nobody watches the program and no reply is sent.
    bool startDetached(const std::vector<std::string>& arguments);
    // Queues the replies that are due; with `emptyListMessage`, says so when nothing runs.
    void reap(bool emptyListMessage);
    bool isRunning(const std::string& keyword) const;
    // Whether only a scan can bring a reply due: a child not yet seen, or one whose end is not
    // watched. The others report their end themselves.
    bool needsScan() const;

private:
    friend class singleton<ChildProcess>;
    ChildProcess() = default;

    enum class State { New, Started, Finished };
    struct Entry {
        std::shared_ptr<Command> command;
        std::unique_ptr<platform::ChildHandle> child;
        State state = State::New;
        bool startedSent = false;
        bool endWatched = false;
    };

    void postStatus(Entry& entry);
    bool hasRoom(const std::string& program);

    mutable std::mutex m_mutex;
    std::list<Entry> m_entries;
    LogThrottle m_refusals;
};

} // namespace Vaxon::Daemon
