#include "app/apijson.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace Vaxon {

bool readReplyJson(const QByteArray& body, QJsonObject& object)
{
    object = QJsonObject();
    if (body.isEmpty())
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return false;
    object = document.object();
    return true;
}

} // namespace Vaxon
