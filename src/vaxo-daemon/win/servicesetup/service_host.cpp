#include "vaxo-daemon/win/servicesetup/service_host.h"

#include "vaxo-daemon/logging.h"

namespace Vaxon::Daemon {

int runService(int, char*[])
{
    logInfo("Started as service");
    return 0;
}

} // namespace Vaxon::Daemon
