// The DNS-leak test: look up five fresh names under the leak-test domain, then ask the
// service which resolvers asked for them.
#include "app/networkapi.h"

#include "app/apijson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTimer>
#include <QUuid>

namespace Vaxon {

namespace {

constexpr int kIdentifiersPerPass = 5;

} // namespace

QString NetworkApi::makeLeakIdentifier()
{
    const QString first = QUuid::createUuid().toString(QUuid::Id128);
    const QString second = QUuid::createUuid().toString(QUuid::Id128);
    return (first + second.left(3)).toLower();
}

void NetworkApi::setLeakCheckActive(bool active)
{
    m_leakCheckActive = active;
    if (active)
        return;
    // The tunnel is gone: what its test would still find is of no use to the next one.
    endDnsCheck();
    emit requestDnsCheckFinished(true, QString(), 0);
}

bool NetworkApi::isDnsPassRunning() const
{
    return !m_leakIdentifiers.isEmpty() || m_dnsCheckReply;
}

void NetworkApi::endDnsPass()
{
    // Its answers would be about the resolvers as they were. Forgotten before they are
    // aborted: an aborted request reports its end at once.
    const QList<LeakEntry> lookups = m_leakIdentifiers;
    m_leakIdentifiers.clear();
    for (const LeakEntry& entry : lookups) {
        if (entry.lookup)
            entry.lookup->abort();
    }
    if (QNetworkReply* reply = m_dnsCheckReply.data()) {
        m_dnsCheckReply.clear();
        reply->abort();
    }
}

void NetworkApi::endDnsCheck()
{
    endDnsPass();
    m_dnsRetryPending = false;
    if (m_dnsPassTimer)
        m_dnsPassTimer->stop();
}

void NetworkApi::requestDnsCheck()
{
    // A test that waits for its next pass tests the resolvers as they are then.
    if (m_dnsPassTimer && m_dnsPassTimer->isActive())
        return;
    if (!isDnsPassRunning()) {
        m_dnsAttempts = 1;
        startLeakPassSpaced();
        return;
    }
    // Asked again while a pass runs, the resolvers have changed since it began (the guard asks
    // after every fix): its answers no longer count and a fresh pass takes over, as one more
    // attempt, so that a test asked again and again still reports a lasting leak. The last
    // attempt runs to its result.
    if (m_dnsAttempts >= kAttemptLimit)
        return;
    endDnsPass();
    ++m_dnsAttempts;
    startLeakPassSpaced();
}

void NetworkApi::restartDnsCheck()
{
    ++m_dnsAttempts;
    if (isDnsPassRunning())
        return;
    startLeakPassSpaced();
}

void NetworkApi::startLeakPassSpaced()
{
    // A pass never begins sooner after the last one began or ended than a retry would.
    const qint64 since = m_dnsPassClock.isValid() ? m_dnsPassClock.elapsed() : m_timing.retryDelay;
    if (since >= m_timing.retryDelay) {
        startLeakPass();
        return;
    }
    dnsPassTimer()->start(int(m_timing.retryDelay - since));
}

QTimer* NetworkApi::dnsPassTimer()
{
    if (!m_dnsPassTimer) {
        m_dnsPassTimer = new QTimer(this);
        m_dnsPassTimer->setSingleShot(true);
        // A coarse timer may fire early, and the pass would wait again.
        m_dnsPassTimer->setTimerType(Qt::PreciseTimer);
        connect(m_dnsPassTimer, &QTimer::timeout, this, &NetworkApi::onDnsPassTimer);
    }
    return m_dnsPassTimer;
}

void NetworkApi::onDnsPassTimer()
{
    if (m_dnsRetryPending) {
        m_dnsRetryPending = false;
        restartDnsCheck();
    } else {
        startLeakPass();
    }
}

void NetworkApi::startLeakPass()
{
    m_dnsPassClock.start();
    m_leakIdentifiers.clear();
    for (int i = 0; i < kIdentifiersPerPass; ++i)
        m_leakIdentifiers.append({ makeLeakIdentifier(), false, nullptr });
    // All five are listed before the first request leaves: a lookup that fails at once must
    // not find a shorter list complete.
    const QList<LeakEntry> entries = m_leakIdentifiers;
    for (int i = 0; i < entries.size(); ++i) {
        const QUrl url(QStringLiteral("https://%1.").arg(entries.at(i).identifier) + m_leakTestDomain);
        QNetworkReply* lookup = send("GET", makeRequest(url), QByteArray(), m_timing.leakLookupTimeout);
        // Kept only while its pass is still the one running.
        if (i < m_leakIdentifiers.size() && m_leakIdentifiers.at(i).identifier == entries.at(i).identifier)
            m_leakIdentifiers[i].lookup = lookup;
    }
}

void NetworkApi::onLeakLookupFinished(const QUrl& url)
{
    QString text = url.toString();
    if (m_leakIdentifiers.isEmpty() || !text.contains(m_leakTestDomain))
        return;
    text.remove(QStringLiteral("https://"));
    text.remove(QLatin1Char('.') + m_leakTestDomain);
    bool allSeen = true;
    for (LeakEntry& entry : m_leakIdentifiers) {
        if (entry.identifier == text)
            entry.seen = true;
        allSeen = allSeen && entry.seen;
    }
    if (allSeen)
        sendDnsCheck();
}

void NetworkApi::sendDnsCheck()
{
    QStringList identifiers;
    for (const LeakEntry& entry : qAsConst(m_leakIdentifiers))
        identifiers.append(entry.identifier);
    m_leakIdentifiers.clear();
    QUrl url = m_dnsCheckUrl;
    url.setQuery(QStringLiteral("identifiers=") + identifiers.join(QLatin1Char(',')));
    m_dnsCheckReply = send("GET", makeRequest(url), QByteArray(), m_timing.leakCheckTimeout);
}

void NetworkApi::onDnsCheckReply(QNetworkReply* reply, const QByteArray& body)
{
    // Only the running pass's check counts.
    if (reply != m_dnsCheckReply.data())
        return;
    m_dnsCheckReply.clear();
    m_dnsPassClock.start();
    if (!m_leakCheckActive) {
        emit requestDnsCheckFinished(true, QString(), 0);
        return;
    }
    QJsonObject root;
    const bool success = readReplyJson(body, root) && root.value(QLatin1String("success")).toBool();
    QStringList ips;
    if (!success) {
        const QJsonArray unallowed = root.value(QLatin1String("unallowed")).toArray();
        for (const QJsonValue& entry : unallowed)
            ips.append(shownText(entry.toObject().value(QLatin1String("ip")).toString()));
    }
    if (success || m_dnsAttempts >= kAttemptLimit) {
        emit requestDnsCheckFinished(success, ips.join(QLatin1Char(',')), replyError(reply));
        return;
    }
    m_dnsRetryPending = true;
    dnsPassTimer()->start(m_timing.retryDelay);
}

} // namespace Vaxon
