#include "vaxo/pingwin2.h"

#include "platform/icmp_echo.h"

#include <QDebug>
#include <QSocketNotifier>
#include <QTimer>

#include <cstring>

namespace Vaxon {
namespace Vaxo {

namespace {

// The request data of every echo, with its terminating zero byte.
const char kRequestData[] = "Data Buffer";

// Statuses that tell why the destination could not be reached; they are worth a log line.
bool isLoggedStatus(std::uint32_t status)
{
    namespace S = platform::IcmpStatus;
    return status == S::DestNetUnreachable || status == S::DestHostUnreachable
        || status == S::DestProtocolUnreachable || status == S::PacketTooBig || status == S::TtlExpiredTransit
        || status == S::TtlExpiredReassembly || status == S::SourceQuench;
}

} // namespace

// One echo from the send until its result was delivered: the socket, the wait for the answer
// and the object that carries the result out.
class PingWin2::Request : public QObject
{
public:
    Request(PingWin2* owner, const QString& address)
        : QObject(owner)
        , m_owner(owner)
        , m_address(address)
    {
        connect(&m_sender, &SenderObject::finished, owner, &PingWin2::callBackFinished, Qt::DirectConnection);
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, [this] { report(-1); });
    }

    void send(int timeoutMs)
    {
        if (const int error = m_echo.open()) {
            qCritical().noquote() << m_owner->objectName() + QStringLiteral("Unable to open ICPM handle, last error: ")
                    + QString::number(error);
            report(-1);
            return;
        }
        const std::string payload(kRequestData, sizeof kRequestData);
        if (const int error = m_echo.send(m_address.toStdString(), payload)) {
            qCritical().noquote() << m_owner->objectName() + QStringLiteral("IcmpSendEcho2: error %1\n").arg(error);
            report(-1);
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_echo.fd(), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &Request::onReadable);
        m_timeout.start(timeoutMs);
    }

private:
    void onReadable()
    {
        const auto answer = m_echo.receive();
        if (!answer)
            return;
        if (answer->status == platform::IcmpStatus::Success) {
            // Whole milliseconds, as the system counts them; but an answer within the first
            // millisecond still came and must not read as none.
            const long long millis = static_cast<long long>((answer->roundTrip.count() + 500) / 1000);
            report(millis < 1 ? 1 : millis);
            return;
        }
        if (isLoggedStatus(answer->status))
            qDebug().noquote() << QStringLiteral("Pinger: IcmpCallbackData, reply status %1").arg(answer->status);
        report(-1);
    }

    // The result leaves through the event loop, never inside the call that sent the echo.
    void report(long long value)
    {
        if (m_reported)
            return;
        m_reported = true;
        m_timeout.stop();
        m_notifier.reset();
        const bool success = value > 0;
        const uint rtt = success ? static_cast<uint>(value) : 0u;
        QMetaObject::invokeMethod(
                this,
                [this, success, rtt] {
                    emit m_sender.finished(success, rtt);
                    deleteLater();
                },
                Qt::QueuedConnection);
    }

    PingWin2* m_owner;
    QString m_address;
    platform::IcmpEcho m_echo;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_timeout;
    SenderObject m_sender;
    bool m_reported = false;
};

PingWin2::PingWin2(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("Pinger"));
}

PingWin2::~PingWin2()
{
    disconnect(this, &PingWin2::finished, nullptr, nullptr);
}

void PingWin2::ping(QString ip, int timeout)
{
    auto* request = new Request(this, ip);
    request->send(timeout);
}

void PingWin2::kill()
{
    disconnect(this, &PingWin2::finished, nullptr, nullptr);
}

void PingWin2::callBackFinished(bool success, uint rtt)
{
    emit finished(success, rtt);
}

} // namespace Vaxo
} // namespace Vaxon
