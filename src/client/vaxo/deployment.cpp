/*
 * Supplies the addresses, names and keys that tie the client to one deployment. The getters read
 * the application's settings at each call and use a built-in default when the key is absent. Where
 * a getter checks the form of its value, a refused one gives a warning and an empty result, not
 * the default, so callers must handle empty.
 */
#include "vaxo/deployment.h"

#include "utils/certificateauthorities.h"

#include <QDebug>
#include <QHostAddress>
#include <QSettings>
#include <QUrl>

#include <algorithm>

namespace Vaxon {
namespace Vaxo {
namespace Deployment {

const char kOrganization[] = "Vaxo Labs";
const char kApplication[] = "VAXO Client";

namespace {

// The default replaces only an absent key: one that is set to an empty text yields that empty
// text.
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
    // Strict parsing refuses a malformed address, where the tolerant default would try to repair
    // it.
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()
        && (pathAllowed || url.path().isEmpty()) && !url.hasQuery() && !url.hasFragment())
        return text;
    qWarning().noquote() << "Deployment: refusing" << key << "that is not an https address:" << text;
    return QString();
}

// Two addresses of one family, as "a, b" or "a,b".
QStringList addressPair(const char* key, const char* defaultValue, QAbstractSocket::NetworkLayerProtocol family)
{
    const QString text = value(key, defaultValue);
    QStringList addresses;
    for (const QString& part : text.split(QLatin1Char(',')))
        addresses << part.trimmed();
    const bool fits = addresses.size() == 2 && std::all_of(addresses.begin(), addresses.end(), [family](const QString& a) {
        const QHostAddress address(a);
        return !address.isNull() && address.protocol() == family && address.toString() == a;
    });
    if (fits)
        return addresses;
    qWarning().noquote() << "Deployment: refusing" << key << "that is not two addresses:" << text;
    return QStringList();
}

QString httpsOrigin(const char* key, const char* defaultValue)
{
    return httpsAddress(key, defaultValue, false);
}

// An empty text passes, so the caller has to check the length itself.
bool isLowerHex(const QString& text)
{
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

} // namespace

QString keyManagementPageAddress()
{
    QString site = webSiteAddress();
    // webSiteAddress() returns the setting as it stands, so a trailing slash is cut here to avoid
    // a double one in the result.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site + QStringLiteral("/account/wireguard/keys");
}

QStringList serviceDnsIPv4()
{
    return addressPair("serviceDnsIPv4", "10.255.0.1, 10.255.0.2", QAbstractSocket::IPv4Protocol);
}

QStringList serviceDnsIPv6()
{
    return addressPair("serviceDnsIPv6", "fd00:ff::1, fd00:ff::2", QAbstractSocket::IPv6Protocol);
}

QString webSiteAddress()
{
    return value("webSiteAddress", "https://www.vaxo.example");
}

QString serviceName()
{
    const QString name = value("serviceName", "").trimmed();
    if (!name.isEmpty())
        return name;
    QString host = QUrl(webSiteAddress()).host();
    if (host.startsWith(QLatin1String("www.")))
        host.remove(0, 4);
    return host;
}

QString supportEmailAddress()
{
    return value("supportEmailAddress", "support@vaxo.example").trimmed();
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
    // Two digits a byte make this a 91-byte key. The default is empty, so a deployment that sets
    // no key takes the refusal below as well.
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
