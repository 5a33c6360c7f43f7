#pragma once

#include <QObject>

class QNetworkReply;

namespace Vaxon {

// Bounds the body of one reply: a reply that says or turns out to be larger than the limit is
// aborted as soon as that shows, which ends it with "operation canceled" (error 5) like a
// time-out, before the body fills the memory; the caller's log says why. A child of the reply,
// so it goes with it.
class ReplySizeLimit : public QObject {
    Q_OBJECT
public:
    ReplySizeLimit(QNetworkReply* reply, qint64 maxBytes);

    // The limit a reply was aborted for; 0 when it was not.
    static qint64 exceededLimit(const QNetworkReply* reply);

private:
    void check(qint64 bytes);

    QNetworkReply* m_reply;
    qint64 m_maxBytes;
    bool m_exceeded = false;
};

} // namespace Vaxon
