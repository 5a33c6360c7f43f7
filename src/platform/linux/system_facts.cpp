#include "platform/system_facts.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace platform {

namespace {

std::string baseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The names a process goes by: its program file and the first word of its command line (a
// script started through an interpreter shows the interpreter as its program).
bool processNamed(const std::string& pidFolder, const std::string& name)
{
    char target[4096];
    const ssize_t size = ::readlink((pidFolder + "/exe").c_str(), target, sizeof target - 1);
    if (size > 0) {
        std::string exe(target, std::size_t(size));
        const std::string deleted = " (deleted)";
        if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
            exe.resize(exe.size() - deleted.size());
        if (baseName(exe) == name)
            return true;
    }
    std::ifstream cmdline(pidFolder + "/cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(cmdline, word, '\0') && words.size() < 3;)
        words.push_back(word);
    if (!words.empty() && baseName(words[0]) == name)
        return true;
    // "python3 /opt/x/installer ..." or "sh ./installer": the script is the first argument
    // that is not an option.
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i].empty() || words[i][0] == '-')
            continue;
        return baseName(words[i]) == name;
    }
    return false;
}

} // namespace

std::optional<bool> userRunsProgramNamed(const std::string& name)
{
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc)
        return std::nullopt;
    const uid_t user = ::getuid();
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(proc.get())) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || std::stoi(pid) == self)
            continue;
        const std::string folder = "/proc/" + pid;
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0 || info.st_uid != user)
            continue;
        if (processNamed(folder, name))
            return true;
    }
    return false;
}

std::string processorName()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string fallback;
    for (std::string line; std::getline(cpuinfo, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, colon));
        const std::string value = trimmed(line.substr(colon + 1));
        if (value.empty())
            continue;
        if (key == "model name")
            return value;
        // Processors that do not give a model name (some ARM and POWER systems) name it so.
        if (fallback.empty() && (key == "Hardware" || key == "cpu model" || key == "cpu" || key == "Processor"))
            fallback = value;
    }
    return fallback;
}

bool pipeListening(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return false;
    // Num RefCount Protocol Flags Type St Inode Path; a listener carries __SO_ACCEPTCON in its
    // flags (0x10000).
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string number, references, protocol, flags, type, state, inode, bound;
        if (!(fields >> number >> references >> protocol >> flags >> type >> state >> inode))
            continue;
        std::getline(fields, bound);
        bound = trimmed(bound);
        if (bound == path && (std::strtoul(flags.c_str(), nullptr, 16) & 0x10000) != 0)
            return true;
    }
    return false;
}

} // namespace platform
