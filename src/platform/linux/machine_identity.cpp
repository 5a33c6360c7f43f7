/*
 * Derives a stable identifier for this machine and one application from the system's machine id,
 * without exposing that id. The id is read and checked strictly, then used as the key of an
 * HMAC-SHA256 over the application id; the first 16 bytes are written as a UUID. A missing or
 * malformed machine id gives an empty string.
 */
#include "platform/machine_identity.h"

#include "platform/system_paths.h"
#include "platform/unique_fd.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/crypto.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// machine-id(5): 32 lower-case hexadecimal digits and a line feed; "uninitialized" (first boot)
// and the null id are not ids.
bool readMachineId(Id128& id)
{
    const std::string path = underSystemRoot("etc/machine-id");
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return false;
    // One byte more than the longest valid content (32 digits and a line feed), so a longer file
    // shows up as 34 bytes and is rejected.
    char text[34];
    std::size_t got = 0;
    while (got < sizeof text) {
        const ssize_t n = ::read(fd.get(), text + got, sizeof text - got);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and read errors both stop here; the length check below decides.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got != 32 && !(got == 33 && text[32] == '\n'))
        return false;
    bool null = true;
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        id[i] = static_cast<std::uint8_t>(high << 4 | low);
        null = null && id[i] == 0;
    }
    OPENSSL_cleanse(text, sizeof text);
    return !null;
}

} // namespace

std::string applicationMachineId(const Id128& applicationId)
{
    Id128 machine{};
    if (!readMachineId(machine))
        return std::string();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool hashed = HMAC(EVP_sha256(), machine.data(), static_cast<int>(machine.size()), applicationId.data(),
                             applicationId.size(), digest, &length)
        != nullptr;
    OPENSSL_cleanse(machine.data(), machine.size());
    if (!hashed || length < 16)
        return std::string();
    // Sets the UUID version to 4 and the variant to the standard one, keeping the other bits: 0xA7
    // in byte 6 becomes 0x47, 0xF3 in byte 8 becomes 0xB3.
    digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x40);
    digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);

    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

} // namespace platform
