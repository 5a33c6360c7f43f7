#include "platform/service_manager.h"

#include "platform/system_paths.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

extern char** environ;

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::string_view kUnitSuffix = ".service";
constexpr std::string_view kWantedBy = "multi-user.target";
// systemd's limit for a unit name, suffix included.
constexpr std::size_t kMaxUnitNameLength = 255;

std::error_code systemError(int number)
{
    return {number, std::system_category()};
}

std::error_code lastError()
{
    return systemError(errno);
}

bool hasControlCharacter(std::string_view text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

// A value that stays on its own line: systemd joins a line ending in a backslash with the next
// one, so such a text could add settings to the unit.
bool isSafeLineValue(std::string_view text)
{
    return !hasControlCharacter(text) && (text.empty() || text.back() != '\\');
}

// systemd expands specifiers ("%n", "%h", ...) in these values; a literal percent sign is "%%".
std::string escapeSpecifiers(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c == '%')
            out += '%';
        out += c;
    }
    return out;
}

// Inside double quotes systemd undoes C escapes, and in arguments it also expands "$NAME".
std::string quoteArgument(std::string_view text)
{
    std::string out = "\"";
    for (char c : escapeSpecifiers(text)) {
        if (c == '"' || c == '\\')
            out += '\\';
        else if (c == '$')
            out += '$';
        out += c;
    }
    return out + '"';
}

// systemd refuses an executable path holding quotes, backslashes or control characters,
// quoted or not.
bool isAcceptedExecutablePath(std::string_view path)
{
    if (path.empty() || path.front() != '/' || hasControlCharacter(path))
        return false;
    return path.find_first_of("\"'\\") == std::string_view::npos;
}

std::string unitDirectory()
{
    return serviceUnitDirectory();
}

std::string unitFileName(std::string_view name)
{
    return std::string(name) + std::string(kUnitSuffix);
}

std::string unitPath(std::string_view name)
{
    return (fs::path(unitDirectory()) / unitFileName(name)).string();
}

std::string wantsDirectory()
{
    return (fs::path(unitDirectory()) / (std::string(kWantedBy) + ".wants")).string();
}

std::string enableLinkPath(std::string_view name)
{
    return (fs::path(wantsDirectory()) / unitFileName(name)).string();
}

bool isSymlink(const std::string& path, std::error_code& error)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        error = lastError();
        return false;
    }
    error.clear();
    return S_ISLNK(info.st_mode);
}

// Points `linkPath` at `target`, replacing an earlier link in one step; a file there that is
// not a link is someone else's and is kept.
std::error_code replaceSymlink(const std::string& target, const std::string& linkPath)
{
    std::error_code error;
    if (!isSymlink(linkPath, error) && error != std::errc::no_such_file_or_directory)
        return error ? error : systemError(EEXIST);

    const std::string temporary = linkPath + ".vaxo-new";
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0)
        return lastError();
    if (::rename(temporary.c_str(), linkPath.c_str()) != 0) {
        error = lastError();
        ::unlink(temporary.c_str());
        return error;
    }
    return {};
}

std::error_code removeSymlink(const std::string& linkPath)
{
    std::error_code error;
    if (!isSymlink(linkPath, error))
        return error ? error : systemError(EPERM);
    if (::unlink(linkPath.c_str()) != 0)
        return lastError();
    return {};
}

std::error_code writeNewFile(const std::string& path, const std::string& text, mode_t mode)
{
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd)
        return lastError();
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::error_code error = n < 0 ? lastError() : systemError(EIO);
            fd.reset();
            ::unlink(path.c_str());
            return error;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fchmod(fd.get(), mode) != 0 || ::close(fd.release()) != 0) {
        const std::error_code error = lastError();
        ::unlink(path.c_str());
        return error;
    }
    return {};
}

bool systemdIsRunning()
{
    // A sandboxed system root is not the running system: its units are none of systemd's business.
    if (systemRoot() != "/")
        return false;
    struct stat info {};
    return ::lstat("/run/systemd/system", &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes a running systemd read the changed unit files. A failure changes nothing on disk: the
// next reload or boot picks the change up.
void reloadServiceManager()
{
    if (!systemdIsRunning())
        return;
    for (const char* systemctl : {"/usr/bin/systemctl", "/bin/systemctl"}) {
        if (::access(systemctl, X_OK) != 0)
            continue;
        char* const argv[] = {const_cast<char*>(systemctl), const_cast<char*>("daemon-reload"), nullptr};
        pid_t pid = -1;
        if (::posix_spawn(&pid, systemctl, nullptr, nullptr, argv, environ) != 0)
            return;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return;
    }
}

} // namespace

bool isValidServiceName(std::string_view name)
{
    if (name.empty() || name.size() + kUnitSuffix.size() > kMaxUnitNameLength || name.front() == '.')
        return false;
    for (char c : name) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && c != ':' && c != '-' && c != '_' && c != '.' && c != '\\')
            return false;
    }
    return true;
}

std::optional<std::string> serviceUnitText(const ServiceDefinition& service)
{
    if (!isSafeLineValue(service.displayName) || !isSafeLineValue(service.description)
        || !isAcceptedExecutablePath(service.programPath))
        return std::nullopt;
    for (const auto& argument : service.arguments) {
        if (hasControlCharacter(argument))
            return std::nullopt;
    }

    // systemd has one title per unit: the display name is that title; a description beside it
    // is kept as a comment so that nothing given at installation is lost.
    const std::string& title = !service.displayName.empty() ? service.displayName
                             : !service.description.empty() ? service.description
                                                            : service.name;
    std::string text;
    if (!service.displayName.empty() && !service.description.empty())
        text += "# " + service.description + "\n";
    text += "[Unit]\n";
    text += "Description=" + escapeSpecifiers(title) + "\n";
    text += "\n[Service]\n";
    // The service reports itself ready over the notify socket once it has set up its host.
    text += "Type=notify\n";
    // The path is quoted so that a program folder with blanks still names one executable.
    text += "ExecStart=\"" + escapeSpecifiers(service.programPath) + "\"";
    for (const auto& argument : service.arguments)
        text += " " + quoteArgument(argument);
    text += "\n";
    // The tunnels and tools the service started must outlive a service stop, as on Windows.
    text += "KillMode=process\n";
    if (service.maxOpenFiles != 0)
        text += "LimitNOFILE=" + std::to_string(service.maxOpenFiles) + "\n";
    if (service.maxTasks != 0)
        text += "TasksMax=" + std::to_string(service.maxTasks) + "\n";
    text += "\n[Install]\n";
    text += "WantedBy=" + std::string(kWantedBy) + "\n";
    return text;
}

std::error_code createService(const ServiceDefinition& service)
{
    if (!isValidServiceName(service.name))
        return systemError(EINVAL);
    const auto text = serviceUnitText(service);
    if (!text)
        return systemError(EINVAL);

    std::error_code error;
    fs::create_directories(wantsDirectory(), error);
    if (error)
        return error;

    const std::string unit = unitPath(service.name);
    if ((error = writeNewFile(unit, *text, 0644)))
        return error;
    // Relative, so that the link holds whether the root is "/" or a staged image.
    if ((error = replaceSymlink("../" + unitFileName(service.name), enableLinkPath(service.name)))) {
        ::unlink(unit.c_str());
        return error;
    }
    reloadServiceManager();
    return {};
}

std::error_code deleteService(std::string_view name)
{
    if (!isValidServiceName(name))
        return systemError(EINVAL);
    const std::string unit = unitPath(name);
    struct stat info {};
    if (::lstat(unit.c_str(), &info) != 0)
        return lastError();

    std::error_code error = removeSymlink(enableLinkPath(name));
    if (error && error != std::errc::no_such_file_or_directory)
        return error;
    if (::unlink(unit.c_str()) != 0)
        return lastError();
    reloadServiceManager();
    return {};
}

std::error_code registerProgramPath(const std::string& programPath)
{
    const fs::path program(programPath);
    if (!program.is_absolute() || !program.has_filename())
        return systemError(EINVAL);
    std::error_code error;
    fs::create_directories(appPathsDirectory(), error);
    if (error)
        return error;
    return replaceSymlink(programPath, (fs::path(appPathsDirectory()) / program.filename()).string());
}

std::error_code unregisterProgramPath(std::string_view fileName)
{
    if (fileName.empty() || fileName.find('/') != std::string_view::npos || fileName == "." || fileName == "..")
        return systemError(EINVAL);
    return removeSymlink((fs::path(appPathsDirectory()) / std::string(fileName)).string());
}

} // namespace platform
