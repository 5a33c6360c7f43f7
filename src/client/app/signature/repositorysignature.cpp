/*
 * Checks a detached signature over a block of bytes with OpenSSL. The key text is first turned
 * into a P-256 key, and only such a key reaches the verification. The caller learns whether the
 * key or the signature was at fault. The OpenSSL objects sit in unique pointers, so every early
 * return frees them.
 */
#include "app/signature/repositorysignature.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool isLowerHex(const QString& text)
{
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

std::unique_ptr<EVP_PKEY, KeyFree> p256Key(const QString& publicKeyHex)
{
    // 182 digits make 91 bytes. The digits are tested first because fromHex skips characters it
    // does not know instead of failing.
    if (publicKeyHex.size() != 182 || !isLowerHex(publicKeyHex))
        return nullptr;
    const QByteArray der = QByteArray::fromHex(publicKeyHex.toLatin1());
    const auto* cursor = reinterpret_cast<const unsigned char*>(der.constData());
    // d2i_PUBKEY moves the cursor past what it has read, which the next test relies on.
    std::unique_ptr<EVP_PKEY, KeyFree> key(d2i_PUBKEY(nullptr, &cursor, der.size()));
    // Trailing bytes would mean the digits are not exactly one key.
    if (!key || cursor != reinterpret_cast<const unsigned char*>(der.constData()) + der.size())
        return nullptr;
    if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC)
        return nullptr;
    char group[64] = {};
    std::size_t length = 0;
    // prime256v1 is OpenSSL's name for P-256; an EC key on another curve is refused.
    if (EVP_PKEY_get_group_name(key.get(), group, sizeof group, &length) != 1 || std::strcmp(group, "prime256v1") != 0)
        return nullptr;
    return key;
}

} // namespace

SignatureCheck checkRepositorySignature(const QByteArray& data, const QByteArray& signature,
                                        const QString& publicKeyHex)
{
    const std::unique_ptr<EVP_PKEY, KeyFree> key = p256Key(publicKeyHex);
    if (!key)
        return SignatureCheck::UnusableKey;
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return SignatureCheck::BadSignature;
    const int verified = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                          static_cast<std::size_t>(signature.size()),
                                          reinterpret_cast<const unsigned char*>(data.constData()),
                                          static_cast<std::size_t>(data.size()));
    // Only 1 means a match: OpenSSL returns 0 for a mismatch and may return a negative value for
    // other errors.
    return verified == 1 ? SignatureCheck::Valid : SignatureCheck::BadSignature;
}
