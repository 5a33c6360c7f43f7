/*
 * Writes a report file when the process crashes and lets a separate handler program pick it up.
 * start() checks its options, prepares fixed buffers, launches the handler program with a pipe as
 * its standard input and installs the signal handlers last. On a crash, onCrash() lets one thread
 * write the report in "new", moves it to "pending" and ends the process by the signal's default
 * action. The process's end closes the pipe, which tells the handler program to look. The reading
 * side lists the pending reports, claims each under a file lock and removes it afterwards.
 */
#include "platform/crash_kit.h"

#include "platform/child_process.h"
#include "platform/program_file.h"

#include <boost/stacktrace/safe_dump_to.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace platform::crashkit {

namespace {

constexpr int kSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr std::size_t kMaxFrames = 128;
constexpr std::size_t kMaxUser = 64;
// Must hold everything writeReport() puts on the stack: its four Line buffers of PATH_MAX (4096)
// bytes and copyFile()'s 4096-byte buffer already take about 20 KiB, before the unwinder's own
// needs. Raise this when adding larger locals there.
constexpr std::size_t kAltStackBytes = 64 * 1024;
constexpr off_t kMaxReportBytes = 16 * 1024 * 1024;

// Everything the signal handler reads is prepared here before any crash can happen: after a
// crash nothing may allocate or take a lock, so the handler only formats into fixed buffers and
// calls async-signal-safe functions. A signal handler has no object to reach but this one.
struct CrashState {
    char newFolder[PATH_MAX] = {};
    char pendingFolder[PATH_MAX] = {};
    char header[1024] = {};
    std::size_t headerLength = 0;
    char user[kMaxUser] = {};
    // Tells how many bytes of `user` are valid; the text has no terminator.
    std::atomic<std::size_t> userLength{ 0 };
    // One slot more than kMaxFrames, for the zero frame that ends a dump.
    const void* frames[kMaxFrames + 1] = {};
    struct sigaction previous[kSignalCount] = {};
    // The thread writing the report; 0 while nobody crashed.
    std::atomic<pid_t> writer{ 0 };
};

CrashState g_state;
std::mutex g_controlMutex; // start and shutdown, never taken by the signal handler
bool g_started = false;
bool g_debug = false;
UniqueFd g_handlerPipe;     // the write end; the handler program sees its end when this process goes
void* g_altStack = nullptr; // kept for the life of the process: a thread may still run on it

void debugLine(const std::string& text)
{
    if (g_debug)
        std::fprintf(stderr, "[crash kit] %s\n", text.c_str());
}

// --- async-signal-safe helpers ---

class Line {
public:
    void text(const char* value, std::size_t length)
    {
        // Text beyond the buffer is dropped without a sign here; terminate() reports it later,
        // since a full buffer leaves no room for the terminator.
        const std::size_t room = sizeof m_buffer - m_length;
        const std::size_t count = length < room ? length : room;
        std::memcpy(m_buffer + m_length, value, count);
        m_length += count;
    }
    void text(const char* value) { text(value, std::strlen(value)); }
    void decimal(long long value)
    {
        char digits[24];
        std::size_t n = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic also works for the smallest long long, whose positive
        // counterpart does not fit the signed type.
        unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                                : static_cast<unsigned long long>(value);
        do {
            // Digits come out lowest first and are appended backwards below: -128 collects 8, 2, 1
            // and is written as "-128".
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative)
            text("-", 1);
        while (n > 0)
            text(&digits[--n], 1);
    }
    void hex(std::uintptr_t value)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        char digits[2 + 2 * sizeof value];
        digits[0] = '0';
        digits[1] = 'x';
        // Fixed width with leading zeros: with 64-bit addresses 0x1f becomes 0x000000000000001f,
        // the first digit coming from a shift by 60 and the last from a shift by 0.
        for (std::size_t i = 0; i < 2 * sizeof value; ++i)
            digits[2 + i] = kHex[(value >> (4 * (2 * sizeof value - 1 - i))) & 0x0F];
        text(digits, sizeof digits);
    }
    const char* data() const { return m_buffer; }
    std::size_t size() const { return m_length; }
    void clear() { m_length = 0; }
    // Terminates the text for use as a path; false when it did not fit.
    bool terminate()
    {
        if (m_length >= sizeof m_buffer)
            return false;
        m_buffer[m_length] = '\0';
        return true;
    }

private:
    char m_buffer[PATH_MAX];
    std::size_t m_length = 0;
};

void writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
}

void writeLine(int fd, const Line& line)
{
    writeAll(fd, line.data(), line.size());
}

void copyFile(int fd, const char* path)
{
    const int source = ::open(path, O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return;
    char buffer[4096];
    // Reads to end of file instead of asking for the size first, as files under /proc report a
    // size of 0.
    for (;;) {
        const ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        writeAll(fd, buffer, static_cast<std::size_t>(n));
    }
    ::close(source);
}

// Thread ids are above 0, which is what lets 0 in `writer` mean that nobody has crashed.
pid_t currentThread()
{
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

void writeReport(int sig, const siginfo_t* info)
{
    // Taken first, so that the innermost frames are the crash's and not the report's.
    const std::size_t stored = boost::stacktrace::safe_dump_to(g_state.frames, sizeof g_state.frames);
    // The count includes the terminating zero frame: 11 stored entries mean 10 real frames.
    const std::size_t frameCount = stored > 0 ? stored - 1 : 0;

    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const pid_t pid = ::getpid();

    // Time and pid make the name differ between crashes: second 1000, nanosecond 5 and pid 42 give
    // "1000.5-42.report". Such a name stays below the 64 bytes that start() keeps free behind both
    // folder paths.
    Line name;
    name.decimal(now.tv_sec);
    name.text(".", 1);
    name.decimal(now.tv_nsec);
    name.text("-", 1);
    name.decimal(pid);
    name.text(".report");

    Line newPath;
    newPath.text(g_state.newFolder);
    newPath.text(name.data(), name.size());
    Line pendingPath;
    pendingPath.text(g_state.pendingFolder);
    pendingPath.text(name.data(), name.size());
    if (!newPath.terminate() || !pendingPath.terminate())
        return;

    // O_EXCL refuses a name that already exists, so an earlier report is not overwritten. Mode
    // 0600 matters because the report holds the user id and the process's memory map.
    const int fd = ::open(newPath.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    writeAll(fd, g_state.header, g_state.headerLength);

    Line line;
    line.text("user: ");
    line.text(g_state.user, g_state.userLength.load());
    line.text("\nsignal: ");
    line.decimal(sig);
    line.text("\ncode: ");
    line.decimal(info != nullptr ? info->si_code : 0);
    // abort() raises its signal with a negative code and so takes the second branch, with this
    // process's own pid as the sender.
    if (info != nullptr && info->si_code > 0) {
        // Raised by the kernel for a fault: where it happened.
        line.text("\naddress: ");
        line.hex(reinterpret_cast<std::uintptr_t>(info->si_addr));
    } else if (info != nullptr) {
        // Sent by a process (kill, abort): which one.
        line.text("\nsender: ");
        line.decimal(info->si_pid);
    }
    line.text("\npid: ");
    line.decimal(pid);
    line.text("\nthread: ");
    line.decimal(currentThread());
    line.text("\ntime: ");
    line.decimal(now.tv_sec);
    line.text("\nframes:\n");
    writeLine(fd, line);
    for (std::size_t i = 0; i < frameCount; ++i) {
        line.clear();
        line.hex(reinterpret_cast<std::uintptr_t>(g_state.frames[i]));
        line.text("\n", 1);
        writeLine(fd, line);
    }
    // The frames are bare addresses. The memory map shows which module was loaded at each of them,
    // which cannot be found out once the process is gone.
    writeAll(fd, "modules:\n", 9);
    copyFile(fd, "/proc/self/maps");
    ::fsync(fd);
    ::close(fd);
    // Only a whole report ever appears among the pending ones.
    ::rename(newPath.data(), pendingPath.data());
}

void raiseWithDefaultAction(int sig)
{
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(sig, &standard, nullptr);
    // The signal stays blocked until the handler returns; then the default action ends the
    // process (a faulting instruction would fault again anyway).
    ::raise(sig);
}

// The first thread to crash changes `writer` from 0 to its id and writes the report; a failed
// exchange leaves the present owner in `expected`. If thread 7 owns it and thread 9 crashes, 9
// sees 7 and parks. If thread 7 crashes again inside the report, it sees its own id and gives up.
void onCrash(int sig, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    const pid_t self = currentThread();
    pid_t expected = 0;
    if (!g_state.writer.compare_exchange_strong(expected, self)) {
        // Reached when the second fault raises a different signal, such as SIGBUS while reporting
        // a SIGSEGV. The signal being handled is blocked, so the same fault again makes the kernel
        // end the process at once.
        if (expected == self) {
            // The report itself crashed: no report, just the default end.
            raiseWithDefaultAction(sig);
            errno = savedErrno;
            return;
        }
        // Another thread is writing its report and will end the process when done.
        for (;;)
            ::pause();
    }
    writeReport(sig, info);
    raiseWithDefaultAction(sig);
    errno = savedErrno;
}

bool makeFolder(const fs::path& folder)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return false;
    struct stat info {};
    // lstat looks at the name itself, so a symbolic link in the folder's place is refused even
    // though create_directories accepts a link to a directory.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    ::chmod(folder.c_str(), 0700);
    return true;
}

bool copyInto(char* target, std::size_t size, const std::string& text)
{
    // The terminator counts too: a text of 1023 bytes fits a 1024-byte target, one of 1024 does
    // not. The target is left untouched on failure.
    if (text.size() + 1 > size)
        return false;
    std::memcpy(target, text.c_str(), text.size() + 1);
    return true;
}

bool isLowerHex(std::string_view text)
{
    // True for an empty text as well, so the caller has to check the length.
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isHostName(std::string_view text)
{
    if (text.empty() || text.size() > 253 || text.front() == '.' || text.front() == '-' || text.back() == '-')
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

bool isBracketedIPv6(std::string_view text)
{
    // The shortest text accepted is "[::]". Only the characters inside are checked, not whether
    // they form a valid address.
    if (text.size() < 4 || text.front() != '[' || text.back() != ']')
        return false;
    const std::string_view inner = text.substr(1, text.size() - 2);
    return std::all_of(inner.begin(), inner.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    });
}

} // namespace

std::optional<UploadAddress> parseUploadAddress(std::string_view text)
{
    constexpr std::string_view scheme = "https://";
    if (text.substr(0, scheme.size()) != scheme)
        return std::nullopt;
    text.remove_prefix(scheme.size());
    const std::size_t at = text.find('@');
    const std::size_t slash = text.find('/');
    if (at == std::string_view::npos || slash == std::string_view::npos || at > slash)
        return std::nullopt;
    UploadAddress address;
    address.key = std::string(text.substr(0, at));
    if (address.key.size() != 32 || !isLowerHex(address.key))
        return std::nullopt;
    std::string_view authority = text.substr(at + 1, slash - at - 1);
    const std::size_t bracket = authority.rfind(']');
    const std::size_t colon = authority.rfind(':');
    // A colon inside the brackets belongs to an IPv6 address and starts no port. In "[::1]:9000"
    // the last colon is at 5, behind the bracket at 4, so the port is 9000; in "[::1]" it is at 2
    // and the whole text is the host.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        const std::string_view port = authority.substr(colon + 1);
        // The limit of five digits keeps std::stoi from throwing on a number too large for an int;
        // 99999 still passes here and fails the range check.
        if (!isDigits(port) || port.size() > 5)
            return std::nullopt;
        address.port = std::stoi(std::string(port));
        if (address.port < 1 || address.port > 65535)
            return std::nullopt;
        authority = authority.substr(0, colon);
    }
    if (!isHostName(authority) && !isBracketedIPv6(authority))
        return std::nullopt;
    address.host = std::string(authority);
    address.project = std::string(text.substr(slash + 1));
    if (!isDigits(address.project) || address.project.size() > 9)
        return std::nullopt;
    return address;
}

// Checks come before side effects: options and buffers first, then the folders, then the handler
// program, and the signal handlers last, when all they read is ready. A false return therefore
// leaves the signal actions as they were.
bool start(const Options& options)
{
    std::lock_guard<std::mutex> lock(g_controlMutex);
    g_debug = options.debug;
    if (g_started) {
        debugLine("already started");
        return false;
    }
    if (!parseUploadAddress(options.uploadAddress)) {
        debugLine("the upload address is not a collector's project address");
        return false;
    }
    const fs::path database(options.databasePath);
    if (!database.is_absolute() || !fs::path(options.handlerPath).is_absolute()) {
        debugLine("the database and handler paths must be absolute");
        return false;
    }
    const std::string newFolder = (database / "new").string() + "/";
    const std::string pending = (database / "pending").string() + "/";
    std::string header = "VAXO crash report\nrelease: " + options.release + "\nenvironment: " + options.environment + "\n";
    // Exactly three line feeds are expected, one for each header line. A release or environment
    // with a line feed of its own would make it four and could pass off invented lines as report
    // fields.
    if (header.find('\0') != std::string::npos || std::count(header.begin(), header.end(), '\n') != 3
        || !copyInto(g_state.newFolder, sizeof g_state.newFolder - 64, newFolder)
        || !copyInto(g_state.pendingFolder, sizeof g_state.pendingFolder - 64, pending)
        || !copyInto(g_state.header, sizeof g_state.header, header)) {
        debugLine("a path or the release is too long or not one line");
        return false;
    }
    g_state.headerLength = header.size();
    if (!isExecutableProgram(options.handlerPath)) {
        debugLine("no handler program at " + options.handlerPath);
        return false;
    }
    if (!makeFolder(database) || !makeFolder(database / "new") || !makeFolder(database / "pending")) {
        debugLine("cannot make the database folder " + options.databasePath);
        return false;
    }

    int ends[2];
    // Close-on-exec matters for the write end: another program started later by this process would
    // otherwise inherit it, and the handler program would not see the pipe end when this process
    // goes.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);
    // The upload address is left out because it contains the key, and a process's arguments can
    // normally be read by other users. It goes through the pipe instead.
    std::vector<std::string> arguments{ options.handlerPath, "--database", options.databasePath };
    if (options.debug)
        arguments.emplace_back("--debug");
    pid_t handler = -1;
    int error = 0;
    if (!startDetachedChild(arguments, { HandedFd{ readEnd.get(), 0 } }, handler, error)) {
        debugLine("cannot start the handler program: " + std::string(std::strerror(error)));
        return false;
    }
    // Our read end is still open, so this cannot raise SIGPIPE even if the handler already left.
    const std::string line = options.uploadAddress + "\n";
    writeAll(writeEnd.get(), line.data(), line.size());
    readEnd.reset();
    // Kept open from here on: closing it is the signal that this process has ended or called
    // shutdown().
    g_handlerPipe = std::move(writeEnd);

    // The first unwinding loads and caches what it needs (allocating); it must not happen
    // first inside the signal handler.
    boost::stacktrace::safe_dump_to(g_state.frames, sizeof g_state.frames);

    // A stack overflow leaves no stack to run the handler on; the main thread gets one of its own.
    if (g_altStack == nullptr)
        g_altStack = std::malloc(kAltStackBytes);
    if (g_altStack != nullptr) {
        stack_t stack {};
        stack.ss_sp = g_altStack;
        stack.ss_size = kAltStackBytes;
        ::sigaltstack(&stack, nullptr);
    }
    // Has to be cleared before the handlers go in, since a leftover id would make a crashing
    // thread wait for a writer that does not exist.
    g_state.writer.store(0);
    struct sigaction action {};
    action.sa_sigaction = onCrash;
    // SA_ONSTACK makes the handler use the alternate stack where the thread has one. Such a stack
    // belongs to a single thread, here the one that calls start(); others run the handler on their
    // normal stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // The former actions are kept for shutdown() to put back; a crash does not call them.
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &g_state.previous[i]);
    g_started = true;
    debugLine("started, handler program pid " + std::to_string(handler));
    return true;
}

void setUser(std::string_view id)
{
    // A longer id is cut to its first 64 bytes.
    const std::size_t length = std::min(id.size(), kMaxUser);
    // A crash while this runs reports no user rather than half of one.
    g_state.userLength.store(0);
    std::memcpy(g_state.user, id.data(), length);
    // Stored after the copy, as it is what makes the new bytes visible to a report.
    g_state.userLength.store(length);
}

void shutdown()
{
    std::lock_guard<std::mutex> lock(g_controlMutex);
    if (!g_started)
        return;
    // Also replaces handlers that other code installed for these signals after start().
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &g_state.previous[i], nullptr);
    // The handler program reads end of file now, just as it would if the process had ended.
    g_handlerPipe.reset();
    g_started = false;
    debugLine("shut down");
}

bool isStarted()
{
    std::lock_guard<std::mutex> lock(g_controlMutex);
    return g_started;
}

std::string pendingFolder(const std::string& databasePath)
{
    return (fs::path(databasePath) / "pending").string();
}

std::vector<std::string> pendingReports(const std::string& databasePath)
{
    std::vector<std::string> reports;
    std::error_code error;
    // A folder that is missing or unreadable sets `error` and gives an empty list, not an
    // exception.
    for (fs::directory_iterator it(pendingFolder(databasePath), error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        if (path.extension() == ".report")
            reports.push_back(path.string());
    }
    std::sort(reports.begin(), reports.end());
    return reports;
}

ClaimedReport::ClaimedReport(UniqueFd fd, std::string path, std::string content)
    : m_fd(std::move(fd))
    , m_path(std::move(path))
    , m_content(std::move(content))
{
}

bool ClaimedReport::remove()
{
    // The name goes while the lock is still held; released first, another handler could claim the
    // same report and send it twice. A file that is already gone counts as removed, and on any
    // other failure the lock stays.
    if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
        return false;
    m_fd.reset();
    return true;
}

std::optional<ClaimedReport> claimReport(const std::string& path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO placed under this name; the S_ISREG check
    // below then refuses it. The lock belongs to this open descriptor, so the claim lasts as long
    // as the ClaimedReport keeps it.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return std::nullopt;
    struct stat info {};
    // A report another handler sent and removed while we opened it has no name any more.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink == 0 || info.st_size > kMaxReportBytes)
        return std::nullopt;
    std::string content;
    content.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < content.size()) {
        const ssize_t n = ::read(fd.get(), content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Cuts off the unread rest if the file turned out shorter than its size said.
    content.resize(got);
    return ClaimedReport(std::move(fd), path, std::move(content));
}

} // namespace platform::crashkit
