/*
 * Creates the IPCWin that ipc() shares; its thread waits for start().
 */
#include "vaxo-daemon/ipc_controller.h"

#include "vaxo-daemon/ipc_win.h"

namespace Vaxon::Daemon {

IPCController::IPCController() : m_ipc(std::make_shared<IPCWin>()) {}

} // namespace Vaxon::Daemon
