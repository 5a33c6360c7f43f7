#pragma once

#include <QString>

namespace Vaxon {
namespace Vaxo {
namespace Deployment {

// The service's OpenVPN certificate authority: one PEM certificate. Empty when the deployment
// supplies none (no OpenVPN configuration can be made then).
QString openVpnCertificateAuthority();
// The service's OpenVPN static key (version 1 format), for tls-auth and, on the special
// server, tls-crypt.
QString openVpnStaticKey();
// The one server address whose key block is used as tls-crypt; empty when there is none.
QString specialServerAddress();

} // namespace Deployment
} // namespace Vaxo
} // namespace Vaxon
