#include "utils/certificateauthorities.h"

#include <QDebug>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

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
    const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    QList<QSslCertificate> fresh;
    for (const QSslCertificate& certificate : qAsConst(added)) {
        if (!trusted.contains(certificate) && !fresh.contains(certificate))
            fresh.append(certificate);
    }
    // Added this way, the system's authorities stay where they are: OpenSSL looks each one up
    // in the system's folder when a handshake needs it. Its replacement in Qt 5.15
    // (QSslConfiguration::addCaCertificates) turns that off, so the whole store would have to
    // be read and parsed into this process to keep trusting it (about 2 MB held for its life).
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QSslSocket::addDefaultCaCertificates(fresh);
    QT_WARNING_POP
    return fresh.size();
}

} // namespace Utils
} // namespace Vaxon
