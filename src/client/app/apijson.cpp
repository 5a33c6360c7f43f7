/*
 * Prepares web API replies for use: readReplyJson turns a body into an object, and shownText
 * filters a text from it before it is displayed.
 */
#include "app/apijson.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

namespace Vaxon {

bool readReplyJson(const QByteArray& body, QJsonObject& object)
{
    // Cleared before any check, so a failed read cannot leave the keys of an earlier reply behind.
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
    // Names and addresses are mostly printable ASCII: nothing to look up.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; }))
        return text;
    QString shown;
    shown.reserve(text.size());
    // Counts the marks since the last ordinary character: a letter followed by six combining marks
    // keeps the first four.
    int marks = 0;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A surrogate pair is judged as one code point. The bounds check lets a high half at the
        // very end count as a lone one, which is dropped.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const uint code = pair ? QChar::surrogateToUcs4(c, text.at(i + 1)) : c.unicode();
        bool keep = true;
        switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
        case QChar::Other_Surrogate: // half of a pair, alone
            keep = false;
            break;
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            // Characters dropped between marks do not end their run.
            keep = ++marks <= kCombiningMarksInRun;
            break;
        default:
            marks = 0;
        }
        if (keep) {
            shown += c;
            if (pair)
                shown += text.at(i + 1);
        }
        // The low half was already handled with the high one, kept or dropped.
        if (pair)
            ++i;
    }
    return shown;
}

} // namespace Vaxon
