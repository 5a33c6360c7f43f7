/*
 * Supplies the tokenizer and the behaviour that commands share. The constructor splits the request
 * text once and records its number; setUp() then fixes the names and checks the token count, which
 * isValid() relies on. startProcess() hands the command itself to the child list, so the list can
 * share ownership, and statusReply() formats the text sent back to the client.
 */
#include "vaxo-daemon/command.h"

#include "vaxo-daemon/child_process.h"
#include "vaxo-daemon/logging.h"

#include <cctype>

namespace Vaxon::Daemon {

std::uint64_t Command::lastMessageId = 0;

Tokens tokenizeRequest(std::string_view text)
{
    Tokens tokens;
    std::string current;
    bool quoting = false;
    for (const char c : text) {
        if (c == '"') {
            quoting = !quoting;
        } else if (!quoting && (c == ' ' || c == '\t')) {
            // Runs of blanks, and an empty pair of quotes, give no token: a "b c"d "" becomes the
            // two tokens a and b cd.
            if (!current.empty()) {
                tokens.push_back(std::move(current));
                // A moved-from string has unspecified content, so it is emptied before the next
                // token is gathered.
                current.clear();
            }
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        tokens.push_back(std::move(current));
    return tokens;
}

Command::Command(std::uint64_t messageId, std::string_view commandText, platform::PeerIdentity requester)
    : m_tokens(tokenizeRequest(commandText))
    , m_messageId(messageId)
    , m_requester(std::move(requester))
{
    // The number counts as used once the command is built, even if setUp() then finds too few
    // tokens.
    lastMessageId = messageId;
}

Command::~Command() = default;

bool Command::setUp(std::string keyword, std::string replyName, std::size_t minimumTokens)
{
    m_keyword = std::move(keyword);
    m_replyName = std::move(replyName);
    // The keyword is itself a token, so a command that needs one argument asks for 2.
    m_valid = m_tokens.size() >= minimumTokens;
    if (!m_valid)
        logError(channelName(), "Arguments are missed");
    return m_valid;
}

std::string Command::token(std::size_t index) const
{
    if (index < m_tokens.size())
        return m_tokens[index];
    logError("Command", "Attempt to use absent token");
    return {};
}

bool Command::isValid() const
{
    return m_valid && !m_tokens.empty() && m_tokens[0] == m_keyword;
}

std::string Command::channelName() const
{
    std::string name = m_keyword;
    bool wordStart = true;
    for (char& c : name) {
        // The character functions are undefined for negative values, which a plain char may hold
        // for non-ASCII bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (wordStart && std::isalpha(byte))
            c = static_cast<char>(std::toupper(byte));
        wordStart = std::isspace(byte) != 0;
    }
    return name;
}

void Command::logArguments(std::string_view channel, const std::vector<std::string>& arguments) const
{
    std::string joined;
    for (const auto& argument : arguments) {
        if (!joined.empty())
            joined += ',';
        joined += '\'' + argument + '\'';
    }
    // Cut as one text: a request of many short words would otherwise make a line twice its size.
    logInfo(channel, "Start command with args: " + shortForLog(joined));
}

bool Command::isProcessRunning() const
{
    return ChildProcess::instance().isRunning(m_keyword);
}

bool Command::startProcess(const std::vector<std::string>& arguments)
{
    logArguments(channelName(), arguments);
    // shared_from_this() needs an existing shared_ptr owner, so this cannot be called from a
    // constructor.
    return ChildProcess::instance().start(arguments, shared_from_this());
}

std::string Command::statusReply(bool started, int code) const
{
    // Number 7 with reply name X, started with code 0, gives "7,X::STARTED::status::0".
    return std::to_string(m_messageId) + "," + m_replyName + "::" + (started ? "STARTED" : "FINISHED")
        + "::status::" + std::to_string(code);
}

bool runCommand(const std::shared_ptr<Command>& command)
{
    return command ? command->run() : false;
}

} // namespace Vaxon::Daemon
