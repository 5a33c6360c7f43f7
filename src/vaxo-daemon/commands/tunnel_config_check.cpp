#include "vaxo-daemon/commands/tunnel_config_check.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

namespace Vaxon::Daemon {

namespace {

// Directives that start programs, load code into OpenVPN, write files, read further
// configuration, or take OpenVPN out of the service's reach.
const std::set<std::string> kForbiddenOpenVpn {
    "up", "down", "route-up", "route-pre-down", "ipchange", "tls-verify", "auth-user-pass-verify",
    "learn-address", "client-connect", "client-disconnect", "plugin", "script-security", "config", "cd",
    "chroot", "log", "log-append", "writepid", "status", "tls-crypt-v2-verify", "iproute", "engine",
    "providers", "pkcs11-providers", "tmp-dir", "tls-export-cert", "replay-persist", "ifconfig-pool-persist",
    "genkey", "daemon", "syslog", "management", "management-client-user", "management-client-group",
    "management-hooks", "management-external-key", "management-external-cert", "client-config-dir",
    "auth-gen-token-secret", "mktun", "rmtun", "down-pre", "up-delay", "up-restart", "setcon",
};

std::string trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r\f\v");
    if (begin == std::string::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\r\f\v");
    return text.substr(begin, end - begin + 1);
}

// Words the way OpenVPN splits a line: blanks separate, quotes group, a backslash escapes.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> result;
    std::string current;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote == 0 && (c == '#' || c == ';') && !inWord)
            break;
        if (c == '\\' && quote != '\'' && i + 1 < line.size()) {
            current.push_back(line[++i]);
            inWord = true;
        } else if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                current.push_back(c);
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (inWord)
                result.push_back(current);
            current.clear();
            inWord = false;
        } else {
            current.push_back(c);
            inWord = true;
        }
    }
    if (inWord)
        result.push_back(current);
    return result;
}

std::string directiveName(std::string word)
{
    if (word.rfind("--", 0) == 0)
        word.erase(0, 2);
    return word;
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::string forbiddenOpenVpnDirective(const std::string& config)
{
    std::istringstream lines(config);
    std::string line;
    std::string block; // the inline block being skipped
    while (std::getline(lines, line)) {
        // OpenVPN reads each line as a C string: a NUL ends it.
        line.erase(std::min(line.find('\0'), line.size()));
        const std::string text = trim(line);
        if (!block.empty()) {
            // OpenVPN ends the block at the first line that starts with the closing tag after
            // its leading blanks, whatever follows the tag; the next line is a directive again.
            if (text.rfind("</" + block + ">", 0) == 0)
                block.clear();
            continue;
        }
        std::vector<std::string> parts = words(text);
        // A block opens where the line's only word, read the way OpenVPN reads it (quotes,
        // comment, leading "--"), is "<tag>".
        if (parts.size() == 1) {
            const std::string word = directiveName(parts[0]);
            if (word.size() > 2 && word.front() == '<' && word.back() == '>') {
                const std::string tag = word.substr(1, word.size() - 2);
                if (tag.front() == '/')
                    continue;
                if (kForbiddenOpenVpn.count(tag) != 0)
                    return tag;
                if (tag != "connection")
                    block = tag;
                continue;
            }
        }
        // "setenv opt <directive> ..." applies the directive (ignored only when unknown).
        std::size_t first = 0;
        while (parts.size() >= first + 3 && directiveName(parts[first]) == "setenv" && parts[first + 1] == "opt")
            first += 2;
        if (parts.size() <= first)
            continue;
        const std::string name = directiveName(parts[first]);
        // The client's own templates name the management port the service passes anyway.
        if (name == "management" && parts.size() == first + 3 && parts[first + 1] == "::1"
            && parts[first + 2] == "7505")
            continue;
        if (kForbiddenOpenVpn.count(name) != 0)
            return name;
        // A credentials file is read with root's rights and its lines go to the server or the
        // proxy, so it would hand out any file; the client's own templates name none.
        const std::size_t credentials = name == "auth-user-pass" ? first + 1
            : name == "http-proxy" || name == "socks-proxy"       ? first + 3
                                                                  : 0;
        if (credentials != 0 && parts.size() > credentials && parts[credentials] != "stdin"
            && parts[credentials] != "auto" && parts[credentials] != "auto-nct")
            return name;
    }
    return {};
}

std::string tunnelOnlyWireGuardConfig(const std::string& config, std::vector<std::string>& dropped)
{
    static const std::set<std::string> kInterfaceKeys { "privatekey", "address", "dns", "mtu", "listenport" };
    static const std::set<std::string> kPeerKeys { "publickey", "presharedkey", "allowedips", "endpoint",
                                                   "persistentkeepalive" };
    std::istringstream lines(config);
    std::string line;
    std::string section;
    std::string result;
    while (std::getline(lines, line)) {
        const std::string text = trim(line.substr(0, line.find('#')));
        if (text.empty())
            continue;
        if (text.front() == '[' && text.back() == ']') {
            section = lower(trim(text.substr(1, text.size() - 2)));
            if (section == "interface" || section == "peer")
                result += (section == "interface" ? "[Interface]\n" : "[Peer]\n");
            else
                dropped.push_back(text);
            continue;
        }
        const auto equals = text.find('=');
        const std::string key = trim(text.substr(0, equals));
        const std::set<std::string>* allowed = section == "interface" ? &kInterfaceKeys
            : section == "peer"                                        ? &kPeerKeys
                                                                       : nullptr;
        if (equals == std::string::npos || allowed == nullptr || allowed->count(lower(key)) == 0) {
            // The names are logged: a line that is no "Name = value" may hold a bare key.
            const bool named = equals != std::string::npos && !key.empty()
                && std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
            dropped.push_back(named ? key : "(unreadable line)");
            continue;
        }
        result += key + " = " + trim(text.substr(equals + 1)) + "\n";
    }
    return result;
}

} // namespace Vaxon::Daemon
