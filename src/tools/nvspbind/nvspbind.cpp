// Stand-in for the binding tool: `/e|/d <adapter> ms_tcpip6` binds or unbinds IPv6 on one
// adapter, named by its interface name or its adapter instance id.
#include <cstring>
#include <iostream>
#include <string>

#include "platform/ipv6_binding.h"

int main(int argc, char** argv)
{
    if (argc < 4 || (std::strcmp(argv[1], "/e") != 0 && std::strcmp(argv[1], "/d") != 0)) {
        std::cerr << "Usage: nvspbind /e|/d <adapter> ms_tcpip6\n";
        return 1;
    }
    const bool enable = std::strcmp(argv[1], "/e") == 0;
    const std::string adapter = argv[2];
    if (std::strcmp(argv[3], "ms_tcpip6") != 0) {
        std::cout << "Component " << argv[3] << " has no binding on this system.\n";
        return 1;
    }
    std::string interfaceName;
    if (!platform::resolveAdapter(adapter, interfaceName)) {
        std::cout << "Adapter " << adapter << " not found.\n";
        return 1;
    }
    std::cout << (enable ? "enabling" : "disabling") << " ms_tcpip6 on " << adapter << " (" << interfaceName
              << ")...";
    if (const int error = platform::setIpv6Binding(interfaceName, enable)) {
        std::cout << "failed: " << std::strerror(error) << "\n";
        return 1;
    }
    std::cout << "ok\n";
    return 0;
}
