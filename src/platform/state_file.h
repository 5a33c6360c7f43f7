#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// Small files in which a privileged tool keeps state across runs (saved settings it must put
// back later). They live in a folder only root may write; a link planted at the file's name is
// never followed, and a change replaces the whole file at once, so a crash never leaves half of
// it.
namespace platform {

// Reads the regular file `path` (not followed when it is a link), at most `maxBytes` long.
// 0, ENOENT when there is none, or another errno (EFBIG when it is too long).
int readStateFile(const std::string& path, std::size_t maxBytes, std::string& content);

// Replaces `path` with `content` (mode `mode`): written to a new file beside it, flushed to disk
// and renamed over it. Creates the folder (0755) when missing; refuses (EPERM) a folder that
// anybody but its owner, root or the caller, may write. 0 or an errno.
int writeStateFile(const std::string& path, const std::string& content, mode_t mode);

// Removes `path`; 0 also when it was not there.
int removeStateFile(const std::string& path);

} // namespace platform
