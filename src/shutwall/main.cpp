#include "shutwall/firewalltoolmain.h"

#include "utils/adapterfinder.h"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
    // What it prints goes where its caller's lines go (the service's console, where the service
    // starts it at its own start): each line leaves in one write, never in pieces that another
    // writer's line could land between.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::setvbuf(stderr, nullptr, _IOLBF, BUFSIZ);
    std::cerr.unsetf(std::ios::unitbuf);
    Vaxon::AdapterFinder::setOptions(Vaxon::AdapterFinder::killSwitchToolOptions());
    const auto adapters = [] {
        std::vector<std::uint64_t> luids;
        for (const auto& adapter : Vaxon::AdapterFinder::findAdapterLuids(false))
            luids.push_back(adapter.luid);
        return luids;
    };
    return Vaxon::ShutWall::firewallToolMain(argc, argv, adapters, std::cout, std::cerr);
}
