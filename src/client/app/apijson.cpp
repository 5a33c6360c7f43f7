#include "app/apijson.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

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

QString shownText(const QString& text)
{
    const auto isDirectionControl = [](QChar c) {
        const ushort u = c.unicode();
        return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    };
    if (std::none_of(text.cbegin(), text.cend(), isDirectionControl))
        return text;
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (!isDirectionControl(c))
            shown += c;
    }
    return shown;
}

} // namespace Vaxon
