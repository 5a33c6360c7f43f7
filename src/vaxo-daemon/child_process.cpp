#include "vaxo-daemon/child_process.h"

#include "vaxo-daemon/command.h"
#include "vaxo-daemon/command_thread.h"
#include "vaxo-daemon/logging.h"

namespace Vaxon::Daemon {

bool ChildProcess::start(const std::vector<std::string>& arguments, std::shared_ptr<Command> command)
{
    (void)command;
    return !arguments.empty() && false;
}

bool ChildProcess::startDetached(const std::vector<std::string>& arguments)
{
    return !arguments.empty() && false;
}

void ChildProcess::reap(bool emptyListMessage)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_entries) {
        if (entry.state == State::New) {
            entry.state = State::Started;
            postStatus(entry);
        }
    }
    if (emptyListMessage && m_entries.empty())
        logInfo("ChildProcess", "No running processes");
}

void ChildProcess::postStatus(Entry& entry)
{
    const bool started = entry.state == State::Started;
    const std::string reply = entry.command->statusReply(started, started ? 0 : entry.exitCode);
    if (!entry.startedSent) {
        if (!started)
            CommandThread::addReply(entry.command->statusReply(true, 0));
        entry.startedSent = true;
    }
    CommandThread::addReply(reply);
}

bool ChildProcess::isRunning(const std::string& keyword) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& entry : m_entries) {
        if (entry.command->keyword() == keyword)
            return true;
    }
    return false;
}

bool ChildProcess::hasEntries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_entries.empty();
}

} // namespace Vaxon::Daemon
