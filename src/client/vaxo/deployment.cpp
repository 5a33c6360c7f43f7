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

QString httpsAddress(const char* key, const char* defaultValue, bool pathAllowed)
{
    QString text = value(key, defaultValue);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
        && (pathAllowed || url.path().isEmpty()) && !url.hasQuery() && !url.hasFragment())
        return text;
    qWarning().noquote() << "Deployment: refusing" << key << "that is not an https address:" << text;
    return QString();
}

QString httpsOrigin(const char* key, const char* defaultValue)
{
    return httpsAddress(key, defaultValue, false);
}

bool isLowerHex(const QString& text)
{
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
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

QString updateBaseAddress()
{
    return httpsAddress("updateBaseAddress", "https://updates.vaxo.example", true);
}

QString repositoryVerificationKey()
{
    const QString key = value("repositoryVerificationKey", "");
    if (key.size() == 182 && isLowerHex(key))
        return key;
    qWarning().noquote() << "Deployment: refusing a repositoryVerificationKey that is not 182 lower-case hexadecimal"
                            " digits (an EC P-256 public key in DER form)";
    return QString();
}

QString crashReportUploadAddress()
{
    return value("crashReportUploadAddress", "https://00000000000000000000000000000000@crash.vaxo.example/37");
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
