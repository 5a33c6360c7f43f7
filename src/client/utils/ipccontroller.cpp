/*
 * Creates the pipe client on construction and hands out shared ownership of it.
 */
#include "utils/ipccontroller.h"

#include "utils/ipcwin.h"

namespace Vaxon {
namespace Utils {

IPCController::IPCController() : m_ipc(std::make_shared<IPCWin>()) {}

std::shared_ptr<IPCBase> IPCController::ipc() const
{
    return m_ipc;
}

} // namespace Utils
} // namespace Vaxon
