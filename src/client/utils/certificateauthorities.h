#pragma once

#include <QString>

namespace Vaxon {
namespace Utils {

// Adds the PEM certificates in `pem` to the authorities that every TLS connection of this
// process trusts, beside the system's own (which stay trusted). Certificate checks stay on:
// this only widens whom a check may accept. Returns how many certificates were added; none
// for an empty text, and none (with a warning) for a text that holds no readable certificate.
int trustCertificateAuthorities(const QString& pem);

} // namespace Utils
} // namespace Vaxon
