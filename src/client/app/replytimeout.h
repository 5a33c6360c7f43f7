#pragma once

#include <QBasicTimer>
#include <QObject>

class QNetworkReply;

namespace Vaxon {

// Watchdog of one web API request: closes the reply when it is still running after the
// request's time-out, which ends it with "operation canceled" (error 5). A child of the
// reply, so it goes with it.
class ReplyTimeout : public QObject {
    Q_OBJECT
public:
    ReplyTimeout(QNetworkReply* reply, int milliseconds);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    QBasicTimer m_timer;
};

} // namespace Vaxon
