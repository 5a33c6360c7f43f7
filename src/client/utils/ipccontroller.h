#pragma once

#include "common/singleton.h"
#include "utils/ipcbase.h"

#include <memory>

namespace Vaxon {
namespace Utils {

class IPCWin;

// Every user of the service pipe goes through this one object, and so through one client.
class IPCController : public Vaxon::singleton<IPCController> {
public:
    std::shared_ptr<IPCBase> ipc() const;

private:
    friend class Vaxon::singleton<IPCController>;
    IPCController();

    std::shared_ptr<IPCWin> m_ipc;
};

} // namespace Utils
} // namespace Vaxon
