/*
 * Builds a form body in the order of the given fields, and offers the same value encoding on its
 * own as text.
 */
#include "app/webform.h"

#include <QUrl>

namespace Vaxon {

QString preEncode(const QString& value)
{
    // Percent-encoded output is pure ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QByteArray encodeForm(const FormFields& fields)
{
    QByteArray body;
    for (const auto& field : fields) {
        if (!body.isEmpty())
            body.append('&');
        body.append(field.first.toUtf8());
        body.append('=');
        body.append(QUrl::toPercentEncoding(field.second));
    }
    return body;
}

} // namespace Vaxon
