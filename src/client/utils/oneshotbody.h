#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QNetworkReply>

class QNetworkAccessManager;
class QNetworkRequest;

namespace Vaxon {

// The body of a request that must not go out more often than the caller sends it (a form with
// the password, a crash report). The network layer sends a request again by itself when its
// connection closes before the answer, up to three more times, each on a new connection: the
// server would get it again for every one of them, outside the caller's back-off. This body lets
// it do so once, and only when the request went on a connection kept from an earlier one: the
// server, or a NAT or firewall on the way, may have closed that connection without the close
// reaching us, and the request never arrived (HTTP clients send such a request once more on a
// new connection). On a connection made for the request a close before the answer is the
// server's own: rewinding the body is refused then, which ends the request with the
// connection's failure. A child of its reply, so it goes with it. It has no signals or slots
// of its own, so no meta-object: its reply finds it among its children by its type.
class OneShotBody : public QIODevice {
public:
    // Sends `body` with `method` (POST, PUT or another method with a body) through `manager`.
    static QNetworkReply* send(QNetworkAccessManager* manager, const QByteArray& method,
                               const QNetworkRequest& request, const QByteArray& body);
    // The reply's error: a body refused another send means the connection closed without an
    // answer (the network layer reports its own refusal to send it again).
    static QNetworkReply::NetworkError error(const QNetworkReply* reply);
    static bool resendRefused(const QNetworkReply* reply);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_body.size(); }
    bool reset() override;
    bool seek(qint64 position) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    explicit OneShotBody(const QByteArray& body);

    QByteArray m_body;
    bool m_read = false;
    // A connection was made for the request (a TLS handshake on its behalf).
    bool m_ownConnection = false;
    bool m_sentAgain = false;
    bool m_resendRefused = false;
};

} // namespace Vaxon
