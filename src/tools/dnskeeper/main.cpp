// dnskeeper: the DNS tool the service runs for the DNS-leak guard and at its start.
#include "dns_keeper_tool.h"

int main(int argc, char** argv)
{
    return dnskeeper::run(std::vector<std::string>(argv + 1, argv + argc));
}
