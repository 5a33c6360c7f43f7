#pragma once

#include "platform/lock_file.h"
#include "platform/unique_fd.h"

#include <string>
#include <string_view>
#include <vector>

// The machine's DNS resolver configuration. Windows keeps DNS servers per adapter; a Debian
// system without systemd-resolved keeps one list for every link, the "nameserver" lines of
// "<system root>/etc/resolv.conf". Inside `ip netns exec` that path is the namespace's own file,
// bind-mounted over the machine's, which is why a change rewrites the file in place.
namespace platform {

// "<system root>/etc/resolv.conf".
std::string resolverConfigPath();

// The name servers of a resolver configuration, in file order, split by family.
struct ResolverServers {
    std::vector<std::string> ipv4;
    std::vector<std::string> ipv6;
};

// The name servers that `content` names, as the C library reads them: a line that starts with
// "nameserver" and a blank, its first word the address. Words that are no address are left out,
// as the resolver ignores them too.
ResolverServers parseResolverServers(std::string_view content);

// Reads the resolver file (following a symbolic link, as the resolver does). A missing file
// gives empty lists, like a file without servers. 0 or the errno of a failed read.
int readResolverServers(ResolverServers& servers);

// The name servers as the resolver would read them now, as one text that differs whenever they
// differ (an unreadable file gives a text of its own). Cheap, one read of a small file: callers
// that keep a costlier answer drawn from the same servers (the adapter queries of wmi.h and
// registry.h) compare it with the text taken when they filled their answer, and read again
// when it changed.
std::string resolverServersMark();

// Which "nameserver" lines a rewrite replaces.
enum class NameserverFamily { Any, IPv4, IPv6 };

// `content` with its "nameserver" lines of `family` replaced by one line per entry of
// `servers`, written where the first replaced line was (after the last name server line, or at
// the end, when there was none). Every other line (search, options, comments, the other
// family's servers) stays as it was, byte for byte.
std::string replaceNameservers(std::string_view content, NameserverFamily family,
                               const std::vector<std::string>& servers);

// A name server address in the one strict form that every reader of the resolver file takes
// the same way: four decimal parts 0-255 without leading zeros, or an IPv6 address of hex
// digits, colons and an optional dotted IPv4 tail, without a zone.
bool isStrictIPv4(std::string_view text);
bool isStrictIPv6(std::string_view text);

// The resolver file opened for a change. Every program of the system that changes it holds the
// same lock meanwhile. No step below the system root may be a symbolic link, and the file must
// be a regular file: a link could point at any file of the machine.
class ResolverFile {
public:
    // Takes the lock and opens the file for reading and writing; 0 or an errno (ELOOP for a
    // symbolic link, EINVAL for something that is no regular file).
    int open();
    // The whole file; 0 or an errno.
    int read(std::string& content) const;
    // Replaces the file's content in place (truncate, write, flush to disk), so that a bind
    // mount and the file's owner and mode stay as they are; 0 or an errno.
    int replace(const std::string& content) const;

private:
    LockFile m_lock;
    UniqueFd m_fd;
};

} // namespace platform
