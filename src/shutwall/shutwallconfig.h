#pragma once

#include <ostream>
#include <string>

namespace Vaxon::ShutWall {

// "enable" for true, "disable" for false.
const char* flagText(bool flag);

// Texts of equal length whose characters are equal or equal after upper-casing.
bool equalsIgnoreCase(const std::string& a, const std::string& b);

// The kill-switch tool's command line, parsed.
struct ShutWallConfig {
    enum class Proto { IPv4 = 0, IPv6 = 1, All = 2 };

    Proto proto = Proto::All;
    bool action = false; // true: enable
    std::string serverAddress;
    // No argument sets it, so local shares are always allowed.
    bool allowLocalShares = true;
    bool valid = false;

    // `arguments` excludes the program name: none, or exactly six.
    void parse(int count, const char* const* arguments);
    void print(std::ostream& out) const;
    bool shouldInstall() const { return valid && action; }
};

} // namespace Vaxon::ShutWall
