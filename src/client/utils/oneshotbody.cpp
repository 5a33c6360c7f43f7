#include "utils/oneshotbody.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

#include <algorithm>
#include <cstring>

namespace Vaxon {

OneShotBody::OneShotBody(const QByteArray& body)
    : m_body(body)
{
    // Unbuffered: every read comes from readData at pos(), as QBuffer does it.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

QNetworkReply* OneShotBody::send(QNetworkAccessManager* manager, const QByteArray& method,
                                 const QNetworkRequest& request, const QByteArray& body)
{
    auto* once = new OneShotBody(body);
    QNetworkReply* reply = nullptr;
    if (method == "POST")
        reply = manager->post(request, once);
    else if (method == "PUT")
        reply = manager->put(request, once);
    else
        reply = manager->sendCustomRequest(request, method, once);
    once->setParent(reply);
    // The network layer works in a thread of its own and tells of a handshake before it asks
    // for the body sent over that connection, so this is known before any rewind.
    connect(reply, &QNetworkReply::encrypted, once, [once] { once->m_ownConnection = true; });
    return reply;
}

bool OneShotBody::resendRefused(const QNetworkReply* reply)
{
    if (reply == nullptr)
        return false;
    for (const QObject* child : reply->children()) {
        if (const auto* body = dynamic_cast<const OneShotBody*>(child))
            return body->m_resendRefused;
    }
    return false;
}

QNetworkReply::NetworkError OneShotBody::error(const QNetworkReply* reply)
{
    return resendRefused(reply) ? QNetworkReply::RemoteHostClosedError : reply->error();
}

bool OneShotBody::reset()
{
    return seek(0);
}

bool OneShotBody::seek(qint64 position)
{
    // Going back over bytes already handed out sends them again.
    if (m_read && position < pos()) {
        if (m_ownConnection || m_sentAgain) {
            m_resendRefused = true;
            return false;
        }
        m_sentAgain = true;
        m_read = false;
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
