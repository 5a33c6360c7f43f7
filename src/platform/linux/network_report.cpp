#include "platform/network_report.h"

#include "platform/program_run.h"

namespace platform {

std::vector<std::vector<std::string>> networkReportCommands()
{
    // iproute2 lives in /usr/sbin on merged-/usr systems and in /sbin on older ones.
    const std::string ip = findExecutable({ "/usr/sbin/ip", "/sbin/ip" });
    if (ip.empty())
        return {};
    return { { ip, "address", "show" }, { ip, "route", "show" } };
}

} // namespace platform
