#pragma once

#include "common/log_text.h"

#include <string_view>

// One log for the whole service: the console and rotating files in the shared log folder.
// Record form: "[YYYY-MM-DD HH:MM:SS.ffffff][severity]:  message"; channel messages read
// "<channel>: <text>". One record is one line: every value from outside (a request, a path,
// an argument, a client's program file) is written through escapeForLog.
namespace Vaxon::Daemon {

using Vaxon::escapeForLog;

// Sets up both sinks; false when the log folder cannot be created.
bool setupLogging();
bool ensureLogDirectory();

void logInfo(std::string_view channel, std::string_view text);
void logError(std::string_view channel, std::string_view text);

// Messages that belong to no channel (start-up, the pipe server, the service host).
void logInfo(std::string_view text);
void logError(std::string_view text);

} // namespace Vaxon::Daemon
