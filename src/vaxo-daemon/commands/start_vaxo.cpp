/*
 * Starts a tunnel program on copies of the user's files. Each path reads the file as the
 * requester's, checks the bytes in memory, writes them into a process record and starts the
 * program on that copy, so a later edit of the original has no effect. OpenVPN gets its
 * configuration as written or not at all, while WireGuard gets a rebuilt one. A failed check is
 * logged through refuse() and ends the run before anything starts.
 */
#include "vaxo-daemon/commands/start_vaxo.h"

#include "vaxo-daemon/commands/tunnel_config_check.h"
#include "vaxo-daemon/logging.h"
#include "vaxo-daemon/paths.h"

#include "platform/process_records.h"
#include "platform/system_paths.h"
#include "platform/user_files.h"

#include <filesystem>

namespace Vaxon::Daemon {

namespace {

constexpr std::size_t kMaxConfigBytes = 1024 * 1024;
constexpr std::size_t kMaxPasswordBytes = 64 * 1024;
// OpenVPN finds its log as this already-open descriptor.
constexpr int kLogFd = 3;

// Keeps the last path component only, so "/a/b/x.conf" is stored in the record as "x.conf".
std::string fileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

} // namespace

StartVaxo::StartVaxo(std::uint64_t messageId, std::string_view commandText, const platform::PeerIdentity& requester)
    : Command(messageId, commandText, requester)
{
    setUp("startvaxo", "openvpn", 5);
}

bool StartVaxo::run()
{
    if (!isValid())
        return false;
    if (token(1) == "openvpn")
        return runOpenVpn();
    return runWireGuard();
}

bool StartVaxo::refuse(const std::string& why)
{
    // The reason names the client's paths and words.
    logError(channelName(), "File check failed, skipping: " + shortForLog(why));
    return false;
}

bool StartVaxo::readUserFile(const std::string& path, std::size_t maxBytes, std::string& bytes)
{
    // The uid -1 marks an unknown requester; without a real uid the ownership check below would
    // have nothing to compare with.
    if (m_requester.uid == static_cast<uid_t>(-1))
        return refuse("the requesting user is unknown");
    std::string why;
    if (!platform::readOwnedFileIn(platform::tunnelConfigDirectory(), path, m_requester.uid, maxBytes, bytes, why))
        return refuse(why);
    return true;
}

bool StartVaxo::runOpenVpn()
{
    if (isProcessRunning())
        return false;

    std::string config;
    std::string password;
    if (!readUserFile(token(2), kMaxConfigBytes, config) || !readUserFile(token(3), kMaxPasswordBytes, password))
        return false;
    // An empty string means accepted; otherwise it holds the reason.
    const std::string refusal = openVpnConfigRefusal(config);
    if (!refusal.empty())
        return refuse("'" + token(2) + "': " + refusal);

    std::string why;
    // Opened with the requester's uid and gid, and only after both files were read and the
    // configuration passed.
    m_log = platform::openForAppendAsUser(token(4), m_requester.uid, m_requester.gid, why);
    if (!m_log)
        return refuse(why);

    // The copies stay with OpenVPN's record: the next run's killvaxo must still find it.
    m_record = platform::ProcessRecord::create("openvpn");
    // A record that could not be created yields empty paths, so one test below covers that case as
    // well.
    const std::string configCopy = m_record ? m_record->write(fileNameOf(token(2)), config) : std::string();
    const std::string passwordCopy = m_record ? m_record->write(fileNameOf(token(3)), password) : std::string();
    if (configCopy.empty() || passwordCopy.empty())
        return refuse("cannot copy the files into a process record");

    // Pairs the descriptor held here with the number the child sees, which must match the /dev/fd
    // path below.
    m_handedFiles = { { m_log.get(), kLogFd } };
    // The password copy is the password file of the management interface, and the hold keeps
    // OpenVPN waiting until a management client releases it.
    const bool started = startProcess({ openVpnExePath(), "--config", configCopy, "--management", "::1", "7505",
                                        passwordCopy, "--management-query-passwords", "--management-client",
                                        "--management-hold", "--log-append", "/dev/fd/" + std::to_string(kLogFd) });
    // The child holds its own copy of the log now.
    m_handedFiles.clear();
    m_log.reset();
    return started;
}

bool StartVaxo::runWireGuard()
{
    // One tunnel program at a time, whichever kind: each controller brings up the same link.
    if (isProcessRunning())
        return false;
    logInfo(channelName(), "Run WireGuard");
    std::string config;
    if (!readUserFile(token(2), kMaxConfigBytes, config))
        return false;
    // Unknown keys are only dropped, but a known key with a bad value refuses the whole file.
    const WireGuardConfigCheck checked = tunnelOnlyWireGuardConfig(config);
    if (!checked.refusal.empty())
        return refuse("'" + token(2) + "': " + checked.refusal);
    for (const auto& key : checked.dropped)
        logInfo(channelName(), "Configuration key '" + escapeForLog(key) + "' left out");
    // The list of names is capped while the count is not: 12 dropped with 10 named logs 2 more.
    if (checked.droppedCount > checked.dropped.size())
        logInfo(channelName(), std::to_string(checked.droppedCount - checked.dropped.size())
                                   + " more configuration keys left out");

    m_record = platform::ProcessRecord::create("wg-pilot");
    const std::string configCopy = m_record ? m_record->write(fileNameOf(token(2)), checked.config) : std::string();
    if (configCopy.empty())
        return refuse("cannot copy the files into a process record");

    // Both logs go to the service's own folders, so no log path is taken from the command here.
    return startProcess({ wgPilotExePath(), "--log", logDirectory() + "/wg-vaxo-controller.log", "run", "-k",
                          "zob-rud", "-c", configCopy, "--wg-log", programDirectory() + "/wg-vaxo-connection.log" });
}

} // namespace Vaxon::Daemon
