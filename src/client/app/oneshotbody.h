#pragma once

#include <QByteArray>
#include <QIODevice>

class QNetworkReply;

namespace Vaxon {

// The body of a web API request, readable once. The network layer sends a request again by
// itself when its connection closes before the answer (up to three more times, each on a new
// connection): the service would get the password again for every one of them, outside the
// caller's back-off. Rewinding this body is refused once it has been read, which ends the
// request with the connection's failure instead. A child of the reply, so it goes with it.
class OneShotBody : public QIODevice {
    Q_OBJECT
public:
    explicit OneShotBody(const QByteArray& body);

    // The reply was ended because its body would have been sent again: its connection closed
    // without an answer.
    static bool resendRefused(const QNetworkReply* reply);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_body.size(); }
    bool reset() override;
    bool seek(qint64 position) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_body;
    bool m_read = false;
    bool m_resendRefused = false;
};

} // namespace Vaxon
