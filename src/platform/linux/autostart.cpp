#include "platform/autostart.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

std::string configHome()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.config";
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return std::string(entry->pw_dir) + "/.config";
    return {};
}

bool validName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\n\r") == std::string::npos;
}

// The Exec value for one program path: quoted as the desktop entry format asks (the quoting
// rule's escapes, then the string escapes, and "%" doubled so it is no field code).
std::string execValue(const std::string& path)
{
    std::string quoted = "\"";
    for (const char c : path) {
        // The quoting rule's backslash is itself string-escaped: two in the file, four for a
        // literal backslash.
        if (c == '"' || c == '`' || c == '$')
            quoted += "\\\\";
        if (c == '\\')
            quoted += "\\\\\\";
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

bool writeWhole(int fd, const std::string& text, int& error)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

std::string launchAtLogonPath(const std::string& name)
{
    const std::string home = configHome();
    if (home.empty())
        return {};
    return home + "/autostart/" + name + ".desktop";
}

bool setLaunchAtLogon(const std::string& name, const std::string& programPath, bool enabled, int& error)
{
    error = 0;
    if (!validName(name)) {
        error = EINVAL;
        return false;
    }
    const std::string path = launchAtLogonPath(name);
    if (path.empty()) {
        error = ENOENT;
        return false;
    }

    if (!enabled) {
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = errno;
            return false;
        }
        return true;
    }

    // A line feed in the path would add lines of its own to the entry.
    if (programPath.empty() || programPath[0] != '/' || programPath.find_first_of("\n\r") != std::string::npos) {
        error = EINVAL;
        return false;
    }

    std::error_code created;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), created);
    if (created) {
        error = created.value();
        return false;
    }

    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=" + name + "\n"
                             "Exec=" + execValue(programPath) + "\n"
                             "X-GNOME-Autostart-enabled=true\n";

    // Written beside the entry and renamed over it, so that a session starting meanwhile never
    // reads half an entry.
    std::string temporary = path + ".XXXXXX";
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) {
        error = errno;
        return false;
    }
    const bool written = writeWhole(fd.get(), text, error) && ::fchmod(fd.get(), 0644) == 0 && ::fsync(fd.get()) == 0;
    if (!written && error == 0)
        error = errno;
    fd.reset();
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        if (error == 0)
            error = errno;
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace platform
