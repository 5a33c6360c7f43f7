#pragma once

#include "platform/unique_fd.h"

#include <sys/types.h>

#include <string>

// Files that the privileged service takes from, or writes for, an ordinary user. The service
// never opens a user's path with its own rights: it checks what it reads, and it writes where the
// user may write only with the user's rights.
namespace platform {

// Creates the tunnel configuration folder (and its parents) root-owned with mode 1733: every
// user may add files, nobody but root may list it, and nobody may remove another's file.
bool prepareTunnelConfigDirectory(std::string& why);

// The system-log convention: logs hold every user's servers, resolvers and paths, so they are
// for root and the group that reads the system's logs (Debian's "adm"), no one else.
//
// Creates the shared log folder (and its parents), owned by root and that group with mode
// 0750, or makes an existing one so, and every file in it as secureLogFile does.
bool prepareLogDirectory(std::string& why);

// Makes an open log file owned by root and the log readers' group, with mode 0640 (when the
// caller is root; otherwise only the mode). False when it is no regular file or cannot be changed.
bool secureLogFile(int fd);
// The same for the file at `path`, never following a symlink there.
bool secureLogFile(const std::string& path);

// Reads `path`, which must name a regular file directly inside `folder`, no symlink, owned by
// `owner`, at most `maxBytes` long. `why` says what was wrong.
bool readOwnedFileIn(const std::string& folder, const std::string& path, uid_t owner, std::size_t maxBytes,
                     std::string& bytes, std::string& why);

// Opens `path` for appending (creating it when absent) as the user uid/gid with the user's
// groups would: a short-lived thread takes on the user's file-system identity (the groups, the
// file-system gid and uid) and gives up every capability, so no privilege of root's is left to
// the open, and opens the path. The last component is never followed when it is a symlink, no
// magic link of /proc is followed at all (where the kernel can refuse them), only a regular file
// is accepted, and paths below /proc are refused outright. An open that takes longer than 5 s
// is given up. Invalid on failure, with `why` set.
UniqueFd openForAppendAsUser(const std::string& path, uid_t uid, gid_t gid, std::string& why);

} // namespace platform
