#pragma once

#include <string_view>

// One log for the whole service: the console and rotating files in the shared log folder.
// Record form: "[YYYY-MM-DD HH:MM:SS.ffffff][severity]:  message"; channel messages read
// "<channel>: <text>".
namespace Vaxon::Daemon {

// Sets up both sinks; false when the log folder cannot be created.
bool setupLogging();
bool ensureLogDirectory();

void logInfo(std::string_view channel, std::string_view text);
void logError(std::string_view channel, std::string_view text);

// Messages that belong to no channel (start-up, the pipe server, the service host).
void logInfo(std::string_view text);
void logError(std::string_view text);

} // namespace Vaxon::Daemon
