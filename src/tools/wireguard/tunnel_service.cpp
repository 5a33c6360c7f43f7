#include "tools/wireguard/tunnel_service.h"

#include "platform/program_run.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace Vaxon::Tools {

namespace {

// Routing protocol number that marks the routes this service adds, so that uninstall finds
// exactly those again (the endpoint routes outlive the link otherwise).
constexpr const char* kRouteProtocol = "86";

// wireguard-go's control sockets; the folder is shared by every network namespace.
constexpr const char* kWireguardGoSocketFolder = "/var/run/wireguard";

std::vector<std::string> words(const std::string& text)
{
    std::istringstream stream(text);
    std::vector<std::string> result;
    std::string word;
    while (stream >> word)
        result.push_back(word);
    return result;
}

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

std::optional<RoutePath> parseRouteGet(const std::string& output)
{
    const std::vector<std::string> tokens = words(output);
    if (tokens.empty() || tokens[0] == "local" || tokens[0] == "unreachable" || tokens[0] == "prohibit"
        || tokens[0] == "blackhole")
        return std::nullopt;
    RoutePath path;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i] == "via") {
            std::size_t value = i + 1;
            if ((tokens[value] == "inet" || tokens[value] == "inet6") && value + 1 < tokens.size())
                ++value;
            path.gateway = tokens[value];
        } else if (tokens[i] == "dev" && path.device.empty()) {
            path.device = tokens[i + 1];
        }
    }
    if (path.device.empty())
        return std::nullopt;
    return path;
}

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
    if (name.empty() || name.size() > 15 || name == "." || name == "..")
        return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '=' || c == '+' || c == '.' || c == '-';
    });
}

std::optional<std::string> tunnelNameOf(const std::string& configPath)
{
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
    return {platform::findExecutable({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}),
            platform::findExecutable({"/usr/bin/wg", "/bin/wg"}),
            platform::findExecutable({"/usr/bin/wireguard-go", "/usr/sbin/wireguard-go"})};
}

TunnelService::TunnelService(Programs programs, std::ostream& out)
    : m_programs(std::move(programs))
    , m_out(out)
{
}

bool TunnelService::run(const std::vector<std::string>& arguments, const std::string& input, bool hasInput, bool quiet)
{
    std::string line = "[#] " + fs::path(arguments.at(0)).filename().string();
    for (std::size_t i = 1; i < arguments.size(); ++i)
        line += " " + arguments[i];
    m_out << line + "\n";
    platform::RunOptions options;
    options.quietErrors = quiet;
    if (hasInput)
        options.input = input;
    const platform::ProgramResult result = platform::runProgram(arguments, options);
    return result.started && result.exitCode == 0;
}

bool TunnelService::linkExists(const std::string& name)
{
    platform::RunOptions options;
    options.captureOutput = true;
    options.quietErrors = true;
    const auto result = platform::runProgram({m_programs.ip, "-o", "link", "show", "dev", name}, options);
    return result.started && result.exitCode == 0;
}

bool TunnelService::isKernelLink(const std::string& name)
{
    platform::RunOptions options;
    options.captureOutput = true;
    options.quietErrors = true;
    const auto result = platform::runProgram({m_programs.ip, "-d", "-o", "link", "show", "dev", name}, options);
    const std::vector<std::string> tokens = words(result.output);
    return std::find(tokens.begin(), tokens.end(), "wireguard") != tokens.end();
}

std::optional<RoutePath> TunnelService::pathTo(const std::string& address)
{
    platform::RunOptions options;
    options.captureOutput = true;
    options.quietErrors = true;
    const auto result = platform::runProgram({m_programs.ip, "-o", "route", "get", address}, options);
    if (!result.started || result.exitCode != 0)
        return std::nullopt;
    return parseRouteGet(result.output);
}

bool TunnelService::ipv6Disabled(const std::string& name)
{
    std::ifstream flag("/proc/sys/net/ipv6/conf/" + name + "/disable_ipv6");
    int value = 1;
    return !(flag >> value) || value != 0;
}

void TunnelService::removeRoutes()
{
    platform::RunOptions quiet;
    quiet.quietErrors = true;
    quiet.captureOutput = true;
    platform::runProgram({m_programs.ip, "-4", "route", "flush", "proto", kRouteProtocol}, quiet);
    platform::runProgram({m_programs.ip, "-6", "route", "flush", "proto", kRouteProtocol}, quiet);
}

int TunnelService::install(const std::string& configPath)
{
    const std::optional<std::string> name = tunnelNameOf(configPath);
    if (!name) {
        m_out << "Cannot install tunnel: the file name of " + printable(configPath) + " is not <tunnel name>.conf\n";
        return 1;
    }
    if (m_programs.ip.empty() || m_programs.wg.empty()) {
        m_out << "Cannot install tunnel " + *name + ": ip or wg is not installed\n";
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

    if (linkExists(*name)) {
        m_out << "Cannot install tunnel " + *name + ": a link of that name already exists\n";
        return 1;
    }

    // Found before any tunnel route exists: afterwards the tunnel itself would be the answer.
    std::vector<std::pair<std::string, RoutePath>> endpointPaths;
    for (const std::string& address : endpointAddresses) {
        if (address.empty())
            continue;
        if (const auto path = pathTo(address))
            endpointPaths.emplace_back(address, *path);
        else
            m_out << "Note: no route to the endpoint " + address + " outside the tunnel\n";
    }

    if (!run({m_programs.ip, "link", "add", *name, "type", "wireguard"}, {}, false, true)) {
        m_out << "Note: no kernel WireGuard, using wireguard-go\n";
        if (m_programs.wireguardGo.empty() || !run({m_programs.wireguardGo, *name})) {
            m_out << "Cannot install tunnel " + *name + ": neither kernel WireGuard nor wireguard-go could make the link\n";
            return 1;
        }
    }

    if (!bringUp(*name, config, endpoints)) {
        uninstall(*name);
        m_out << "Cannot install tunnel " + *name + ": setting the link up failed\n";
        return 1;
    }

    for (const auto& [address, path] : endpointPaths) {
        if (path.device == *name)
            continue;
        const bool v6 = address.find(':') != std::string::npos;
        std::vector<std::string> route{m_programs.ip, "route", "add", address + (v6 ? "/128" : "/32")};
        if (!path.gateway.empty()) {
            route.push_back("via");
            route.push_back(path.gateway);
        }
        route.insert(route.end(), {"dev", path.device, "proto", kRouteProtocol});
        // An existing route of the same destination is someone else's: it already keeps the
        // endpoint out of the tunnel and stays as it is.
        if (!run(route))
            m_out << "Note: the endpoint route for " + address + " was not added\n";
    }

    const bool skipIpv6 = ipv6Disabled(*name);
    for (const TunnelPeer& peer : config.peers) {
        for (const IpNetwork& network : tunnelRoutes(peer.allowedIps)) {
            if (network.v6 && skipIpv6)
                continue;
            if (!run({m_programs.ip, "route", "add", network.text(), "dev", *name, "proto", kRouteProtocol})) {
                uninstall(*name);
                m_out << "Cannot install tunnel " + *name + ": the route " + network.text() + " failed\n";
                return 1;
            }
        }
    }
    m_out << "Tunnel " + *name + " is up\n";
    return 0;
}

bool TunnelService::bringUp(const std::string& name, const TunnelConfig& config, const std::vector<std::string>& endpoints)
{
    // The key travels through a pipe, never on a command line or in a file of its own.
    if (!run({m_programs.wg, "setconf", name, "/dev/stdin"}, setconfText(config, endpoints), true))
        return false;
    const bool skipIpv6 = ipv6Disabled(name);
    if (skipIpv6)
        m_out << "Note: IPv6 is disabled on " + name + ", its IPv6 addresses and routes are left out\n";
    for (const IpNetwork& address : config.addresses) {
        if (address.v6 && skipIpv6)
            continue;
        if (!run({m_programs.ip, address.v6 ? "-6" : "-4", "address", "add", address.text(), "dev", name}))
            return false;
    }
    std::vector<std::string> up{m_programs.ip, "link", "set"};
    if (config.mtu)
        up.insert(up.end(), {"mtu", std::to_string(*config.mtu)});
    up.insert(up.end(), {"up", "dev", name});
    return run(up);
}

int TunnelService::uninstall(const std::string& name)
{
    if (!isTunnelName(name)) {
        m_out << "Cannot uninstall tunnel: \"" + printable(name) + "\" is not a tunnel name\n";
        return 1;
    }
    if (m_programs.ip.empty()) {
        m_out << "Cannot uninstall tunnel " + name + ": ip is not installed\n";
        return 1;
    }
    if (linkExists(name)) {
        const bool userspace = !isKernelLink(name);
        if (!run({m_programs.ip, "link", "delete", "dev", name})) {
            // The tunnel is still up: its routes stay with it, and nothing may say it is gone.
            m_out << "Cannot uninstall tunnel " + name + ": the link could not be removed\n";
            return 1;
        }
        // wireguard-go removes its control socket as it leaves; a tunnel installed right after
        // must not have its new socket removed by the old process.
        const fs::path socket = fs::path(kWireguardGoSocketFolder) / (name + ".sock");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        std::error_code error;
        while (userspace && fs::exists(socket, error) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_out << "Tunnel " + name + " removed\n";
    } else {
        m_out << "Tunnel " + name + " is not installed\n";
    }
    removeRoutes();
    return 0;
}

} // namespace Vaxon::Tools
