/*
 * Hands the command line to daemonMain and returns its result.
 */
#include "vaxo-daemon/daemon_main.h"

int main(int argc, char* argv[])
{
    return Vaxon::Daemon::daemonMain(argc, argv);
}
