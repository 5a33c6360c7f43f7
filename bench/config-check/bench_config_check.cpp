/*
 * Measures how long two config checks take: openVpnConfigRefusal on OpenVPN texts and
 * tunnelOnlyWireGuardConfig on WireGuard texts. Each benchmark builds its text before the timed
 * loop, so the check alone is measured. Two fixed texts of everyday size stand beside texts grown
 * from 64 KiB to 1 MiB, whose lengths go to the library so that it can fit how the time grows with
 * the input.
 */
#include "vaxo-daemon/commands/tunnel_config_check.h"

#include <benchmark/benchmark.h>

#include <string>

using Vaxon::Daemon::openVpnConfigRefusal;
using Vaxon::Daemon::tunnelOnlyWireGuardConfig;

namespace {

const std::string kCertificateLine = "MIIBdzCCAR2gAwIBAgIUQ2VydGlmaWNhdGVBdXRob3JpdHkwCgYIKoZIzj0EAwIw\n";

// Puts the directives first and the inline blocks last: 12 copies of the certificate line inside
// <ca>, then 16 lines of 32 hex digits inside <tls-auth>.
std::string clientConfig()
{
    std::string config = "client\ndev tun\n\nmanagement ::1 7505\n\nproto udp\nremote 192.0.2.10 1194\n\n"
                         "remote-random\nremote-cert-tls server\ndata-ciphers CHACHA20-POLY1305\n\npull\n\nnobind\n"
                         "mute-replay-warnings\nreplay-window 256\nauth-user-pass\nkey-direction 1\nreneg-sec 0\n"
                         "resolv-retry infinite\n\ncompress\nverb 3\n\npersist-key\npersist-tun\n\ndhcp-renew\n\n"
                         "block-outside-dns\n\nsndbuf 524288\nrcvbuf 524288\n\n\n<ca>\n-----BEGIN CERTIFICATE-----\n";
    for (int i = 0; i < 12; ++i)
        config += kCertificateLine;
    config += "-----END CERTIFICATE-----\n</ca>\n<tls-auth>\n-----BEGIN OpenVPN Static key V1-----\n";
    for (int i = 0; i < 16; ++i)
        config += "0123456789abcdef0123456789abcdef\n";
    return config + "-----END OpenVPN Static key V1-----\n</tls-auth>\n";
}

// Adds whole lines until the text has at least size bytes, so it can end up to one line over but
// never inside a line. The line must not be empty, or the loop would not end; a head already long
// enough comes back alone.
std::string repeated(const std::string& head, const std::string& line, std::size_t size)
{
    std::string text = head;
    while (text.size() < size)
        text += line;
    return text;
}

void run(benchmark::State& state, const std::string& config)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(openVpnConfigRefusal(config));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(config.size()));
    // The real length, not the requested one, since repeated() may run past the size asked for.
    state.SetComplexityN(static_cast<int64_t>(config.size()));
}

void ClientConfig(benchmark::State& state)
{
    run(state, clientConfig());
}

// One line of the whole size: refused at its first 255 bytes.
void OneLongInlineTag(benchmark::State& state)
{
    run(state, "<" + std::string(static_cast<std::size_t>(state.range(0)), 'a'));
}

// Certificate lines up to the size, every one of them checked.
void ShortLinesInABlock(benchmark::State& state)
{
    run(state, repeated("<ca>\n-----BEGIN CERTIFICATE-----\n", kCertificateLine, static_cast<std::size_t>(state.range(0))));
}

void Comments(benchmark::State& state)
{
    // A line is 202 bytes with its '#' and newline, so for 65536 bytes the text gets 325 lines,
    // 65650 bytes.
    run(state, repeated("", "#" + std::string(200, 'x') + "\n", static_cast<std::size_t>(state.range(0))));
}

void Directives(benchmark::State& state)
{
    run(state, repeated("", "remote 192.0.2.10 1194\ndata-ciphers AES-256-GCM:CHACHA20-POLY1305\n",
                        static_cast<std::size_t>(state.range(0))));
}

void WireGuardTemplate(benchmark::State& state)
{
    const std::string config = "[Interface]\nPrivateKey = yAup8SN+mJEFao15oed8vzBId+xv2aVTQvLJtJ7mBbs=\n"
                               "Address = 10.64.0.5/32, fd00:64::5/128\nDNS = 10.255.255.1, 10.255.255.2, fd00::1, fd00::2\n\n"
                               "[Peer]\nPublicKey = xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\n"
                               "AllowedIPs = 0.0.0.0/1, 128.0.0.0/1, ::/1, 8000::/1\nEndpoint = 192.0.2.1:9929\n\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(tunnelOnlyWireGuardConfig(config));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(config.size()));
}

void WireGuardLongValues(benchmark::State& state)
{
    // The head has no newline and the repeated piece starts with a comma, so the text grows as one
    // AllowedIPs value on a single line, closed by the newline added last.
    const std::string config = repeated("[Peer]\nAllowedIPs = 10.0.0.0/8", ", 10.0.0.0/8", static_cast<std::size_t>(state.range(0)))
        + "\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(tunnelOnlyWireGuardConfig(config));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(config.size()));
    state.SetComplexityN(static_cast<int64_t>(config.size()));
}

} // namespace

BENCHMARK(ClientConfig);
// The multiplier of 4 gives three sizes: 65536, 262144 and 1048576 bytes.
BENCHMARK(OneLongInlineTag)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Complexity();
BENCHMARK(ShortLinesInABlock)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Complexity();
BENCHMARK(Comments)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Complexity();
BENCHMARK(Directives)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Complexity();
BENCHMARK(WireGuardTemplate);
BENCHMARK(WireGuardLongValues)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Complexity();
