/*
 * Finds the user's configuration folder: XDG_CONFIG_HOME when it holds an absolute path, else
 * ".config" under the home folder, else nothing.
 */
#include "platform/user_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {

namespace {

std::optional<std::string> absolute(const char* path)
{
    if (path == nullptr || path[0] != '/')
        return std::nullopt;
    return std::string(path);
}

std::optional<std::string> homeDirectory()
{
    if (auto home = absolute(std::getenv("HOME")))
        return home;
    // sysconf gives -1 when it has no limit to name, hence the fallback size. The entry's strings
    // lie in buffer, so pw_dir must be copied before it goes.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return absolute(found->pw_dir);
}

} // namespace

std::optional<std::string> roamingAppDataPath()
{
    if (auto config = absolute(std::getenv("XDG_CONFIG_HOME")))
        return config;
    if (auto home = homeDirectory())
        return *home + "/.config";
    return std::nullopt;
}

} // namespace platform
