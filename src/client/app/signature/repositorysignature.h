#pragma once

#include <QByteArray>
#include <QString>

// The detached signature of an update repository's "Updates.xml": ECDSA over SHA-256, DER
// encoded, made with the repository's EC P-256 key. The public key comes as 182 lower-case
// hexadecimal digits of its DER form (SubjectPublicKeyInfo).
enum class SignatureCheck {
    Valid,
    UnusableKey,  // not 182 lower-case hex digits, not DER, or not an EC P-256 key
    BadSignature, // the signature is malformed or does not match the data
};

SignatureCheck checkRepositorySignature(const QByteArray& data, const QByteArray& signature,
                                        const QString& publicKeyHex);
