#pragma once

#include "platform/unique_fd.h"

#include <sys/types.h>

#include <memory>
#include <string>

// Files that the privileged service takes from, or writes for, an ordinary user. The service
// never opens a user's path with its own rights: it checks what it reads, and it writes where the
// user may write only with the user's rights.
namespace platform {

// Creates the tunnel configuration folder (and its parents) root-owned with mode 1733: every
// user may add files, nobody but root may list it, and nobody may remove another's file.
bool prepareTunnelConfigDirectory(std::string& why);

// Reads `path`, which must name a regular file directly inside `folder`, no symlink, owned by
// `owner`, at most `maxBytes` long. `why` says what was wrong.
bool readOwnedFileIn(const std::string& folder, const std::string& path, uid_t owner, std::size_t maxBytes,
                     std::string& bytes, std::string& why);

// Opens `path` for appending (creating it when absent) with the rights of uid/gid and the
// user's groups, as that user's own program would; the last component is never followed when it
// is a symlink, and only a regular file is accepted. Invalid on failure, with `why` set.
UniqueFd openForAppendAsUser(const std::string& path, uid_t uid, gid_t gid, std::string& why);

// A folder only root can enter, holding copies of checked files for a program the service runs.
// It and its files are removed when the object goes away.
class PrivateFolder {
public:
    // A new folder below `parent` (created root-only when absent); null on failure.
    static std::unique_ptr<PrivateFolder> create(const std::string& parent, const std::string& prefix);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& path() const { return m_path; }
    // Writes a new file `name` (mode 0600) holding `bytes`; returns its path, or "" on failure.
    std::string write(const std::string& name, const std::string& bytes);

private:
    explicit PrivateFolder(std::string path) : m_path(std::move(path)) {}
    std::string m_path;
};

} // namespace platform
