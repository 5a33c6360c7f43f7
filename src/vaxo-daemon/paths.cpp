/*
 * Answers where the service's folders and programs are. The folders come straight from the
 * platform layer, and the program paths are built on programDirectory, with
 * platform::programFileName turning each name into the one used on this system. Only
 * findProgramFile looks at the disk.
 */
#include "vaxo-daemon/paths.h"

#include "platform/program_file.h"
#include "platform/system_paths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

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

std::string findProgramFile(const std::string& fileName)
{
    // The plain name comes first, so it wins over the extended ones. For "logoff" and PATHEXT
    // ".COM;.BAT" the order is "logoff", "logoff.com", "logoff.bat"; without PATHEXT only the
    // plain name is tried.
    std::vector<std::string> candidates { fileName };
    if (const char* pathExt = std::getenv("PATHEXT")) {
        std::istringstream extensions(pathExt);
        std::string extension;
        while (std::getline(extensions, extension, ';')) {
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // An empty entry, as in ".COM;;.BAT", would only repeat the plain name.
            if (!extension.empty())
                candidates.push_back(fileName + extension);
        }
    }
    const std::filesystem::path folder = programDirectory();
    for (const auto& candidate : candidates) {
        const std::string path = (folder / platform::programFileName(candidate)).string();
        if (platform::isExecutableProgram(path))
            return path;
    }
    return {};
}

std::string openVpnExePath()
{
    const std::string arch = platform::isSixtyFourBitSystem() ? "x64" : "x86";
    return programDirectory() + "/openvpn/" + arch + "/bin/" + platform::programFileName("openvpn.exe");
}

std::string wgPilotExePath()
{
    return findProgramFile("wg-pilot.exe");
}

std::string shutwallExePath()
{
    return programDirectory() + "/" + platform::programFileName("shutwall.exe");
}

} // namespace Vaxon::Daemon
