#include "app/oneshotbody.h"

#include <QNetworkReply>

#include <algorithm>
#include <cstring>

namespace Vaxon {

OneShotBody::OneShotBody(const QByteArray& body)
    : m_body(body)
{
    // Unbuffered: every read comes from readData at pos(), as QBuffer does it.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool OneShotBody::resendRefused(const QNetworkReply* reply)
{
    const auto* body = reply ? reply->findChild<OneShotBody*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return body && body->m_resendRefused;
}

bool OneShotBody::reset()
{
    return seek(0);
}

bool OneShotBody::seek(qint64 position)
{
    // Going back over bytes already handed out would send them again.
    if (m_read && position < pos()) {
        m_resendRefused = true;
        return false;
    }
    return QIODevice::seek(position);
}

qint64 OneShotBody::readData(char* data, qint64 maxSize)
{
    const qint64 count = std::min<qint64>(maxSize, m_body.size() - pos());
    if (count <= 0)
        return count < 0 ? -1 : 0;
    std::memcpy(data, m_body.constData() + pos(), size_t(count));
    m_read = true;
    return count;
}

} // namespace Vaxon
