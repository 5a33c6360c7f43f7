/*
 * Holds the ids of written commands that still owe a finished reply, fed by the channel's signals,
 * and emits allFinished when that set goes from filled to empty.
 */
#include "app/pendingrequests.h"

#include "utils/daemonproxybase.h"
#include "utils/message.h"

namespace Vaxon {

PendingRequests::PendingRequests(Utils::DaemonProxyBase* channel, QObject* parent)
    : QObject(parent), m_channel(channel)
{
    if (channel == nullptr)
        return;
    connect(channel, &Utils::DaemonProxyBase::commandWritten, this, &PendingRequests::onWritten);
    connect(channel, &Utils::DaemonProxyBase::numberedReply, this, &PendingRequests::onReply);
    connect(channel, &Utils::DaemonProxyBase::disconnect, this, &PendingRequests::onLinkLost);
}

void PendingRequests::onWritten(quint64 id, const QString& cmd)
{
    // The service has no such command and stays silent.
    if (cmd.startsWith(QLatin1String("stopvaxo")))
        return;
    m_ids.insert(id);
}

void PendingRequests::onReply(qint64 id, const QString&, const QString& payload)
{
    // The sign is checked before the cast below, which would turn -1 into a huge id.
    if (id <= 0 || !Utils::Message::parsePayload(payload).isFinished())
        return;
    // remove gives false for an unknown or repeated id, so a set already empty emits nothing.
    if (m_ids.remove(quint64(id)) && m_ids.isEmpty())
        emit allFinished();
}

void PendingRequests::onLinkLost()
{
    const bool waited = !m_ids.isEmpty();
    m_ids.clear();
    if (waited)
        emit allFinished();
}

} // namespace Vaxon
