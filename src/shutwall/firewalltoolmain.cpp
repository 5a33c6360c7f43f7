#include "shutwall/firewalltoolmain.h"

#include "shutwall/shutwallconfig.h"
#include "shutwall/wfpsession.h"

#include "common/log_text.h"
#include "platform/lock_file.h"
#include "platform/system_paths.h"

#include <cstring>

namespace Vaxon::ShutWall {

int firewallToolMain(int argc, const char* const* argv, AdapterLuidSource adapters, std::ostream& out,
                     std::ostream& err)
{
    ShutWallConfig config;
    config.parse(argc - 1, argv + 1);
    config.print(out);
    if (!config.valid) {
        err << "Wrong configuration:\n";
        return -1;
    }

    // Two runs must not interleave their removal and installation. The run goes on without the
    // lock when it cannot be taken: refusing would leave the kill switch in whatever state it
    // is, and a caller without the rights to the lock file has none to change the filters either.
    platform::LockFile lock;
    const std::string lockPath = platform::runtimeDirectory() + "/shutwall.lock";
    if (const int error = lock.acquire(lockPath); error != 0)
        err << "Cannot lock " << escapeForLog(lockPath) << ": " << std::strerror(error) << "\n";

    // An enable replaces the set in one kernel transaction: the removal's deletions are held back
    // and sent with the installation, so no packet meets the moment between the two sets. If the
    // installation fails, the old set stays in force.
    platform::HeldFilterChanges removal;
    bool succeeded = false;
    {
        WfpSession session(config, adapters, out, err);
        session.open();
        succeeded = config.shouldInstall() ? session.removeConfiguration(removal) : session.removeConfiguration();
        session.close();
    }
    if (config.shouldInstall()) {
        WfpSession session(config, adapters, out, err);
        if (session.open())
            succeeded = session.installConfiguration(config.allowLocalShares, std::move(removal));
        else
            succeeded = false;
        session.close();
    }
    return succeeded ? 0 : 1;
}

} // namespace Vaxon::ShutWall
