#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace Vaxon {
namespace Vaxo {

// Carries the result of one echo out of its request.
class SenderObject : public QObject
{
    Q_OBJECT

signals:
    void finished(bool success, uint rtt);
};

// Sends ICMP echoes to IPv4 addresses. Each echo reports exactly once through `finished`, always
// from the event loop, never from inside `ping`: a receiver may drop or delete this object when
// told. GUI thread.
class PingWin2 : public QObject
{
    Q_OBJECT

public:
    explicit PingWin2(QObject* parent = nullptr);
    ~PingWin2() override;

    // One echo to the dotted IPv4 `ip`; the answer counts when it comes within `timeout` ms.
    void ping(QString ip, int timeout);

signals:
    void finished(bool success, uint rtt);

public slots:
    // Nobody hears this object's results any more.
    void kill();

protected slots:
    void callBackFinished(bool success, uint rtt);

private:
    class Request;
};

} // namespace Vaxo
} // namespace Vaxon
