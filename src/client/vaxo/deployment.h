#pragma once

#include <QString>
#include <QStringList>

namespace Vaxon {
namespace Vaxo {

// Values that belong to a deployment of the client rather than to the program. Each is a setting
// in the "Deployment" group of the client's settings (the user's file first, then the system
// one under /etc/xdg); the default is the value this build ships with.
namespace Deployment {

extern const char kOrganization[];
extern const char kApplication[];

// The service's web site; also the credential-store account of the user's credentials.
QString webSiteAddress();

// The name the pages show for the service ("<name> is experiencing issues."): the setting
// when there is one, else the web site's host without a leading "www.".
QString serviceName();

// The address the pages ask users to write to while the web site (and with it the support
// form) is down.
QString supportEmailAddress();

// The page of the web site where the account's WireGuard keys are managed.
QString keyManagementPageAddress();

// The service's DNS servers written into WireGuard configurations: two IPv4 and two IPv6
// addresses. A value that is not a list of exactly two addresses of its family is refused
// (logged) and the empty list returned.
QStringList serviceDnsIPv4();
QStringList serviceDnsIPv6();

// The HTTPS origin of the service's web API. Every account call carries the password, so a
// value that is not an https address with a host is refused (logged) and the empty text
// returned: the calls then fail instead of sending credentials in the clear.
QString webApiAddress();
// The HTTPS origin of the host, reachable only over IPv6, that answers "/ip" with the
// caller's address; refused like the API address when it is not https.
QString ipv6EchoAddress();
// The host name of the service's status page (looked up by the connectivity check).
QString statusHost();
// The IPv4 address, as text, of one of the service's servers (looked up by the probe).
QString probeServerAddress();
// The DNS domain of the service's leak-test name servers; any label under it resolves.
QString leakTestDomain();
// The HTTPS address (a path may follow the host) of the file server that holds the update
// repositories; refused like the API address when it is not https.
QString updateBaseAddress();
// The public key that signs the update repositories, handed to the maintenance tool: 182
// lower-case hexadecimal digits, an EC P-256 public key in DER form. Nothing else is accepted
// (logged, empty text returned), and no key ships with the build: without one the tool refuses
// every repository.
QString repositoryVerificationKey();
// The crash-report collector's project address ("https://<project key>@<host>/<project>").
// Never logged, not even when it is malformed (the crash kit then refuses to start).
QString crashReportUploadAddress();
// Extra certificate authorities (PEM) trusted for the web API, the web site, the update server
// and the crash-report collector besides the system's; empty in a normal deployment. Test
// networks put their own CA here.
QString webCertificateAuthority();
// The program name of the client's installer; the desktop program does not start while a
// process of the user runs it.
QString installerProcessName();
// Makes the authorities of webCertificateAuthority trusted by every TLS connection of this
// process, beside the system's. Repeating it changes nothing.
void trustWebCertificateAuthority();

} // namespace Deployment
} // namespace Vaxo
} // namespace Vaxon
