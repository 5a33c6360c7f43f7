#include "vaxo-daemon/paths.h"

#include "platform/system_paths.h"

namespace Vaxon::Daemon {

std::string programDirectory()
{
    return platform::programDirectory();
}

std::string commonAppDataPath()
{
    return platform::commonAppDataPath();
}

std::string logDirectory()
{
    return platform::sharedLogDirectory();
}

std::string dnsConfigPath()
{
    return platform::dnsKeeperConfigPath();
}

} // namespace Vaxon::Daemon
