#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace Vaxon {

// How every web API reply is read: false for an empty body or one that is not a JSON
// document; otherwise true with the document's object (empty when the document holds none),
// whose missing keys then read as false, 0 or empty.
bool readReplyJson(const QByteArray& body, QJsonObject& object);

// A text of a reply as the pages may show it: without the characters that open or close a
// direction of writing (embeddings, overrides, isolates), which would run on into the page's own
// text around it (an unclosed right-to-left override turns "12% load" around).
QString shownText(const QString& text);

} // namespace Vaxon
