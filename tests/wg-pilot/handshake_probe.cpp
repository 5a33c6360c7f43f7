// Prints whether the WireGuard link named by its argument has made a handshake, as wg-pilot reads
// it: "made", "none", or "unknown" when the link cannot be asked.
#include "platform/wireguard_device.h"

#include <iostream>

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::cerr << "usage: handshake-probe LINK\n";
        return 2;
    }
    const std::optional<bool> made = platform::wireGuardHandshakeMade(argv[1]);
    std::cout << (!made ? "unknown" : *made ? "made" : "none") << std::endl;
    return 0;
}
