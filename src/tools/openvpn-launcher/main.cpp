// Runs Debian's OpenVPN with the arguments it was given. The configurations the client writes
// carry three options that exist only on Windows and are fatal elsewhere; OpenVPN is told to
// ignore them before anything else is read.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kOpenVpn = "/usr/sbin/openvpn";

} // namespace

int main(int argc, char* argv[])
{
    std::vector<char*> arguments { const_cast<char*>(kOpenVpn), const_cast<char*>("--ignore-unknown-option"),
                                   const_cast<char*>("dhcp-renew"), const_cast<char*>("block-outside-dns"),
                                   const_cast<char*>("windows-driver") };
    for (int i = 1; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    ::execv(kOpenVpn, arguments.data());
    std::fprintf(stderr, "cannot run %s: %s\n", kOpenVpn, std::strerror(errno));
    return 1;
}
