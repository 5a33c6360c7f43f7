/*
 * Brings a WireGuard tunnel up from a configuration file and takes it down again. install parses
 * the file, resolves the endpoints and records the current path to each before it changes
 * anything; makeLink then creates the link, bringUp configures it, and endpoint routes go in ahead
 * of tunnel routes. The link facts filled by makeLink decide how the later steps address the
 * device. If bringUp or a tunnel route fails, install calls uninstall, which needs no saved state:
 * it finds the link by name and the routes by protocol number.
 */
#include "tools/wireguard/tunnel_service.h"

#include "platform/program_run.h"
#include "platform/tunnel_links.h"
#include "platform/wireguard_device.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace Vaxon::Tools {

namespace {

// Routing protocol number that marks the routes this service adds, so that uninstall finds
// exactly those again (the endpoint routes outlive the link otherwise).
constexpr unsigned char kRouteProtocol = 86;

// How long an uninstall waits for a wireguard-go to leave with its control socket.
constexpr std::chrono::seconds kUserspaceExit(3);

// A missing or unreadable flag counts as disabled. The /proc folder belongs to the link, so the
// answer means something only once the link exists.
bool ipv6Disabled(const std::string& name)
{
    std::ifstream flag("/proc/sys/net/ipv6/conf/" + name + "/disable_ipv6");
    int value = 1;
    return !(flag >> value) || value != 0;
}

platform::IpPrefix prefixOf(const IpNetwork& network)
{
    return {network.address, network.prefix};
}

// Turns an address into the network it lies in, because Linux refuses an IPv4 route whose
// destination has bits set beyond its prefix. An address that does not parse comes back unchanged.
IpNetwork withHostBitsCleared(IpNetwork network)
{
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(network.address, error);
    if (error)
        return network;
    auto clear = [&](auto bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const unsigned keep = network.prefix > i * 8 ? std::min(8u, network.prefix - static_cast<unsigned>(i * 8)) : 0u;
            bytes[i] &= static_cast<unsigned char>(keep == 0 ? 0 : 0xff << (8 - keep));
        }
        return bytes;
    };
    if (address.is_v6())
        network.address = boost::asio::ip::make_address_v6(clear(address.to_v6().to_bytes())).to_string();
    else
        network.address = boost::asio::ip::make_address_v4(clear(address.to_v4().to_bytes())).to_string();
    return network;
}

// "addr:port" or "[addr]:port" of the first address `host` resolves to.
std::string resolveEndpoint(const TunnelPeer& peer, std::string& address)
{
    // Only a host name costs a lookup, which blocks; its first result is used. `address` receives
    // the bare address without brackets or port, the form the route calls need.
    boost::system::error_code error;
    auto numeric = boost::asio::ip::make_address(peer.endpointHost, error);
    if (error) {
        boost::asio::io_context context;
        boost::asio::ip::udp::resolver resolver(context);
        const auto results = resolver.resolve(peer.endpointHost, std::to_string(peer.endpointPort), error);
        if (error || results.empty())
            throw std::runtime_error("cannot resolve the endpoint " + peer.endpointHost);
        numeric = results.begin()->endpoint().address();
    }
    address = numeric.to_string();
    return numeric.is_v6() ? "[" + address + "]:" + std::to_string(peer.endpointPort)
                           : address + ":" + std::to_string(peer.endpointPort);
}

} // namespace

std::vector<IpNetwork> tunnelRoutes(const std::vector<IpNetwork>& allowedIps)
{
    std::vector<IpNetwork> routes;
    std::set<std::string> seen;
    auto add = [&](IpNetwork network) {
        if (seen.insert(network.text()).second)
            routes.push_back(std::move(network));
    };
    for (const IpNetwork& network : allowedIps) {
        if (network.prefix == 0) {
            // The top bit splits the address space in two, and longest-prefix matching prefers
            // either /1 to an existing /0.
            add(IpNetwork{network.v6 ? "::" : "0.0.0.0", 1, network.v6});
            add(IpNetwork{network.v6 ? "8000::" : "128.0.0.0", 1, network.v6});
        } else {
            add(withHostBitsCleared(network));
        }
    }
    return routes;
}

bool isTunnelName(const std::string& name)
{
    // A Linux link name holds at most 15 bytes plus the terminating zero. "." and ".." would pass
    // the character test below, yet they name folders when the name becomes part of a path, as in
    // ipv6Disabled.
    if (name.empty() || name.size() > 15 || name == "." || name == "..")
        return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '=' || c == '+' || c == '.' || c == '-';
    });
}

std::optional<std::string> tunnelNameOf(const std::string& configPath)
{
    // Only the last extension is cut, so "home.lan.conf" gives "home.lan". "home.conf.bak" is
    // refused, and so is a bare ".conf", which std::filesystem takes as a stem without an
    // extension.
    const fs::path path(configPath);
    if (path.extension() != ".conf")
        return std::nullopt;
    const std::string name = path.stem().string();
    if (!isTunnelName(name))
        return std::nullopt;
    return name;
}

TunnelService::Programs TunnelService::systemPrograms()
{
    return {platform::findExecutable({"/usr/bin/wg", "/bin/wg"}),
            platform::findExecutable({"/usr/bin/wireguard-go", "/usr/sbin/wireguard-go"})};
}

TunnelService::TunnelService(Programs programs, std::ostream& out)
    : m_programs(std::move(programs))
    , m_out(out)
{
}

void TunnelService::show(const std::vector<std::string>& command)
{
    std::string line = "[#]";
    for (const std::string& word : command)
        line += " " + word;
    m_out << line + "\n";
}

// The kernel's refusal goes where ip would have written it.
bool TunnelService::check(int error, const std::string& what)
{
    // `error` is an errno number with 0 for success, so callers can wrap a link call and branch on
    // the result.
    if (error != 0)
        std::cerr << what + ": " + std::strerror(error) + "\n";
    return error == 0;
}

// Prints the program by its base name, "wg" for "/usr/bin/wg", and leaves `input` out of the line
// because it can hold the private key. `arguments` must contain at least the program, or at(0)
// throws.
bool TunnelService::run(const std::vector<std::string>& arguments, const std::optional<std::string>& input)
{
    std::vector<std::string> shown{fs::path(arguments.at(0)).filename().string()};
    shown.insert(shown.end(), arguments.begin() + 1, arguments.end());
    show(shown);
    platform::RunOptions options;
    options.input = input;
    const platform::ProgramResult result = platform::runProgram(arguments, options);
    return result.started && result.exitCode == 0;
}

int TunnelService::install(const std::string& configPath)
{
    const std::optional<std::string> name = tunnelNameOf(configPath);
    if (!name) {
        m_out << "Cannot install tunnel: the file name of " + printable(configPath) + " is not <tunnel name>.conf\n";
        return 1;
    }

    TunnelConfig config;
    std::vector<std::string> endpoints;
    std::vector<std::string> endpointAddresses;
    try {
        std::error_code error;
        if (!fs::is_regular_file(configPath, error))
            throw std::invalid_argument("not a regular file");
        std::ifstream input(configPath);
        if (!input)
            throw std::invalid_argument("cannot open it");
        config = parseTunnelConfig(input);
        // Both lists stay parallel to the peers. A peer without an endpoint adds empty strings
        // instead of being left out, because the configuration writers look up `endpoints` by peer
        // index.
        for (const TunnelPeer& peer : config.peers) {
            std::string address;
            endpoints.push_back(peer.endpointHost.empty() ? std::string() : resolveEndpoint(peer, address));
            endpointAddresses.push_back(address);
        }
    } catch (const std::exception& error) {
        m_out << "Cannot install tunnel " + *name + " from " + printable(configPath) + ": " + error.what() + "\n";
        return 1;
    }
    for (const std::string& note : config.notes)
        m_out << "Note: " + note + "\n";

    std::optional<platform::TunnelLinks> links;
    try {
        links.emplace();
    } catch (const std::system_error& error) {
        m_out << "Cannot install tunnel " + *name + ": " + error.what() + "\n";
        return 1;
    }
    platform::LinkFacts link;
    // Only ENODEV lets the install go on. This also ensures that a later rollback, which deletes
    // by name, does not remove a link that was there before.
    if (const int found = links->findLink(*name, link); found != ENODEV) {
        m_out << "Cannot install tunnel " + *name + ": "
                 + (found == 0 ? std::string("a link of that name already exists") : std::strerror(found)) + "\n";
        return 1;
    }

    // Found before any tunnel route exists: afterwards the tunnel itself would be the answer.
    std::vector<std::pair<std::string, platform::RoutePath>> endpointPaths;
    for (const std::string& address : endpointAddresses) {
        if (address.empty())
            continue;
        platform::RoutePath path;
        if (links->routeTo(address, path) == 0)
            endpointPaths.emplace_back(address, path);
        else
            m_out << "Note: no route to the endpoint " + address + " outside the tunnel\n";
    }

    if (!makeLink(*links, *name, link))
        return 1;
    if (!bringUp(*links, *name, link, config, endpoints)) {
        uninstall(*name);
        m_out << "Cannot install tunnel " + *name + ": setting the link up failed\n";
        return 1;
    }

    const std::string protocol = std::to_string(kRouteProtocol);
    for (const auto& [address, path] : endpointPaths) {
        if (path.index == link.index)
            continue;
        const bool v6 = address.find(':') != std::string::npos;
        const platform::IpPrefix host{address, v6 ? 128u : 32u};
        std::vector<std::string> route{"ip", "route", "add", address + (v6 ? "/128" : "/32")};
        if (!path.gateway.empty())
            route.insert(route.end(), {"via", path.gateway});
        route.insert(route.end(), {"dev", path.device, "proto", protocol});
        show(route);
        // An existing route of the same destination is someone else's: it already keeps the
        // endpoint out of the tunnel and stays as it is.
        if (!check(links->addRoute(host, path, kRouteProtocol), "the endpoint route"))
            m_out << "Note: the endpoint route for " + address + " was not added\n";
    }

    const bool skipIpv6 = ipv6Disabled(*name);
    // The gateway stays empty: WireGuard picks the peer by matching the destination against the
    // allowed IPs.
    const platform::RoutePath throughTunnel{{}, link.index, *name};
    for (const TunnelPeer& peer : config.peers) {
        for (const IpNetwork& network : tunnelRoutes(peer.allowedIps)) {
            if (network.v6 && skipIpv6)
                continue;
            show({"ip", "route", "add", network.text(), "dev", *name, "proto", protocol});
            // Unlike an endpoint route, a tunnel route that fails ends the install, since its
            // traffic would otherwise leave by another path.
            if (!check(links->addRoute(prefixOf(network), throughTunnel, kRouteProtocol), "the route")) {
                uninstall(*name);
                m_out << "Cannot install tunnel " + *name + ": the route " + network.text() + " failed\n";
                return 1;
            }
        }
    }
    m_out << "Tunnel " + *name + " is up\n";
    return 0;
}

// Kernel WireGuard when the kernel has it; whether it has is read, never tried on each install.
bool TunnelService::makeLink(platform::TunnelLinks& links, const std::string& name, platform::LinkFacts& link)
{
    if (platform::kernelWireGuardAvailable()) {
        show({"ip", "link", "add", name, "type", "wireguard"});
        // A failed creation falls through to wireguard-go. Once the link is created there is no
        // second attempt, as its name is taken; the result then depends on findLink filling
        // `link`.
        if (check(links.createWireGuardLink(name), "the kernel WireGuard link"))
            return check(links.findLink(name, link), "the new link");
    }
    // The tests below stop at the first failure: the program is known, it exits with 0, and its
    // link can be found. findLink comes last because the link exists only after the run.
    m_out << "Note: no kernel WireGuard, using wireguard-go\n";
    // wireguard-go returns once its link and control socket exist and it has gone into the background.
    if (m_programs.wireguardGo.empty() || !run({m_programs.wireguardGo, name}) || links.findLink(name, link) != 0) {
        m_out << "Cannot install tunnel " + name + ": neither kernel WireGuard nor wireguard-go could make the link\n";
        return false;
    }
    return true;
}

// Keys and peers go in first, then addresses, and the link comes up last, so it does not carry
// traffic half configured. On failure it returns false and leaves the clean-up to install.
bool TunnelService::bringUp(platform::TunnelLinks& links, const std::string& name, const platform::LinkFacts& link,
                            const TunnelConfig& config, const std::vector<std::string>& endpoints)
{
    // The key travels through a pipe or the device's socket, never on a command line or in a
    // file of its own.
    if (link.kind == "wireguard") {
        if (m_programs.wg.empty()) {
            m_out << "Note: wg is not installed\n";
            return false;
        }
        if (!run({m_programs.wg, "setconf", name, "/dev/stdin"}, setconfText(config, endpoints)))
            return false;
    } else {
        // wg is not run here; the line shows the matching command, while the request goes to the
        // device itself.
        show({"wg", "setconf", name, "/dev/stdin"});
        std::string request;
        // An exception leaving this method would bypass the rollback in install and leave the link
        // behind, so it becomes a false result.
        try {
            request = uapiSetText(config, endpoints);
        } catch (const std::exception& error) {
            std::cerr << std::string("the device configuration: ") + error.what() + "\n";
            return false;
        }
        if (!check(platform::configureUserspaceWireGuard(name, request), "the device configuration"))
            return false;
    }
    const bool skipIpv6 = ipv6Disabled(name);
    if (skipIpv6)
        m_out << "Note: IPv6 is disabled on " + name + ", its IPv6 addresses and routes are left out\n";
    for (const IpNetwork& address : config.addresses) {
        if (address.v6 && skipIpv6)
            continue;
        show({"ip", address.v6 ? "-6" : "-4", "address", "add", address.text(), "dev", name});
        if (!check(links.addAddress(link.index, prefixOf(address)), "the address"))
            return false;
    }
    // With an MTU of 1420 and the name wg0 this prints "ip link set mtu 1420 up dev wg0"; without
    // an MTU those two words drop out.
    std::vector<std::string> up{"ip", "link", "set"};
    if (config.mtu)
        up.insert(up.end(), {"mtu", std::to_string(*config.mtu)});
    up.insert(up.end(), {"up", "dev", name});
    show(up);
    return check(links.setUp(link.index, config.mtu), "setting the link up");
}

// Also serves as the rollback of install, so it opens its own TunnelLinks and relies on nothing
// but the name.
int TunnelService::uninstall(const std::string& name)
{
    if (!isTunnelName(name)) {
        m_out << "Cannot uninstall tunnel: \"" + printable(name) + "\" is not a tunnel name\n";
        return 1;
    }
    std::optional<platform::TunnelLinks> links;
    try {
        links.emplace();
    } catch (const std::system_error& error) {
        m_out << "Cannot uninstall tunnel " + name + ": " + error.what() + "\n";
        return 1;
    }
    platform::LinkFacts link;
    const int found = links->findLink(name, link);
    if (found == 0) {
        show({"ip", "link", "delete", "dev", name});
        if (!check(links->deleteLink(link.index), "the link")) {
            // The tunnel is still up: its routes stay with it, and nothing may say it is gone.
            m_out << "Cannot uninstall tunnel " + name + ": the link could not be removed\n";
            return 1;
        }
        // wireguard-go removes its control socket as it leaves; a tunnel installed right after
        // must not have its new socket removed by the old process.
        if (link.kind != "wireguard")
            platform::waitUserspaceWireGuardGone(name, kUserspaceExit);
        m_out << "Tunnel " + name + " removed\n";
    } else if (found == ENODEV) {
        // Not an error: control goes on to the clean-up below, because a vanished link can leave a
        // control socket and endpoint routes behind.
        m_out << "Tunnel " + name + " is not installed\n";
    } else {
        // Here it is unknown whether the link exists, so the socket and the routes are left alone.
        m_out << "Cannot uninstall tunnel " + name + ": " + std::strerror(found) + "\n";
        return 1;
    }
    // A wireguard-go that was killed (with a controller ended by force) left its control socket.
    if (platform::removeDeadUserspaceWireGuardSocket(name))
        m_out << "Removed the control socket of " + name + ", which no device listened on\n";
    // The endpoint routes lie on other links and outlive the tunnel's.
    links->removeRoutes(kRouteProtocol);
    return 0;
}

} // namespace Vaxon::Tools
