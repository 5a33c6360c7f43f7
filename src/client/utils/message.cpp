/*
 * Reads a service reply in two steps, each returning a new Message. parse() fills the number,
 * command and payload but leaves the status at None, so isValid() is false on its result and an
 * empty command() marks a failure. parsePayload() fills only the status and code.
 */
#include "utils/message.h"

#include <QDebug>
#include <QStringList>

namespace Vaxon {
namespace Utils {

Message Message::parse(const QString& text)
{
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma < 0 || comma == text.size() - 1)
        return Message();

    Message message;
    bool readable = false;
    message.m_id = text.left(comma).toLongLong(&readable);
    if (!readable)
        message.m_id = 0;
    message.m_rest = text.mid(comma + 1);

    const QString separator = QStringLiteral("::");
    // Only the first separator splits: "7,bin/setdns::STARTED::status::0" gives the command
    // "setdns" and the payload "STARTED::status::0".
    const int split = message.m_rest.indexOf(separator);
    const QString head = split < 0 ? message.m_rest : message.m_rest.left(split);
    const QString command = head.mid(head.lastIndexOf(QLatin1Char('/')) + 1);
    if (head.isEmpty() || command.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Message: unknown command:") << message.m_rest;
        return Message();
    }
    message.m_command = command;
    if (split >= 0)
        message.m_payload = message.m_rest.mid(split + separator.size());
    return message;
}

Message Message::parsePayload(const QString& payload)
{
    const QStringList parts = payload.split(QStringLiteral("::"), Qt::KeepEmptyParts);
    const bool statusWord = !parts.isEmpty()
            && (parts.first() == QLatin1String("FINISHED") || parts.first() == QLatin1String("STARTED"));
    // A status word needs exactly three parts, as in "FINISHED::status::3" with code 3; other
    // output needs two or more and returns with status None, which RemoteProcess ignores.
    if (parts.size() < 2 || (statusWord && parts.size() != 3)) {
        qWarning().noquote() << QStringLiteral("Message: wrong output payload:") << payload;
        return Message();
    }

    Message message;
    if (!statusWord)
        return message;
    message.m_status = parts.first() == QLatin1String("FINISHED") ? Finished : Started;
    bool readable = false;
    message.m_code = parts.at(2).toInt(&readable);
    if (!readable)
        message.m_code = 0;
    return message;
}

} // namespace Utils
} // namespace Vaxon
