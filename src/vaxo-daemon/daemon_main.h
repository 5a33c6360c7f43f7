#pragma once

namespace Vaxon::Daemon {

int daemonMain(int argc, char* argv[]);
// Service mode: the body the service host runs on its worker thread.
void serviceWorker(class VaxoServer& server);
// Undoes what an earlier run may have left behind (saved DNS, kill-switch filters).
void recoverAtStartup();
void setConsoleUtf8();

} // namespace Vaxon::Daemon
