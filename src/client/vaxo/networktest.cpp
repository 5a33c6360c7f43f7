/*
 * Sends an ICMP echo for each address and gathers the answers until none is outstanding. An echo
 * stays listed in m_inFlight from send() until its answer has been handled. The answer that finds
 * itself alone there closes the batch: it sorts the results, reports them one by one and then
 * emits the joined texts.
 */
#include "vaxo/networktest.h"

#include "vaxo/pingwin2.h"

#include <QDebug>

#include <algorithm>

namespace Vaxon {
namespace Vaxo {

NetworkTest::NetworkTest(QObject* parent)
    : QObject(parent)
{
}

NetworkTest::~NetworkTest()
{
    for (const auto& entry : m_inFlight) {
        entry.second->kill();
        delete entry.second;
    }
}

bool NetworkTest::anyPingValid(const QStringList& results)
{
    for (const QString& text : results) {
        // "host:35" counts as reachable and "host:999999" does not; text without exactly one colon
        // is skipped.
        const QStringList parts = text.split(QLatin1Char(':'));
        if (parts.size() != 2)
            continue;
        // A time that does not read as a number reads as 0, as the toolkit reads it.
        if (parts.at(1).toLongLong() < kUnreachable)
            return true;
    }
    return false;
}

void NetworkTest::getCountOfHops(QStringList list)
{
    m_resultTexts.clear();
    for (const QString& ip : list)
        send(ip);
}

void NetworkTest::getCountOfHops(QString ip)
{
    send(ip);
}

void NetworkTest::send(const QString& ip)
{
    auto* echo = new PingWin2(this);
    // Listed before the echo starts, because onPingFinished() ignores a sender it cannot find
    // here.
    m_inFlight.append(qMakePair(ip, echo));
    connect(echo, &PingWin2::finished, this, &NetworkTest::onPingFinished);
    echo->ping(ip, kEchoTimeoutMs);
}

void NetworkTest::onPingFinished(bool success, uint rtt)
{
    const auto entry = std::find_if(m_inFlight.begin(), m_inFlight.end(),
                                    [this](const QPair<QString, PingWin2*>& item) { return item.second == sender(); });
    if (entry == m_inFlight.end())
        return;
    const QString address = entry->first;
    PingWin2* echo = entry->second;

    uint time = rtt;
    if (!success) {
        time = kUnreachable;
        qDebug().noquote() << "NetworkTest: Ping finished with error. IP: " + address;
    }
    m_results.append(qMakePair(time, address));
    m_resultTexts.append(QStringLiteral("%1:%2").arg(address).arg(time));

    // This echo's own entry is still in the list, so a size of 1 means that no other is
    // outstanding.
    if (m_inFlight.size() == 1) {
        // Pairs compare by time first and by address on a tie: the fastest comes first, the
        // unreachable ones last.
        std::sort(m_results.begin(), m_results.end());
        for (const auto& result : qAsConst(m_results)) {
            qDebug().noquote() << "NetworkTest: Ping for IP: " + result.second + " - " + QString::number(result.first)
                            + "ms";
            emit countOfHops(result.second, static_cast<ushort>(result.first));
        }
        m_results.clear();
        emit lastPingFinished(m_resultTexts);
    }

    // A receiver may have started a new batch: the entry is looked up again.
    const auto done = std::find_if(m_inFlight.begin(), m_inFlight.end(),
                                   [echo](const QPair<QString, PingWin2*>& item) { return item.second == echo; });
    if (done != m_inFlight.end())
        m_inFlight.erase(done);
    echo->kill();
    // The echo is the sender of the signal being handled, so it must not be deleted before control
    // returns to it.
    echo->deleteLater();
}

} // namespace Vaxo
} // namespace Vaxon
