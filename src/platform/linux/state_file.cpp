/*
 * Reads, replaces and removes whole files, returning 0 or an errno value. A write goes to a new
 * file in the target's folder, which is synced and then renamed over the target, so a reader finds
 * either the old content or the new, not a mixture. The folder is synced after a rename or a
 * removal so that the change of name reaches the disk too; a failure of that last sync is not
 * reported.
 */
#include "platform/state_file.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

namespace {

// Accepts a real folder owned by root or this user that no one else can write to: 0755 passes,
// 0775 gives EPERM. Write permission on the folder would let others replace the files in it.
int checkFolder(const std::string& folder)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode))
        return ENOTDIR;
    const uid_t me = ::geteuid();
    if ((info.st_uid != 0 && info.st_uid != me) || (info.st_mode & (S_IWGRP | S_IWOTH)))
        return EPERM;
    return 0;
}

int writeAll(int fd, const std::string& content)
{
    std::size_t written = 0;
    while (written < content.size()) {
        // write may take only part of the data, so each round goes on from where the last one
        // stopped.
        const ssize_t put = ::write(fd, content.data() + written, content.size() - written);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<std::size_t>(put);
    }
    return 0;
}

} // namespace

int readStateFile(const std::string& path, std::size_t maxBytes, std::string& content)
{
    content.clear();
    // O_NONBLOCK keeps open from waiting for a writer when the path is a FIFO; the type check
    // below then refuses it.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return errno;
    struct stat info {};
    // Asking the descriptor rather than the path makes sure the file checked is the file read.
    if (::fstat(fd.get(), &info) != 0)
        return errno;
    if (!S_ISREG(info.st_mode))
        return EINVAL;
    char chunk[4096];
    while (true) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0)
            return 0;
        content.append(chunk, static_cast<std::size_t>(got));
        // A file of exactly maxBytes passes. The test follows the append, so on EFBIG content
        // holds up to one chunk more than the limit.
        if (content.size() > maxBytes)
            return EFBIG;
    }
}

int writeStateFile(const std::string& path, const std::string& content, mode_t mode)
{
    const fs::path target(path);
    const std::string folder = target.parent_path().string();
    std::error_code error;
    if (!fs::exists(folder, error)) {
        // The error is not looked at here: if the parents are missing, mkdir fails next and its
        // errno is returned.
        fs::create_directories(target.parent_path().parent_path(), error);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
            return errno;
    }
    if (const int problem = checkFolder(folder))
        return problem;

    std::random_device random;
    // The same folder means the same file system, which rename needs.
    const std::string temporary = path + ".new-" + std::to_string(random());
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd)
        return errno;
    int result = writeAll(fd.get(), content);
    // The umask may have cut the mode given to open: 0666 under 022 becomes 0644. fchmod sets it
    // in full.
    if (result == 0 && ::fchmod(fd.get(), mode) != 0)
        result = errno;
    if (result == 0 && ::fsync(fd.get()) != 0)
        result = errno;
    fd.reset();
    if (result == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        result = errno;
    // The target is untouched by a failure up to here; only the temporary file has to go.
    if (result != 0) {
        ::unlink(temporary.c_str());
        return result;
    }
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd)
        ::fsync(folderFd.get());
    return 0;
}

int removeStateFile(const std::string& path)
{
    // A file that is already gone counts as removed.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return errno;
    const std::string folder = fs::path(path).parent_path().string();
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd)
        ::fsync(folderFd.get());
    return 0;
}

} // namespace platform
