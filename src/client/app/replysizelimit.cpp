#include "app/replysizelimit.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace Vaxon {

ReplySizeLimit::ReplySizeLimit(QNetworkReply* reply, qint64 maxBytes)
    : QObject(reply)
    , m_reply(reply)
    , m_maxBytes(maxBytes)
{
    // The announced length ends it before the body comes; the bytes that came end a reply
    // without one (or one that says less than it sends).
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            check(length.toLongLong());
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) { check(received); });
}

void ReplySizeLimit::check(qint64 bytes)
{
    if (m_exceeded || bytes <= m_maxBytes || !m_reply->isRunning())
        return;
    m_exceeded = true;
    m_reply->abort();
}

qint64 ReplySizeLimit::exceededLimit(const QNetworkReply* reply)
{
    const auto* limit = reply ? reply->findChild<ReplySizeLimit*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return limit && limit->m_exceeded ? limit->m_maxBytes : 0;
}

} // namespace Vaxon
