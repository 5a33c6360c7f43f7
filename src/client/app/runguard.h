#pragma once

#include "platform/single_instance.h"

#include <optional>
#include <string>

namespace Vaxon {

// Keeps the desktop program from running beside its installer or beside itself. Made before
// the toolkit's application object, held for the whole life of the process.
class RunGuard {
public:
    RunGuard();
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    bool isInstallerRunning() const { return m_installerRunning; }
    bool isAnotherInstanceRunning() const { return m_anotherInstanceRunning; }
    // Asks the running copy to bring its window to the front.
    void raiseOtherInstance();

private:
    bool m_installerRunning = false;
    bool m_anotherInstanceRunning = false;
    platform::InstanceLock m_mutex;
    std::optional<std::string> m_event;
};

} // namespace Vaxon
