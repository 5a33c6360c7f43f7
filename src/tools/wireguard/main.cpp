// The WireGuard program's tunnel service commands, as wg-pilot uses them:
//   wireguard /installtunnelservice <folder>/<tunnel>.conf
//   wireguard /uninstalltunnelservice <tunnel>
#include "tools/wireguard/tunnel_service.h"

#include <csignal>
#include <iostream>
#include <string>

int main(int argc, char* argv[])
{
    // A kernel link's configuration reaches wg through a pipe, a userspace one's goes to its
    // socket; a reader that dies early must not kill us before we undo what was done.
    std::signal(SIGPIPE, SIG_IGN);
    std::cout << std::unitbuf;

    const std::string command = argc == 3 ? argv[1] : "";
    Vaxon::Tools::TunnelService service(Vaxon::Tools::TunnelService::systemPrograms(), std::cout);
    if (command == "/installtunnelservice")
        return service.install(argv[2]);
    if (command == "/uninstalltunnelservice")
        return service.uninstall(argv[2]);
    std::cerr << "Usage: wireguard /installtunnelservice <path to tunnel>.conf\n"
                 "       wireguard /uninstalltunnelservice <tunnel name>\n";
    return 1;
}
