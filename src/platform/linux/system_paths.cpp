/*
 * Builds the paths the program uses for its data, logs, units and sockets, and finds its own
 * program file. Apart from that file, the paths hang below systemRoot, so setting VAXO_SYSTEM_ROOT
 * moves the whole tree. Nothing here creates or checks a folder.
 */
#include "platform/system_paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The size test comes first, as the subtraction would wrap round for a text shorter than the
    // suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string join(const std::string& base, std::string_view relative)
{
    // An absolute right side would replace the base, so relative must not start with a slash.
    // Normalising works on the text alone and resolves no links.
    return (fs::path(base) / fs::path(relative)).lexically_normal().string();
}

} // namespace

std::string systemRoot()
{
    const char* root = std::getenv("VAXO_SYSTEM_ROOT");
    if (root == nullptr || *root == '\0')
        return "/";
    return root;
}

std::string underSystemRoot(std::string_view relative)
{
    return join(systemRoot(), relative);
}

std::string commonAppDataPath()
{
    return underSystemRoot("var/lib");
}

std::string tunnelConfigDirectory()
{
    return join(commonAppDataPath(), "VAXO/config");
}

std::string sharedLogDirectory()
{
    return join(commonAppDataPath(), "VAXO/log");
}

std::string routeDirectory()
{
    return join(commonAppDataPath(), "VAXO/route");
}

std::string dnsKeeperConfigPath()
{
    return join(commonAppDataPath(), "dnskeeper/VAXO-DNS.ini");
}

std::string runtimeDirectory()
{
    return underSystemRoot("run");
}

std::string pipeSocketPath(std::string_view name)
{
    // With the default root, the name "a" gives /run/a.sock.
    return join(runtimeDirectory(), std::string(name) + ".sock");
}

std::string serviceUnitDirectory()
{
    return underSystemRoot("etc/systemd/system");
}

std::string appPathsDirectory()
{
    return underSystemRoot("usr/local/bin");
}

std::string programFilePath()
{
    std::error_code error;
    // The link leads to the running program's file, whatever the working directory or argv[0]; a
    // failure gives an empty string.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

std::string programDirectory()
{
    const std::string file = programFilePath();
    return file.empty() ? std::string() : fs::path(file).parent_path().string();
}

std::string programFileName(std::string_view windowsName)
{
    // Both endings have four characters and case counts: "a.exe" gives "a", "a.bat" gives "a.sh",
    // and "a.EXE" stays as it is.
    if (endsWith(windowsName, ".exe"))
        return std::string(windowsName.substr(0, windowsName.size() - 4));
    if (endsWith(windowsName, ".bat"))
        return std::string(windowsName.substr(0, windowsName.size() - 4)) + ".sh";
    return std::string(windowsName);
}

} // namespace platform
