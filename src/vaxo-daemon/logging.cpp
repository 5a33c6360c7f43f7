/*
 * Sends log records to the console and, on request, to rotating files through Boost.Log.
 * setupLogging prepares the folder, gives both sinks one formatter, and sets the attributes and
 * the filter on the process-wide core. The log functions then build their text and pass it to
 * write, which escapes it once more and hands it to the trivial logger. The sinks are synchronous,
 * so a record is written on the thread that logs it.
 */
#include "vaxo-daemon/logging.h"

#include "vaxo-daemon/paths.h"

#include "platform/user_files.h"

#include <boost/core/null_deleter.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/support/date_time.hpp>
#include <boost/log/trivial.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/make_shared.hpp>

#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

namespace logging = boost::log;
namespace sinks = boost::log::sinks;
namespace expr = boost::log::expressions;
namespace keywords = boost::log::keywords;

namespace Vaxon::Daemon {

namespace {

// A file is closed at about 1 MiB and ten closed ones are kept, so with the open file these logs
// take roughly 11 MiB.
constexpr unsigned kRotationBytes = 1024 * 1024;
constexpr unsigned kMaxRotatedFiles = 10;

void write(logging::trivial::severity_level severity, std::string_view text)
{
    // A last guard for a value that reached a record unescaped: it still cannot start a record
    // of its own. The backslashes of values escaped already are left as they are.
    BOOST_LOG_SEV(logging::trivial::logger::get(), severity) << escapeForLog(text, LogBackslash::Keep);
}

std::string channelMessage(std::string_view channel, std::string_view text)
{
    std::string message;
    // The 2 is for ": "; channel "SessionIPC[1]" with text "Created" gives "SessionIPC[1]:
    // Created".
    message.reserve(channel.size() + 2 + text.size());
    message.append(channel).append(": ").append(text);
    return message;
}

void addFileSink(const logging::formatter& format)
{
    using FileSink = sinks::synchronous_sink<sinks::text_file_backend>;
    const std::string folder = logDirectory();
    auto file = boost::make_shared<FileSink>(
        keywords::file_name = folder + "/%Y-%m-%d--%H-%M-%S.%N.vaxo-daemon.log",
        keywords::rotation_size = kRotationBytes,
        keywords::auto_flush = true);
    // The collector has to be set before the scan below, which hands it the files it finds; those
    // then count toward the ten.
    file->locked_backend()->set_file_collector(sinks::file::make_collector(
        keywords::target = folder, keywords::max_files = kMaxRotatedFiles));
    // The counter goes on from the highest file an earlier run left.
    file->locked_backend()->scan_for_files(sinks::file::scan_matching);
    // Each new file follows the system-log convention as soon as it is open.
    sinks::text_file_backend* backend = file->locked_backend().get();
    // The handler is kept inside the backend, so it captures a plain pointer: a shared one would
    // make the backend own itself and never be freed.
    backend->set_open_handler([backend](std::ostream&) {
        platform::secureLogFile(backend->get_current_file_name().string());
    });
    file->set_formatter(format);
    logging::core::get()->add_sink(file);
}

} // namespace

bool ensureLogDirectory()
{
    std::string why;
    return platform::prepareLogDirectory(why);
}

std::string shortForLog(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return escapeForLog(text);
    // Cut before a character that would not fit whole, so its bytes are not shown as escapes.
    std::size_t end = maxBytes;
    // A byte of the form 10xxxxxx continues a UTF-8 character. With maxBytes 1024 and a three-byte
    // character at 1022 to 1024, end goes 1024, 1023, 1022 and stops at the lead byte. The limit
    // of three steps keeps text that is not UTF-8 from being cut back further.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80 && maxBytes - end < 3)
        --end;
    return escapeForLog(text.substr(0, end)) + "... (" + std::to_string(text.size()) + " bytes)";
}

bool setupLogging(bool withFiles)
{
    // Checked before the core is touched, so a failure leaves no sink and no filter behind.
    if (withFiles && !ensureLogDirectory())
        return false;

    const auto format = expr::stream
        << "[" << expr::format_date_time<boost::posix_time::ptime>("TimeStamp", "%Y-%m-%d %H:%M:%S.%f")
        << "][" << logging::trivial::severity << "]:  " << expr::smessage;

    auto core = logging::core::get();

    using ConsoleSink = sinks::synchronous_sink<sinks::text_ostream_backend>;
    auto console = boost::make_shared<ConsoleSink>();
    // std::cout is not ours to delete, hence the deleter that does nothing.
    console->locked_backend()->add_stream(boost::shared_ptr<std::ostream>(&std::cout, boost::null_deleter()));
    console->locked_backend()->auto_flush(true);
    console->set_formatter(format);
    // Sinks add up in the core: a second call of setupLogging would print every record twice.
    core->add_sink(console);

    if (withFiles)
        addFileSink(format);

    // Supplies the "TimeStamp" attribute that the formatter reads.
    logging::add_common_attributes();
    // Set on the core, so trace and debug records are dropped for both sinks.
    core->set_filter(logging::trivial::severity >= logging::trivial::info);
    return true;
}

void logInfo(std::string_view channel, std::string_view text)
{
    write(logging::trivial::info, channelMessage(channel, text));
}

void logError(std::string_view channel, std::string_view text)
{
    write(logging::trivial::error, channelMessage(channel, text));
}

void logInfo(std::string_view text)
{
    write(logging::trivial::info, text);
}

void logError(std::string_view text)
{
    write(logging::trivial::error, text);
}

} // namespace Vaxon::Daemon
