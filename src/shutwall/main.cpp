#include "shutwall/firewalltoolmain.h"

#include "utils/adapterfinder.h"

#include <iostream>

int main(int argc, char** argv)
{
    Vaxon::AdapterFinder::setOptions(Vaxon::AdapterFinder::killSwitchToolOptions());
    const auto adapters = [] {
        std::vector<std::uint64_t> luids;
        for (const auto& adapter : Vaxon::AdapterFinder::findAdapterLuids(false))
            luids.push_back(adapter.luid);
        return luids;
    };
    return Vaxon::ShutWall::firewallToolMain(argc, argv, adapters, std::cout, std::cerr);
}
