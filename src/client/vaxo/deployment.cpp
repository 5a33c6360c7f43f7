#include "vaxo/deployment.h"

#include <QSettings>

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

} // namespace

QString webSiteAddress()
{
    return value("webSiteAddress", "https://www.vaxo.example");
}

} // namespace Deployment
} // namespace Vaxo
} // namespace Vaxon
