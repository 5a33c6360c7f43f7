#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTimer;

namespace Vaxon {
namespace Vaxo {

class PingWin2;

// The tunnel driver's network watch while reconnecting: one ICMP echo to the server on request,
// and a network timeout that fires when it has been running too long. GUI thread.
class Ping : public QObject
{
    Q_OBJECT

public:
    // The defaults are the service's; tests shorten them.
    struct Timing {
        int networkTimeoutMs = 40000;
        int echoTimeoutMs = 3000;
    };

    explicit Ping(QObject* parent = nullptr);
    ~Ping() override;

    void setTiming(const Timing& timing);
    const Timing& timing() const { return m_timing; }

    void startNetworkTimeout();
    void stopNetworkTimeout();
    // An echo is in flight (or waits for its turn).
    bool isPinging() const;

signals:
    void pingFinished(bool available);
    void networkTimeout();

public slots:
    void pingServer(QString ip);
    void stopPing();

private slots:
    void onPingFinished(bool success, uint rtt);
    void onTimerEvent();

private:
    void dropEcho();
    void sendEcho();

    QTimer* m_networkTimer = nullptr;
    PingWin2* m_echo = nullptr;
    Timing m_timing;
    int m_count = 5;
    // Echoes go out at most once per echo timeout: a destination that fails at once (no route
    // while the network is down) must not turn the retries into a busy loop.
    QTimer* m_pace = nullptr;
    QString m_pendingAddress;
    QElapsedTimer m_lastEcho;
};

} // namespace Vaxo
} // namespace Vaxon
