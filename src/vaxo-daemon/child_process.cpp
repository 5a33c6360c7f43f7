/*
 * Starts programs for commands, keeps them in a list while they run, and posts their started and
 * finished replies. start adds a New entry; reap, called at each start and by the exit watch,
 * moves entries to Started or Finished, posts the replies through CommandThread and drops the
 * ended ones. m_mutex guards the list, and needsScan tells whether an entry still depends on a
 * further reap.
 */
#include "vaxo-daemon/child_process.h"

#include "vaxo-daemon/command.h"
#include "vaxo-daemon/command_thread.h"
#include "vaxo-daemon/logging.h"
#include "vaxo-daemon/vaxo_server.h"

#include "platform/process_records.h"

#include <algorithm>
#include <cstring>

namespace Vaxon::Daemon {

namespace {

void reapWithMessage()
{
    ChildProcess::instance().reap(true);
}

} // namespace

bool ChildProcess::hasRoom(const std::string& program)
{
    // The lock covers just the count, so it is not held while the log is written.
    std::size_t running = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        running = m_entries.size();
    }
    if (running < kMaxRunning) {
        if (const auto refused = m_refusals.takeSummary(true))
            logError("ChildProcess", "Refused " + std::to_string(refused) + " more program start(s) while "
                                         + std::to_string(kMaxRunning) + " programs ran");
        return true;
    }
    if (m_refusals.admit())
        logError("ChildProcess", std::to_string(kMaxRunning) + " programs run already, not starting '"
                                     + escapeForLog(program) + "'");
    return false;
}

bool ChildProcess::start(const std::vector<std::string>& arguments, std::shared_ptr<Command> command)
{
    if (arguments.empty())
        return false;
    // Ended programs must leave the list before the count: with kMaxRunning entries of which one
    // has ended, the start can still go ahead.
    reapWithMessage();
    // Only the tick starts listed programs, so the count cannot grow between here and the listing.
    if (!hasRoom(arguments[0]))
        return false;
    int error = 0;
    auto child = platform::startChild(arguments, command ? command->handedFiles() : std::vector<platform::HandedFd>(),
                                      error);
    reapWithMessage();
    if (!child) {
        logError("ChildProcess", "Cannot start '" + escapeForLog(arguments[0]) + "': " + std::strerror(error));
        return false;
    }
    // Named before the child is listed: no scan can collect it first, so its pid is still its own.
    if (auto* record = command ? command->processRecord() : nullptr; record && !record->bind(child->pid()))
        logError("ChildProcess", "Cannot record process " + std::to_string(child->pid()) + " of '" + arguments[0]
                                     + "': killvaxo will not find it, and its files go when the service stops");
    auto* io = VaxoServer::ioContext();
    // The child can end before it is listed below, and the reap this triggers then misses it. Its
    // New state keeps needsScan true, so a later scan picks it up; without a watch needsScan stays
    // true until the entry is gone.
    const bool endWatched = io && child->watchExit(*io, reapWithMessage);
    logInfo("ChildProcess", "Start command with arg[0]: '" + escapeForLog(arguments[0])
                                + "', pid: " + std::to_string(child->pid()));

    // Taken this late because the reap calls above lock the same mutex and would otherwise block
    // on it.
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry entry;
    entry.command = std::move(command);
    entry.child = std::move(child);
    entry.endWatched = endWatched;
    m_entries.push_back(std::move(entry));
    return true;
}

// The program is not listed, so it gets no status replies, does not count towards kMaxRunning and
// is not seen by isRunning.
bool ChildProcess::startDetached(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return false;
    pid_t pid = -1;
    int error = 0;
    if (!platform::startDetachedChild(arguments, pid, error))
        return false;
    logInfo("ChildProcess",
            "Start command with arg[0]: '" + escapeForLog(arguments[0]) + "', pid: " + std::to_string(pid));
    return true;
}

void ChildProcess::reap(bool emptyListMessage)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Tested before the New state, so a program that ended before its first scan goes straight
        // to Finished.
        if (it->child && it->child->pid() > 0 && !it->child->running()) {
            // The files of every recorded program that has ended go before its FINISHED reply
            // (also those of programs an earlier run left and a killvaxo has ended since).
            platform::removeEndedProcessRecords(false);
            it->state = State::Finished;
            postStatus(*it);
            m_entries.erase(it);
            // The erase made `it` invalid, so the scan starts over; entries already passed are
            // Started by now and are not reported twice.
            it = m_entries.begin();
            continue;
        }
        if (it->state == State::New) {
            it->state = State::Started;
            postStatus(*it);
        }
        ++it;
    }
    if (emptyListMessage && m_entries.empty())
        logInfo("ChildProcess", "No running processes");
}

// Runs with m_mutex held by reap. The requester gets the started reply before the finished one
// even if no scan saw the program running: a New entry that ended with code 3 posts started with
// 0, then finished with 3.
void ChildProcess::postStatus(Entry& entry)
{
    const bool started = entry.state == State::Started;
    const std::string reply = entry.command->statusReply(started, started ? 0 : entry.child->exitCode());
    // The replies are the requesting process's, whichever client is connected when they leave.
    const platform::PeerIdentity& owner = entry.command->requester();
    if (!entry.startedSent) {
        if (!started)
            CommandThread::addReply(entry.command->statusReply(true, 0), owner);
        entry.startedSent = true;
    }
    CommandThread::addReply(reply, owner);
}

bool ChildProcess::isRunning(const std::string& keyword) const
{
    // An ended program still counts as running here until reap has removed its entry.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_entries) {
        if (entry.command->keyword() == keyword)
            return true;
    }
    return false;
}

bool ChildProcess::needsScan() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A New entry still owes its started reply, and one without an exit watch has nothing to
    // announce its end; a Started entry with a watch needs no scan.
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [](const Entry& entry) { return entry.state == State::New || !entry.endWatched; });
}

} // namespace Vaxon::Daemon
