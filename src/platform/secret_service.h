#pragma once

namespace platform {

// The state of the user's credential store (the Secret Service on the session bus). The
// keychain library reports a locked store the same way as an absent entry; callers that must
// not take "locked" for "empty" ask here.
enum class SecretStoreState {
    Open,   // answering, and its default collection is unlocked (or there is none yet)
    Locked, // its default collection is locked
    Absent, // no session bus or no Secret Service on it
};

SecretStoreState secretStoreState();

} // namespace platform
