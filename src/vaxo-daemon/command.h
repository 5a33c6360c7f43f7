#pragma once

#include "platform/child_process.h"
#include "platform/local_pipe.h"
#include "platform/process_records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vaxon::Daemon {

using Tokens = std::vector<std::string>;

// Splits a service command into tokens: blanks and tabs separate, double quotes group and are
// dropped. There are no escapes, and an unclosed quote runs to the end of the text.
Tokens tokenizeRequest(std::string_view text);

// One accepted request. Subclasses set the keyword, the reply name and validity in their
// constructors and start their program in run(). Commands are shared-owned: the command
// thread holds one while it runs it, and the child-process list keeps it while its program
// runs, so it lives until its FINISHED reply is queued.
class Command : public std::enable_shared_from_this<Command> {
public:
    // The number of the last request that built a command; 0 at start, never reset.
    static std::uint64_t lastMessageId;

    Command(std::uint64_t messageId, std::string_view commandText, platform::PeerIdentity requester = {});
    virtual ~Command();

    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // True when the program was started and listed; false when refused or the start failed.
    virtual bool run() = 0;

    std::string token(std::size_t index) const;
    std::size_t tokenCount() const { return m_tokens.size(); }
    bool isValid() const;
    std::string channelName() const;
    void logArguments(std::string_view channel, const std::vector<std::string>& arguments) const;
    bool isProcessRunning() const;
    bool startProcess(const std::vector<std::string>& arguments);
    std::string statusReply(bool started, int code) const;

    const std::string& keyword() const { return m_keyword; }
    const std::string& replyName() const { return m_replyName; }
    std::uint64_t messageId() const { return m_messageId; }
    // The process that sent the request, as the pipe saw it.
    const platform::PeerIdentity& requester() const { return m_requester; }
    // Already-open files the command's program receives (the listed start hands them over).
    const std::vector<platform::HandedFd>& handedFiles() const { return m_handedFiles; }
    // The record of the program this command starts, holding the copies it reads; null for
    // programs that are not recorded. The listed start names the program in it.
    platform::ProcessRecord* processRecord() const { return m_record.get(); }

protected:
    // Sets the keyword and reply name; valid when at least `minimumTokens` tokens came, else
    // logs "Arguments are missed". Returns validity.
    bool setUp(std::string keyword, std::string replyName, std::size_t minimumTokens);

    Tokens m_tokens;
    bool m_valid = false;
    std::string m_keyword;
    std::string m_replyName;
    std::uint64_t m_messageId = 0;
    platform::PeerIdentity m_requester;
    std::vector<platform::HandedFd> m_handedFiles;
    std::unique_ptr<platform::ProcessRecord> m_record;
};

// Builds the command for one request line "<number>,<keyword> <arguments>", or nothing when
// the line is malformed, repeats the last number, or names no known keyword.
std::shared_ptr<Command> createCommand(const std::string& line, const platform::PeerIdentity& requester = {});

bool runCommand(const std::shared_ptr<Command>& command);

} // namespace Vaxon::Daemon
