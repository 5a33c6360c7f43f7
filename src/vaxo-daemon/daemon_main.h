#pragma once

namespace platform {
class LockFile;
}

namespace Vaxon::Daemon {

int daemonMain(int argc, char* argv[]);
// One service per system root: a second one would take the first's pipe over and undo its
// state in its start-up recovery. Takes `lock` for the rest of the process, or logs why it
// cannot and returns false.
bool lockSingleInstance(platform::LockFile& lock);
// Service mode: the body the service host runs on its worker thread.
void serviceWorker(class VaxoServer& server);
// Undoes what an earlier run may have left behind (saved DNS, kill-switch filters).
void recoverAtStartup();
void setConsoleUtf8();

} // namespace Vaxon::Daemon
