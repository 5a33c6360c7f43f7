#pragma once

#include "platform/unique_fd.h"

#include <string>

// Files that hold what only their owner may read (tunnel configurations, passwords).
namespace platform {

// Creates a new regular file at `path`, readable and writable by its owner only, and opens it
// for reading and writing. Fails (errno in `error`) when anything, a symbolic link included,
// already has that path, so a file planted there beforehand is never written to.
UniqueFd createPrivateFile(const std::string& path, int& error);

// Whether two open descriptors refer to the same file (to check that a file opened again by
// name is still the one created).
bool isSameFile(int first, int second);

} // namespace platform
