// Runs adapter discovery the way its hosts do and prints what they would get, for the
// namespace tests: "probe [--kill-switch]" scans twice (refresh, then cached),
// "probe --id <name>..." prints the adapter identity of interface names.
#include "utils/adapterfinder.h"

#include "platform/network_adapters.h"

#include <cstdio>
#include <cstring>

namespace {

void printRecords(const std::vector<Vaxon::AdapterFinder::Adapter>& adapters)
{
    for (const auto& a : adapters)
        std::printf("RECORD %u %s %s %llu\n", a.ifIndex, a.name.c_str(), a.friendlyName.c_str(),
                    static_cast<unsigned long long>(a.luid));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--id") == 0) {
        for (int i = 2; i < argc; ++i)
            std::printf("%s %s\n", argv[i], platform::adapterInstanceId(argv[i]).c_str());
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--kill-switch") == 0)
        Vaxon::AdapterFinder::setOptions(Vaxon::AdapterFinder::killSwitchToolOptions());

    std::printf("=== FIRST\n");
    printRecords(Vaxon::AdapterFinder::findAdapterLuids(true));
    std::printf("=== SECOND\n");
    printRecords(Vaxon::AdapterFinder::findAdapterLuids(false));
    std::printf("=== THIRD\n");
    printRecords(Vaxon::AdapterFinder::findAdapterLuids(true));
    return 0;
}
