/*
 * Turns the tool's two arguments into one change of the resolver file and an exit code. run has
 * parseSetDns decode a setdns token and picks apply or restore from its kind; restoredns goes
 * straight to restore, without a fallback. Both read the resolver file first, then the saved file
 * through readSaved, and write through replaceResolver. The order matters: apply writes the saved
 * file before the resolver and restore removes it after the resolver, so a failed resolver write
 * leaves the saved copy in place.
 */
#include "dns_keeper_tool.h"

#include "dns_settings.h"
#include "saved_dns.h"

#include "platform/resolver_config.h"
#include "platform/state_file.h"
#include "platform/system_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace dnskeeper {

namespace {

constexpr std::size_t kMaximumSavedSize = 4 << 20;

// One write per line: the service's own log shares this stream and must not be cut into.
void report(const std::string& text)
{
    const std::string line = "dnskeeper: " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// strerror words ELOOP as too many levels of symbolic links and EINVAL as an invalid argument,
// which says little about a resolver file, so these two get their own text.
std::string errorText(int error)
{
    if (error == ELOOP)
        return "it is a symbolic link (only a regular file is changed)";
    if (error == EINVAL)
        return "it is not a regular file";
    return std::strerror(error);
}

// Opens the resolver file and reads it; false after reporting why not.
bool openResolver(platform::ResolverFile& file, std::string& content)
{
    const std::string path = platform::resolverConfigPath();
    if (const int error = file.open()) {
        report("cannot open " + path + ": " + errorText(error));
        return false;
    }
    if (const int error = file.read(content)) {
        report("cannot read " + path + ": " + errorText(error));
        return false;
    }
    return true;
}

bool replaceResolver(const platform::ResolverFile& file, const std::string& before, const std::string& after)
{
    // Equal content counts as success without a write, so restore still goes on to remove the
    // saved file when an earlier run already put the resolver back.
    if (after == before)
        return true;
    if (const int error = file.replace(after)) {
        report("cannot write " + platform::resolverConfigPath() + ": " + errorText(error));
        return false;
    }
    return true;
}

// ENOENT when there is no saved file; reports anything else that goes wrong.
int readSaved(SavedDns& saved)
{
    const std::string path = platform::dnsKeeperConfigPath();
    std::string text;
    const int error = platform::readStateFile(path, kMaximumSavedSize, text);
    // Returned without a message because a missing file is a normal state: apply then creates it,
    // and restore turns to its fallback.
    if (error == ENOENT)
        return ENOENT;
    if (error != 0) {
        report("cannot read " + path + ": " + errorText(error));
        return error;
    }
    std::string why;
    if (!parseSavedDns(text, saved, why)) {
        report(path + " is damaged: " + why);
        // Must differ from ENOENT, which apply would take as nothing saved and answer by writing
        // the current content over the damaged file.
        return EINVAL;
    }
    return 0;
}

int apply(const SetDnsRequest& request)
{
    platform::ResolverFile file;
    std::string content;
    if (!openResolver(file, content))
        return kFailed;

    // The user's settings are saved before the first change, and kept over later ones: they
    // must come back, not whatever the VPN's earlier change left.
    SavedDns saved;
    const int error = readSaved(saved);
    if (error == ENOENT) {
        saved.hasContent = true;
        saved.content = content;
        saved.adapters = request.adapters;
        const std::string path = platform::dnsKeeperConfigPath();
        // A failure here returns while the resolver file is still unchanged. Mode 0644 lets
        // everyone read the saved file and its owner write it.
        if (const int written = platform::writeStateFile(path, formatSavedDns(saved), 0644)) {
            report("cannot save the current settings in " + path + ": " + errorText(written));
            return kFailed;
        }
    } else if (error != 0) {
        return kFailed;
    }

    // Built from the content just read, not from saved.content, which may date from an earlier
    // apply.
    const std::string changed = platform::replaceNameservers(content, platform::NameserverFamily::Any, request.servers);
    if (!replaceResolver(file, content, changed))
        return kFailed;
    report("DNS servers set");
    return kApplied;
}

// Puts the saved settings back; without a saved file, the servers of `fallback` (when given).
int restore(const std::vector<AdapterRecord>* fallback)
{
    platform::ResolverFile file;
    std::string content;
    if (!openResolver(file, content))
        return kFailed;

    SavedDns saved;
    const int error = readSaved(saved);
    if (error == ENOENT) {
        if (fallback == nullptr) {
            report("nothing saved to restore");
            return kFailed;
        }
        const std::vector<std::string> servers = recordServers(*fallback);
        // Automatic on every adapter: nothing of ours to take back.
        if (servers.empty())
            return kApplied;
        const std::string changed = platform::replaceNameservers(content, platform::NameserverFamily::Any, servers);
        if (!replaceResolver(file, content, changed))
            return kFailed;
        report("DNS servers restored from the adapter settings");
        return kApplied;
    }
    if (error != 0)
        return kFailed;

    // The flag decides, not whether content is empty: a resolver file that was empty when saved is
    // put back as empty.
    const std::string target = saved.hasContent
        ? saved.content
        : platform::replaceNameservers(content, platform::NameserverFamily::Any, recordServers(saved.adapters));
    if (!replaceResolver(file, content, target))
        return kFailed;
    const std::string path = platform::dnsKeeperConfigPath();
    // Comes after the resolver write so that a failed write can be retried from the saved copy. A
    // file left behind counts as a failure because the next apply would keep it as the user's
    // settings.
    if (const int removed = platform::removeStateFile(path)) {
        report("cannot remove " + path + ": " + errorText(removed));
        return kFailed;
    }
    report("saved DNS settings restored");
    return kApplied;
}

int usage()
{
    report("usage: dnskeeper setdns <DNS list>$save:<adapter settings> | setdns <adapter settings>$reset: "
           "| restoredns file");
    return kRefused;
}

} // namespace

int run(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2)
        return usage();
    if (arguments[0] == "restoredns")
        return arguments[1] == "file" ? restore(nullptr) : usage();
    if (arguments[0] != "setdns")
        return usage();
    SetDnsRequest request;
    std::string why;
    if (!parseSetDns(arguments[1], request, why)) {
        report("refused: " + why);
        return kRefused;
    }
    // For a restore the token's adapters are just the fallback, used when there is no saved file.
    return request.kind == SetDnsRequest::Kind::Apply ? apply(request) : restore(&request.adapters);
}

} // namespace dnskeeper
