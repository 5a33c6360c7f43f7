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

    bool succeeded = false;
    {
        WfpSession session(config, adapters, out, err);
        session.open();
        succeeded = session.removeConfiguration();
        session.close();
    }
    if (config.shouldInstall()) {
        WfpSession session(config, adapters, out, err);
        if (session.open())
            succeeded = session.installConfiguration(config.allowLocalShares);
        else
            succeeded = false;
        session.close();
    }
    return succeeded ? 0 : 1;
}

} // namespace Vaxon::ShutWall
