#pragma once

// Internal to the platform layer: posix_spawn's file actions and attributes, destroyed on every
// way out.
#include <signal.h>
#include <spawn.h>

namespace platform::linux_detail {

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&value); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&value); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    posix_spawn_file_actions_t value;
};

// Attributes that start the child with every signal at its default action and none blocked,
// whatever this process ignores or blocks.
class CleanSignalAttributes {
public:
    CleanSignalAttributes()
    {
        ::posix_spawnattr_init(&value);
        sigset_t all;
        sigfillset(&all);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&value, &all);
        ::posix_spawnattr_setsigmask(&value, &none);
        ::posix_spawnattr_setflags(&value, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~CleanSignalAttributes() { ::posix_spawnattr_destroy(&value); }
    CleanSignalAttributes(const CleanSignalAttributes&) = delete;
    CleanSignalAttributes& operator=(const CleanSignalAttributes&) = delete;

    posix_spawnattr_t value;
};

} // namespace platform::linux_detail
