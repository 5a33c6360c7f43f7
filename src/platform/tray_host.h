#pragma once

#include <optional>

// The desktop's tray as the session bus tells of it (the StatusNotifier protocol). Built as a
// library of its own (vaxo-platform-tray), so that only the desktop program links the bus library.
namespace platform {

// Whether a tray host is registered with the session's StatusNotifierWatcher, asked over the
// process's own session-bus connection within a bound; nothing when there is no session bus or
// no watcher answers. The toolkit's own check opens a new bus connection each time it is asked.
std::optional<bool> statusNotifierHostRegistered();

} // namespace platform
