// The connection vote, the support message and the public address calls.
#include "app/networkapi.h"

#include "app/apijson.h"

#include <QJsonObject>
#include <QNetworkReply>

namespace Vaxon {

// Sends the connection vote, the support message and the public address requests, and reports each
// outcome by signal. Vote and support replies are reported at once, whatever they say. The address
// calls instead count attempts: a failed reply below kAttemptLimit sets the pending flag of its
// address family and schedules a retry, so the caller hears nothing until a success or the last
// attempt.
void NetworkApi::requestConnectionFeedback(QString userName, QString email, bool goodFeedback, QString message)
{
    const FormFields form = { { QStringLiteral("username"), userName },
                              { QStringLiteral("email"), email },
                              { QStringLiteral("vote"), goodFeedback ? QStringLiteral("1") : QStringLiteral("0") },
                              { QStringLiteral("message"), message } };
    send("POST", makeRequest(m_voteUrl, Headers::Standard, true), encodeForm(form), m_timing.standardTimeout);
}

void NetworkApi::requestSupportMessage(QString userName, QString email, QString message,
                                       QMap<QString, QString> settingsMap)
{
    FormFields form = { { QStringLiteral("username"), userName },
                        { QStringLiteral("email"), email },
                        { QStringLiteral("message"), message } };
    // The settings follow the three fixed fields in key order, as QMap iterates sorted. Only the
    // exact texts "true" and "false" become "1" and "0"; "True" is sent unchanged.
    for (auto it = settingsMap.cbegin(); it != settingsMap.cend(); ++it) {
        QString value = it.value();
        if (value == QLatin1String("true"))
            value = QStringLiteral("1");
        else if (value == QLatin1String("false"))
            value = QStringLiteral("0");
        form.append({ it.key(), value });
    }
    send("POST", makeRequest(m_supportUrl, Headers::SupportOnly, true), encodeForm(form), m_timing.standardTimeout);
}

void NetworkApi::onVoteReply(QNetworkReply* reply, const QByteArray& body)
{
    QJsonObject root;
    const bool success = readReplyJson(body, root) && root.value(QLatin1String("success")).toBool();
    emit requestConnectionFeedbackFinished(success, replyError(reply));
}

void NetworkApi::onSupportReply(QNetworkReply* reply, const QByteArray& body)
{
    QJsonObject root;
    const bool success = readReplyJson(body, root) && root.value(QLatin1String("success")).toBool();
    emit requestSupportMessageFinished(success, replyError(reply));
}

void NetworkApi::requestIpv4Address()
{
    // The request sent here is attempt 1. A retry has to go through sendIpv4Request instead, since
    // starting here would reset the count and the limit would never be reached.
    m_ipv4Attempts = 1;
    sendIpv4Request();
}

void NetworkApi::requestIpv6Address()
{
    m_ipv6Attempts = 1;
    sendIpv6Request();
}

void NetworkApi::sendIpv4Request()
{
    send("GET", makeRequest(m_ipv4Url), QByteArray(), m_timing.addressTimeout);
}

void NetworkApi::sendIpv6Request()
{
    send("GET", makeRequest(m_ipv6Url), QByteArray(), m_timing.addressTimeout);
}

void NetworkApi::onIpv4Reply(QNetworkReply* reply, const QByteArray& body)
{
    QJsonObject root;
    const bool success = readReplyJson(body, root) && root.value(QLatin1String("success")).toBool();
    // The address is taken only from a successful answer, so a failure reports an empty one.
    const QString ip = success ? shownText(root.value(QLatin1String("ip")).toString()) : QString();
    if (success || m_ipv4Attempts >= kAttemptLimit) {
        emit requestIpv4AddressFinished(success, ip, replyError(reply));
        return;
    }
    // Both address families share scheduleRetry; the flag records which of them is due.
    m_ipv4RetryPending = true;
    scheduleRetry();
}

// Counts attempts like onIpv4Reply but judges the answer differently: there is no success field to
// check, so a body that reads as JSON is enough, and the address comes from "origin".
void NetworkApi::onIpv6Reply(QNetworkReply* reply, const QByteArray& body)
{
    QJsonObject root;
    const bool success = readReplyJson(body, root);
    const QString ip = shownText(root.value(QLatin1String("origin")).toString());
    if (success || m_ipv6Attempts >= kAttemptLimit) {
        emit requestIpv6AddressFinished(success, ip, replyError(reply));
        return;
    }
    // Separate from the IPv4 flag, so both addresses can wait for a retry at the same time.
    m_ipv6RetryPending = true;
    scheduleRetry();
}

} // namespace Vaxon
