#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace Vaxon {

// How every web API reply is read: false for an empty body or one that is not a JSON
// document; otherwise true with the document's object (empty when the document holds none),
// whose missing keys then read as false, 0 or empty.
bool readReplyJson(const QByteArray& body, QJsonObject& object);

// A text of a reply as the pages may show it: without the characters that act instead of being
// drawn, control and format characters and the line and paragraph separators (an override or a
// right-to-left mark turns the row around, a separator splits it, BEL or ESC draws a box), and
// with at most kCombiningMarksInRun combining marks in a row (thousands draw over the rows
// around).
constexpr int kCombiningMarksInRun = 4;
QString shownText(const QString& text);

} // namespace Vaxon
