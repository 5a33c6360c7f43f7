/*
 * Reads the kill-switch tool's command line by position into a configuration and prints it before
 * any filter is changed. A count other than zero or six leaves the configuration invalid, which
 * makes the caller stop; no arguments at all mean a plain removal.
 */
#include "shutwall/shutwallconfig.h"

#include "common/log_text.h"

#include <cctype>

namespace Vaxon::ShutWall {

const char* flagText(bool flag)
{
    return flag ? "enable" : "disable";
}

bool equalsIgnoreCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::toupper is undefined for negative values other than EOF, which a signed char above
        // 127 would give; hence the unsigned bytes.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (x != y && std::toupper(x) != std::toupper(y))
            return false;
    }
    return true;
}

void ShutWallConfig::parse(int count, const char* const* arguments)
{
    if (count == 0) {
        valid = true;
        action = false;
        return;
    }
    if (count != 6)
        return;
    const std::string proto = arguments[0];
    if (equalsIgnoreCase(proto, "IPv4"))
        this->proto = Proto::IPv4;
    else if (equalsIgnoreCase(proto, "IPv6"))
        this->proto = Proto::IPv6;
    else
        this->proto = Proto::All;
    // The match is exact: another word, "Enable" included, means disable, and the server address
    // then stays empty.
    action = std::string(arguments[1]) == "enable";
    if (action)
        serverAddress = arguments[3];
    valid = true;
}

void ShutWallConfig::print(std::ostream& out) const
{
    const char* protoText = proto == Proto::IPv4 ? "IPv4" : proto == Proto::IPv6 ? "IPv6" : "all";
    out << "\n"
        << "Current configuration:\n"
        << "\tAction: " << flagText(action) << "\n"
        << "\tProto: " << protoText << "\n"
        << "\tServer IPv4 address: " << escapeForLog(serverAddress) << "\n"
        << "\tAllow local shares: " << flagText(allowLocalShares) << "\n"
        << "\n";
}

} // namespace Vaxon::ShutWall
