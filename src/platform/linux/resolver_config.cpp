/*
 * Reads and edits the name server lines of the system's resolver file. Reading takes addresses as
 * loosely as the resolver does and sorts them by family, while the two strict checks are meant for
 * text that is about to be written. A change runs in steps: ResolverFile::open takes a lock and
 * opens the file, read fetches the text, replaceNameservers builds the new text without touching
 * the disk, and replace writes it back through the same descriptor. read and replace therefore
 * need a successful open first.
 */
#include "platform/resolver_config.h"

#include "platform/system_paths.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

// Relative on purpose: ResolverFile::open walks it part by part from the system root, and a
// leading slash would yield an empty first name.
constexpr std::string_view kResolverRelativePath = "etc/resolv.conf";
// Far above any real resolver file; keeps a huge file from being read into memory.
constexpr std::size_t kMaximumFileSize = 1 << 20;

// None stands for a word that neither address parser accepts.
enum class Family { None, IPv4, IPv6 };

// The C library's rule: the keyword at the very start of the line, then a blank or a tab.
bool isNameserverLine(std::string_view line)
{
    constexpr std::string_view keyword = "nameserver";
    // The length test comes first so that reading the character after the keyword stays in range.
    // An indented line or "nameservers" does not match.
    return line.size() > keyword.size() && line.compare(0, keyword.size(), keyword) == 0
        && (line[keyword.size()] == ' ' || line[keyword.size()] == '\t');
}

// The address word of a name server line: after the blanks, up to a blank or a comment mark.
std::string_view addressWord(std::string_view line)
{
    // Expects a line that passed isNameserverLine. With two blanks in "nameserver  X;note" the
    // word starts at 12, ends at 13 and is X; with nothing after the blanks it is empty.
    std::size_t at = std::string_view("nameserver").size();
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    const std::size_t end = line.find_first_of(";# \t\r\n", at);
    return line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

// What the resolver makes of an address word, in canonical text.
Family classify(std::string_view word, std::string& canonical)
{
    const std::string text(word);
    in_addr v4 {};
    // inet_aton also takes short forms such as 127.1, which inet_pton would refuse; printing the
    // result back gives the usual four parts.
    if (::inet_aton(text.c_str(), &v4) != 0) {
        char buffer[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &v4, buffer, sizeof buffer);
        canonical = buffer;
        return Family::IPv4;
    }
    // The resolver takes a zone after "%"; the address alone is what a server list shows.
    const std::string address = text.substr(0, text.find('%'));
    in6_addr v6 {};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        char buffer[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, &v6, buffer, sizeof buffer);
        canonical = buffer;
        return Family::IPv6;
    }
    return Family::None;
}

// Each line keeps its line break, so joining the pieces gives the content back byte for byte. The
// views point into `content`, which must outlive them.
std::vector<std::string_view> splitLines(std::string_view content)
{
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < content.size()) {
        const std::size_t end = content.find('\n', at);
        const std::size_t next = end == std::string_view::npos ? content.size() : end + 1;
        lines.push_back(content.substr(at, next - at));
        at = next;
    }
    return lines;
}

} // namespace

std::string resolverConfigPath()
{
    return underSystemRoot(kResolverRelativePath);
}

// Keeps file order within each family and keeps duplicates; lines whose address cannot be parsed
// are left out.
ResolverServers parseResolverServers(std::string_view content)
{
    ResolverServers servers;
    for (const std::string_view line : splitLines(content)) {
        if (!isNameserverLine(line))
            continue;
        std::string canonical;
        switch (classify(addressWord(line), canonical)) {
        case Family::IPv4:
            servers.ipv4.push_back(canonical);
            break;
        case Family::IPv6:
            servers.ipv6.push_back(canonical);
            break;
        case Family::None:
            break;
        }
    }
    return servers;
}

// Returns 0 or an errno value. A missing file counts as an empty list, and on any other failure
// `servers` is left as it was.
int readResolverServers(ResolverServers& servers)
{
    std::ifstream file(resolverConfigPath(), std::ios::binary);
    if (!file) {
        if (errno == ENOENT) {
            servers = {};
            return 0;
        }
        return errno ? errno : EIO;
    }
    std::ostringstream content;
    // For an empty file this sets the fail bit on `content`, not on `file`, so the check below
    // passes and the lists come out empty.
    content << file.rdbuf();
    if (file.bad())
        return EIO;
    servers = parseResolverServers(content.str());
    return 0;
}

// Condenses the server lists into one string, so two marks can be compared to see a change. A read
// failure gives a mark of its own, distinct from the empty mark of a list without servers.
std::string resolverServersMark()
{
    ResolverServers servers;
    if (const int error = readResolverServers(servers); error != 0)
        return "error " + std::to_string(error);
    std::string mark;
    for (const std::string& server : servers.ipv4)
        mark += "4 " + server + "\n";
    for (const std::string& server : servers.ipv6)
        mark += "6 " + server + "\n";
    return mark;
}

// The new block goes where the first replaced line stood. With lines search, A(v4), B(v6), C(v4)
// and new IPv4 servers X and Y, the result is search, X, Y, B.
std::string replaceNameservers(std::string_view content, NameserverFamily family,
                               const std::vector<std::string>& servers)
{
    // Both the search for the insert position and the copy loop use this test, so they agree on
    // which lines go. Any also drops lines with an unreadable address; a single family keeps them.
    const auto replaced = [family](std::string_view line) {
        if (!isNameserverLine(line))
            return false;
        if (family == NameserverFamily::Any)
            return true;
        std::string canonical;
        const Family found = classify(addressWord(line), canonical);
        return (family == NameserverFamily::IPv4 && found == Family::IPv4)
            || (family == NameserverFamily::IPv6 && found == Family::IPv6);
    };
    std::string block;
    for (const std::string& server : servers)
        block += "nameserver " + server + "\n";

    const std::vector<std::string_view> lines = splitLines(content);
    // One past the last line, which means append; used when the file has no name server line at
    // all.
    std::size_t insertAt = lines.size();
    bool found = false;
    for (std::size_t i = 0; i < lines.size() && !found; ++i)
        if (replaced(lines[i])) {
            insertAt = i;
            found = true;
        }
    // Nothing of this family to replace: the block goes right after the last name server line that
    // is there.
    if (!found)
        for (std::size_t i = lines.size(); i-- > 0;)
            if (isNameserverLine(lines[i])) {
                insertAt = i + 1;
                break;
            }

    std::string result;
    result.reserve(content.size() + block.size());
    // Runs one step past the last line, since insertAt may equal lines.size() and the block would
    // otherwise be lost.
    for (std::size_t i = 0; i <= lines.size(); ++i) {
        if (i == insertAt) {
            // A last line without a line break gets one, or the first new server would be glued to
            // it.
            if (!result.empty() && result.back() != '\n')
                result += '\n';
            result += block;
        }
        if (i < lines.size() && !replaced(lines[i]))
            result += lines[i];
    }
    return result;
}

// Takes exactly four decimal parts from 0 to 255. Leading zeros are refused because inet_aton
// would read them as octal, making 010 mean 8.
bool isStrictIPv4(std::string_view text)
{
    int parts = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = std::min(text.find('.', at), text.size());
        const std::string_view part = text.substr(at, end - at);
        // The limit of three digits also keeps the sum below at 999 or less. An empty part catches
        // doubled, leading and trailing dots.
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0'))
            return false;
        int value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255)
            return false;
        ++parts;
        if (end == text.size())
            break;
        at = end + 1;
    }
    return parts == 4;
}

bool isStrictIPv6(std::string_view text)
{
    // 45 characters is the longest text form of an IPv6 address, one less than INET6_ADDRSTRLEN.
    if (text.empty() || text.size() > 45)
        return false;
    // Refuses a zone suffix, and also an embedded NUL, which would make inet_pton see only the
    // start of the text. The dot is allowed for an IPv4 tail.
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
            return false;
    in6_addr address {};
    return ::inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

int ResolverFile::open()
{
    if (const int error = m_lock.acquire(runtimeDirectory() + "/vaxo-resolver.lock"))
        return error;
    UniqueFd folder(::open(systemRoot().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return errno;
    // Component by component, none of them followed when it is a link.
    std::string_view rest = kResolverRelativePath;
    // For etc/resolv.conf the first round opens etc as a folder and the second, with no slash
    // left, opens the file itself.
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string name(rest.substr(0, slash));
        if (slash == std::string_view::npos) {
            // O_NONBLOCK keeps the open from waiting on something that is not a regular file; it
            // is cleared again once the type check has passed.
            UniqueFd file(::openat(folder.get(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (!file)
                return errno;
            struct stat info {};
            if (::fstat(file.get(), &info) != 0)
                return errno;
            if (!S_ISREG(info.st_mode))
                return EINVAL;
            ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
            m_fd = std::move(file);
            return 0;
        }
        UniqueFd next(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Linux reports ENOTDIR for a link opened with both O_DIRECTORY and O_NOFOLLOW. Turning it
        // into ELOOP makes the registry code answer denied and not missing.
        if (!next)
            return errno == ENOTDIR ? ELOOP : errno;
        folder = std::move(next);
        rest.remove_prefix(slash + 1);
    }
}

// Reads from offset 0 whatever the descriptor's position, so it can be called repeatedly. On an
// error `content` holds only what was read so far.
int ResolverFile::read(std::string& content) const
{
    content.clear();
    char chunk[4096];
    off_t offset = 0;
    while (true) {
        const ssize_t got = ::pread(m_fd.get(), chunk, sizeof chunk, offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        content.append(chunk, static_cast<std::size_t>(got));
        offset += got;
        // Checked after each chunk, so the text can pass the limit by at most one chunk before the
        // read stops.
        if (content.size() > kMaximumFileSize)
            return EFBIG;
    }
}

// Rewrites the file in place, so its inode, owner and mode stay as they are.
int ResolverFile::replace(const std::string& content) const
{
    if (::ftruncate(m_fd.get(), 0) != 0)
        return errno;
    std::size_t written = 0;
    while (written < content.size()) {
        const ssize_t put = ::pwrite(m_fd.get(), content.data() + written, content.size() - written,
                                     static_cast<off_t>(written));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // pwrite may take only part of the data; the next round goes on from this offset.
        written += static_cast<std::size_t>(put);
    }
    return ::fsync(m_fd.get()) == 0 ? 0 : errno;
}

} // namespace platform
