/*
 * Derives a stable, GUID-shaped id for a network adapter from its interface name alone. The fixed
 * namespace bytes and the name are joined and hashed with a local SHA-1, and the first 16 digest
 * bytes become a version 5 UUID in braces and upper-case hex. Nothing is stored, so equal names
 * give equal ids in any process, and a renamed link gets a different id.
 */
#include "platform/adapter_identity.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace platform {

namespace {

// The namespace every adapter id is derived in (RFC 4122 section 4.3); fixed for good, since
// the ids end up in settings and logs.
constexpr std::array<std::uint8_t, 16> kAdapterIdNamespace = {
    0x3d, 0x0b, 0x6a, 0x51, 0x8f, 0x2e, 0x4c, 0x77, 0x9a, 0x41, 0x5e, 0x0c, 0x7b, 0xd2, 0x19, 0x63};

// `bits` must lie between 1 and 31: with 0 the right shift would be by 32, which is undefined for
// a 32-bit value.
std::uint32_t rotateLeft(std::uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

// SHA-1 (FIPS 180-4), only for name-based UUIDs: not used for anything secret.
std::array<std::uint8_t, 20> sha1(const std::vector<std::uint8_t>& input)
{
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::vector<std::uint8_t> data = input;
    const std::uint64_t bitLength = static_cast<std::uint64_t>(input.size()) * 8;
    data.push_back(0x80);
    // Stops at 56 modulo 64 so that the eight length bytes complete a block. For "eth0" the input
    // is 16 + 4 = 20 bytes, the marker makes 21, 35 zeros follow, and the length 160 fills bytes
    // 56 to 63 of a single block.
    while (data.size() % 64 != 56)
        data.push_back(0);
    for (int shift = 56; shift >= 0; shift -= 8)
        data.push_back(static_cast<std::uint8_t>(bitLength >> shift));

    for (std::size_t block = 0; block < data.size(); block += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            // Words are assembled high byte first, so the digest does not depend on the machine's
            // byte order.
            const std::uint8_t* p = &data[block + 4 * static_cast<std::size_t>(i)];
            w[i] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
        }
        for (int i = 16; i < 80; ++i)
            w[i] = rotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t next = rotateLeft(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotateLeft(b, 30);
            b = a;
            a = next;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<std::uint8_t, 20> digest{};
    for (int i = 0; i < 20; ++i)
        digest[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

} // namespace

std::string adapterInstanceId(std::string_view interfaceName)
{
    std::vector<std::uint8_t> input(kAdapterIdNamespace.begin(), kAdapterIdNamespace.end());
    input.insert(input.end(), interfaceName.begin(), interfaceName.end());
    std::array<std::uint8_t, 20> hash = sha1(input);
    // Keeps the low four bits and forces the high ones: a hash byte 0xA7 becomes 0x57.
    hash[6] = static_cast<std::uint8_t>((hash[6] & 0x0F) | 0x50); // version 5
    hash[8] = static_cast<std::uint8_t>((hash[8] & 0x3F) | 0x80); // RFC 4122 variant
    // The text takes 38 characters plus the terminator, so 40 bytes are enough.
    char text[40];
    std::snprintf(text, sizeof text,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  hash[0], hash[1], hash[2], hash[3], hash[4], hash[5], hash[6], hash[7], hash[8], hash[9],
                  hash[10], hash[11], hash[12], hash[13], hash[14], hash[15]);
    return text;
}

} // namespace platform
