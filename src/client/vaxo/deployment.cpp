#include "vaxo/deployment.h"

#include "utils/certificateauthorities.h"

#include <QDebug>
#include <QSettings>
#include <QUrl>

namespace Vaxon {
namespace Vaxo {
namespace Deployment {

const char kOrganization[] = "Vaxo Labs";
const char kApplication[] = "VAXO Client";

namespace {

QString value(const char* key, const char* defaultValue)
{
    const QSettings settings(QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication));
    return settings.value(QStringLiteral("Deployment/") + QLatin1String(key), QString::fromLatin1(defaultValue))
            .toString();
}

QString httpsOrigin(const char* key, const char* defaultValue)
{
    QString text = value(key, defaultValue);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.path().isEmpty()
        && !url.hasQuery() && !url.hasFragment())
        return text;
    qWarning().noquote() << "Deployment: refusing" << key << "that is not an https address:" << text;
    return QString();
}

} // namespace

QString webSiteAddress()
{
    return value("webSiteAddress", "https://www.vaxo.example");
}

QString installerProcessName()
{
    return value("installerProcessName", "vaxo-installer");
}

QString webApiAddress()
{
    return httpsOrigin("webApiAddress", "https://api.vaxo.example");
}

QString ipv6EchoAddress()
{
    return httpsOrigin("ipv6EchoAddress", "https://ipv6.vaxo.example");
}

QString statusHost()
{
    return value("statusHost", "status.vaxo.example");
}

QString probeServerAddress()
{
    return value("probeServerAddress", "192.0.2.1");
}

QString leakTestDomain()
{
    return value("leakTestDomain", "dnsleak.vaxo.example");
}

QString webCertificateAuthority()
{
    return value("webCertificateAuthority", "");
}

void trustWebCertificateAuthority()
{
    Utils::trustCertificateAuthorities(webCertificateAuthority());
}

} // namespace Deployment
} // namespace Vaxo
} // namespace Vaxon
