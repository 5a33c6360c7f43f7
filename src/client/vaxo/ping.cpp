#include "vaxo/ping.h"

#include "vaxo/pingwin2.h"

#include <QDebug>
#include <QTimer>

namespace Vaxon {
namespace Vaxo {

Ping::Ping(QObject* parent)
    : QObject(parent)
    , m_networkTimer(new QTimer(this))
    , m_pace(new QTimer(this))
{
    m_networkTimer->setSingleShot(true);
    connect(m_networkTimer, &QTimer::timeout, this, &Ping::onTimerEvent);
    m_pace->setSingleShot(true);
    // A coarse timer may fire a little early; the pace is a promise.
    m_pace->setTimerType(Qt::PreciseTimer);
    connect(m_pace, &QTimer::timeout, this, &Ping::sendEcho);
}

Ping::~Ping()
{
    dropEcho();
}

void Ping::setTiming(const Timing& timing)
{
    m_timing = timing;
}

bool Ping::isPinging() const
{
    return m_echo != nullptr || m_pace->isActive();
}

void Ping::dropEcho()
{
    m_pace->stop();
    if (!m_echo)
        return;
    PingWin2* echo = m_echo;
    m_echo = nullptr;
    echo->disconnect(this);
    echo->kill();
    // Its result may be on its way through the event loop; it dies with the object.
    echo->deleteLater();
}

void Ping::pingServer(QString ip)
{
    dropEcho();
    m_pendingAddress = ip;
    const qint64 sinceLast = m_lastEcho.isValid() ? m_lastEcho.elapsed() : m_timing.echoTimeoutMs;
    if (sinceLast < m_timing.echoTimeoutMs) {
        m_pace->start(static_cast<int>(m_timing.echoTimeoutMs - sinceLast));
        return;
    }
    sendEcho();
}

void Ping::sendEcho()
{
    qDebug().noquote() << QStringLiteral("Ping: Ping request for %1, count %2, timeout (sec) %3")
                                  .arg(m_pendingAddress)
                                  .arg(m_count)
                                  .arg(m_timing.echoTimeoutMs);
    m_echo = new PingWin2(this);
    connect(m_echo, &PingWin2::finished, this, &Ping::onPingFinished);
    m_lastEcho.start();
    m_echo->ping(m_pendingAddress, m_timing.echoTimeoutMs);
}

void Ping::onPingFinished(bool success, uint rtt)
{
    Q_UNUSED(rtt)
    // Taken before the news goes out: a receiver may start the next echo (dropping this one)
    // or let it wait for its turn.
    PingWin2* const finished = m_echo;
    qDebug().noquote() << "Ping: Process finished, status" << (success ? "true" : "false");
    emit pingFinished(success);
    if (finished != nullptr && finished == m_echo)
        dropEcho();
}

void Ping::stopPing()
{
    dropEcho();
}

void Ping::startNetworkTimeout()
{
    if (m_networkTimer->isActive()) {
        m_networkTimer->stop();
        qDebug().noquote() << "Ping: Network timeout timer stopped";
    }
    m_networkTimer->start(m_timing.networkTimeoutMs);
    qDebug().noquote() << "Ping: Network timeout timer started";
}

void Ping::stopNetworkTimeout()
{
    if (!m_networkTimer->isActive())
        return;
    m_networkTimer->stop();
    qDebug().noquote() << "Ping: Network timeout timer stopped";
}

void Ping::onTimerEvent()
{
    emit networkTimeout();
    qDebug().noquote() << "Ping: Network timeout event";
}

} // namespace Vaxo
} // namespace Vaxon
