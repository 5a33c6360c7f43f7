#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace Vaxon {

// How every web API reply is read: false for an empty body or one that is not a JSON
// document; otherwise true with the document's object (empty when the document holds none),
// whose missing keys then read as false, 0 or empty.
bool readReplyJson(const QByteArray& body, QJsonObject& object);

} // namespace Vaxon
