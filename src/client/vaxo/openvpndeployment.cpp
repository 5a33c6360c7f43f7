/*
 * Reads the OpenVPN certificate, static key and special server address from the "Deployment" group
 * of the application's settings; the store is opened on each call, and a missing value comes back
 * as an empty string.
 */
#include "vaxo/openvpndeployment.h"

#include "vaxo/deployment.h"

#include <QSettings>

namespace Vaxon {
namespace Vaxo {
namespace Deployment {

namespace {

QString openVpnValue(const char* key)
{
    const QSettings settings(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
    return settings.value(QStringLiteral("Deployment/") + QLatin1String(key)).toString();
}

} // namespace

QString openVpnCertificateAuthority()
{
    return openVpnValue("openVpnCertificateAuthority");
}

QString openVpnStaticKey()
{
    return openVpnValue("openVpnStaticKey");
}

QString specialServerAddress()
{
    return openVpnValue("specialServerAddress");
}

} // namespace Deployment
} // namespace Vaxo
} // namespace Vaxon
