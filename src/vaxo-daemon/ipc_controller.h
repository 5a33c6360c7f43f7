#pragma once

#include "common/singleton.h"
#include "vaxo-daemon/ipc_base.h"

#include <memory>

namespace Vaxon::Daemon {

// Owns the process's one pipe server.
class IPCController : public singleton<IPCController> {
public:
    std::shared_ptr<IPCBase> ipc() const { return m_ipc; }

private:
    friend class singleton<IPCController>;
    IPCController();

    std::shared_ptr<IPCBase> m_ipc;
};

} // namespace Vaxon::Daemon
