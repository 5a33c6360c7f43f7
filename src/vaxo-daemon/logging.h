#pragma once

#include "common/log_text.h"

#include <cstddef>
#include <string>
#include <string_view>

// One log for the whole service: the console and rotating files in the shared log folder.
// Record form: "[YYYY-MM-DD HH:MM:SS.ffffff][severity]:  message"; channel messages read
// "<channel>: <text>". One record is one line: every value from outside (a request, a path,
// an argument, a client's program file) is written through escapeForLog.
namespace Vaxon::Daemon {

using Vaxon::escapeForLog;

// The most of one value from outside (a request, an argument) that a record shows; the rest
// is given as its length, so no client can make a record as long as it likes.
constexpr std::size_t kMaxLoggedValueBytes = 1024;

// Sets up the console sink and, `withFiles`, the file sink; false when the log folder cannot be
// made. Without files nothing is written to disk.
bool setupLogging(bool withFiles = true);
// Creates the log folder as the system's logs are kept (root and the log readers' group, 0750),
// or makes an existing one so, with its files 0640: the records hold every user's servers,
// resolvers and paths.
bool ensureLogDirectory();

// escapeForLog of the first `maxBytes` bytes of `text`, followed by "... (<size> bytes)" when
// there are more.
std::string shortForLog(std::string_view text, std::size_t maxBytes = kMaxLoggedValueBytes);

void logInfo(std::string_view channel, std::string_view text);
void logError(std::string_view channel, std::string_view text);

// Messages that belong to no channel (start-up, the pipe server, the service host).
void logInfo(std::string_view text);
void logError(std::string_view text);

} // namespace Vaxon::Daemon
