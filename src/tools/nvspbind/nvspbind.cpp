// Stand-in for the binding tool.
//   nvspbind                        lists the adapters and their IPv6 binding
//   nvspbind /e|/d <adapter> ms_tcpip6   binds or unbinds IPv6 on one adapter, named by its
//                                        interface name or its adapter instance id
//
// The listing has the shape the GUI's binding control reads (lines end in CR LF): one block per
// adapter, headed by the adapter's instance id alone on a line, then its friendly name, its
// description and a line ending in ":", then one line per bound component; a blank line ends
// the block.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/ipv6_binding.h"

namespace {

constexpr const char* kEnd = "\r\n";

int listBindings()
{
    std::vector<platform::Ipv6BindingEntry> entries;
    int error = 0;
    if (!platform::listIpv6Bindings(entries, error)) {
        std::cout << "Cannot list the network adapters: " << std::strerror(error) << kEnd;
        return 1;
    }
    std::cout << "Network adapter bindings" << kEnd << kEnd << "Adapters:" << kEnd << kEnd;
    for (const auto& entry : entries) {
        std::cout << entry.instanceId << kEnd;
        std::cout << '"' << entry.interfaceName << '"' << kEnd;
        std::cout << '"' << entry.componentId << '"' << kEnd;
        std::cout << "bindings:" << kEnd;
        // IPv4 cannot be unbound here; it is listed so that the block reads like a full one.
        std::cout << "   enabled:  ms_tcpip      (Internet Protocol Version 4 (TCP/IPv4))" << kEnd;
        std::cout << (entry.bound ? "   enabled:  " : "   disabled: ")
                  << "ms_tcpip6     (Internet Protocol Version 6 (TCP/IPv6))" << kEnd;
        std::cout << kEnd;
    }
    std::cout << "cleaning up...finished (0)" << kEnd;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 1)
        return listBindings();
    if (argc < 4 || (std::strcmp(argv[1], "/e") != 0 && std::strcmp(argv[1], "/d") != 0)) {
        std::cerr << "Usage: nvspbind [/e|/d <adapter> ms_tcpip6]\n";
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
