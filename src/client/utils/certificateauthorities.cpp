#include "utils/certificateauthorities.h"

#include <QDebug>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace Vaxon {
namespace Utils {

int trustCertificateAuthorities(const QString& pem)
{
    if (pem.trimmed().isEmpty())
        return 0;
    QList<QSslCertificate> added;
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem.toUtf8(), QSsl::Pem);
    for (const QSslCertificate& certificate : certificates) {
        if (!certificate.isNull())
            added.append(certificate);
    }
    if (added.isEmpty()) {
        qWarning() << "Certificate authorities: the configured text holds no PEM certificate; nothing added";
        return 0;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> trusted = configuration.caCertificates();
    // An empty list means the system's authorities are read on demand. Setting a list ends
    // that, so the system's own must be part of it or they would no longer be trusted.
    if (trusted.isEmpty())
        trusted = QSslConfiguration::systemCaCertificates();
    int count = 0;
    for (const QSslCertificate& certificate : qAsConst(added)) {
        if (trusted.contains(certificate))
            continue;
        trusted.append(certificate);
        ++count;
    }
    configuration.setCaCertificates(trusted);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return count;
}

} // namespace Utils
} // namespace Vaxon
