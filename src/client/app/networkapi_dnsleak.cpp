// The DNS-leak test: look up five fresh names under the leak-test domain, then ask the
// service which resolvers asked for them.
#include "app/networkapi.h"

#include "app/apijson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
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
    if (!active)
        emit requestDnsCheckFinished(true, QString(), 0);
}

void NetworkApi::requestDnsCheck()
{
    // A test runs from its first pass until its result, also while its check is outstanding and
    // while it waits to retry, when no identifiers are listed. Asked again meanwhile (the guard
    // reports every fix it makes), a restart would set the attempts back and add a second chain
    // of passes, and a test that keeps finding a leak would never report it.
    if (!m_leakIdentifiers.isEmpty() || m_dnsChecksOutstanding > 0 || m_dnsRetryPending)
        return;
    m_dnsAttempts = 1;
    startLeakPass();
}

void NetworkApi::restartDnsCheck()
{
    ++m_dnsAttempts;
    if (!m_leakIdentifiers.isEmpty())
        return;
    startLeakPass();
}

void NetworkApi::startLeakPass()
{
    m_leakIdentifiers.clear();
    for (int i = 0; i < kIdentifiersPerPass; ++i)
        m_leakIdentifiers.append({ makeLeakIdentifier(), false });
    // All five are listed before the first request leaves: a lookup that fails at once must
    // not find a shorter list complete.
    const QList<LeakEntry> entries = m_leakIdentifiers;
    for (const LeakEntry& entry : entries) {
        const QUrl url(QStringLiteral("https://%1.").arg(entry.identifier) + m_leakTestDomain);
        send("GET", makeRequest(url), QByteArray(), m_timing.leakLookupTimeout);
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
    ++m_dnsChecksOutstanding;
    QUrl url = m_dnsCheckUrl;
    url.setQuery(QStringLiteral("identifiers=") + identifiers.join(QLatin1Char(',')));
    send("GET", makeRequest(url), QByteArray(), m_timing.leakCheckTimeout);
}

void NetworkApi::onDnsCheckReply(QNetworkReply* reply, const QByteArray& body)
{
    if (m_dnsChecksOutstanding > 0)
        --m_dnsChecksOutstanding;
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
            ips.append(entry.toObject().value(QLatin1String("ip")).toString());
    }
    if (success || m_dnsAttempts >= kAttemptLimit) {
        emit requestDnsCheckFinished(success, ips.join(QLatin1Char(',')), reply->error());
        return;
    }
    m_dnsRetryPending = true;
    scheduleRetry();
}

} // namespace Vaxon
