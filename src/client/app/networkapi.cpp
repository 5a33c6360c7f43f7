// The frame every web API request shares: endpoints, headers, sending with the watchdog, the
// reply dispatcher and its log, the connectivity check and the maintenance-mode pings.
#include "app/networkapi.h"

#include "app/replysizelimit.h"
#include "app/replytimeout.h"
#include "app/userinfo.h"
#include "platform/tcp_link.h"
#include "utils/host.h"
#include "utils/oneshotbody.h"
#include "vaxo/deployment.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator64>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>

namespace Vaxon {

namespace {

const char kApplicationVersion[] = VAXO_APP_VERSION;
const int kLoggedBodyBytes = 100;
// The error text can hold the reason phrase of the service's status line.
const int kLoggedErrorCharacters = 300;

// "no" for Norway (whose locales name the language nb or nn); otherwise the language part
// of the system locale's name.
QString localeWord()
{
    const QLocale locale = QLocale::system();
    if (locale.country() == QLocale::Norway)
        return QStringLiteral("no");
    return locale.name().section(QLatin1Char('_'), 0, 0).toLower();
}

// Bodies come from outside: control characters are shown escaped so that a body cannot make
// up log lines of its own.
QString escapedForLog(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    const QString decoded = QString::fromUtf8(bytes);
    for (const QChar c : decoded) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            text += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            text += c;
    }
    return text;
}

Host::Targets hostTargets()
{
    return { Vaxo::Deployment::webSiteAddress(), Vaxo::Deployment::probeServerAddress(),
             Vaxo::Deployment::leakTestDomain() };
}

} // namespace

NetworkApi::NetworkApi(QObject* parent)
    : QObject(parent)
{
    Vaxo::Deployment::trustWebCertificateAuthority();
    m_apiAddress = Vaxo::Deployment::webApiAddress();
    m_leakTestDomain = Vaxo::Deployment::leakTestDomain();
    m_statusHost = Vaxo::Deployment::statusHost();
    const QString api = m_apiAddress;
    m_serverListUrl = QUrl(api + QStringLiteral("/v2/api/client/entry"));
    m_loginUrl = QUrl(api + QStringLiteral("/v2/api/client/"));
    m_accountSettingsUrl = QUrl(api + QStringLiteral("/v2/api/client/user"));
    m_voteUrl = QUrl(api + QStringLiteral("/v3/api/client/vote"));
    m_supportUrl = QUrl(api + QStringLiteral("/v3/api/client/support"));
    m_ipv4Url = QUrl(api + QStringLiteral("/v2/api/client/ptr"));
    m_ipv6Url = QUrl(Vaxo::Deployment::ipv6EchoAddress() + QStringLiteral("/ip"));
    m_dnsCheckUrl = QUrl(api + QStringLiteral("/v2/api/dnsleak"));
    m_keyAddUrl = QUrl(api + QStringLiteral("/v3/api/keys"));

    qRegisterMetaType<uint32_t>("uint32_t");
    m_host = new Host(hostTargets(), this);
    m_manager = new QNetworkAccessManager(this);
    m_userInfo = new UserInfo(this);
    setObjectName(QStringLiteral("NetworkApi"));
    m_locale = localeWord();
    m_platform = QStringLiteral("%1 %2").arg(QSysInfo::productType(), QSysInfo::productVersion());
    m_software = QStringLiteral("%1 %2(%3) %4")
                         .arg(QSysInfo::productType(), QSysInfo::productVersion(),
                              QSysInfo::currentCpuArchitecture(), QLatin1String(kApplicationVersion));

    connect(m_host, &Host::lookedUp, this, &NetworkApi::onLookedUpFinished);
    connect(m_manager, &QNetworkAccessManager::finished, this, &NetworkApi::onFinished);
    // The toolkit writes a request's header and body apart: on a connection kept for the next
    // request, the body would wait for the service's delayed acknowledgement of the header.
    connect(m_manager, &QNetworkAccessManager::encrypted, this,
            [](QNetworkReply* reply) { platform::sendPromptly(quint16(reply->url().port(443))); });
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    // The manager must never refuse a request on its own judgement of the network: the
    // service's answer (or its absence) is what the callers act on.
    connect(m_manager, &QNetworkAccessManager::networkAccessibleChanged, this,
            &NetworkApi::onNetworkAccessibleChanged);
    QT_WARNING_POP
    onNetworkAccessibleChanged();

    m_clock.start();
    m_loginRetry.setSingleShot(true);
    connect(&m_loginRetry, &QTimer::timeout, this, &NetworkApi::sendDeferredLogin);
    m_serverListRetry.setSingleShot(true);
    connect(&m_serverListRetry, &QTimer::timeout, this, &NetworkApi::requestAllDataCenterServers);
    m_maintenancePing.setSingleShot(true);
    m_maintenancePing.setInterval(kMaintenancePingDelay);
    connect(&m_maintenancePing, &QTimer::timeout, this, &NetworkApi::onPingDataCentersInMaintenanceMode);
}

NetworkApi::~NetworkApi() = default;

void NetworkApi::setTiming(const Timing& timing)
{
    m_timing = timing;
    m_serverListFailures.setWaits(m_timing.serverListRetryFirst, m_timing.serverListRetryLimit);
    m_loginFailures.setWaits(m_timing.loginRetryFirst, m_timing.loginRetryLimit);
}

int NetworkApi::retryAfterMs(const QNetworkReply* reply)
{
    // Either a number of seconds or an HTTP date.
    const QByteArray value = reply->rawHeader("Retry-After").trimmed();
    if (value.isEmpty())
        return 0;
    if (std::all_of(value.cbegin(), value.cend(), [](char c) { return c >= '0' && c <= '9'; })) {
        bool fits = false;
        const qint64 seconds = value.toLongLong(&fits);
        // A number too large to read is as far off as any other large one.
        return fits ? int(std::clamp<qint64>(seconds, 0, kRetryAfterLimitMs / 1000) * 1000) : kRetryAfterLimitMs;
    }
    QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(value), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    when.setTimeSpec(Qt::UTC);
    return when.isValid() ? int(std::clamp<qint64>(QDateTime::currentDateTimeUtc().msecsTo(when), 0, kRetryAfterLimitMs))
                          : 0;
}

void NetworkApi::setPingTest(QObject* pingTest)
{
    m_pingTest.reset(pingTest);
    if (pingTest)
        connect(pingTest, SIGNAL(lastPingFinished(QStringList)), this, SLOT(onLastPingFinished(QStringList)));
}

void NetworkApi::onNetworkAccessibleChanged()
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    if (m_manager->networkAccessible() != QNetworkAccessManager::Accessible)
        m_manager->setNetworkAccessible(QNetworkAccessManager::Accessible);
    QT_WARNING_POP
}

QString NetworkApi::bracketKey(const QString& name, const QString& key)
{
    return name + QStringLiteral("%5B") + key + QStringLiteral("%5D");
}

QNetworkRequest NetworkApi::makeRequest(const QUrl& url, Headers headers, bool form) const
{
    QNetworkRequest request(url);
    if (headers == Headers::Standard) {
        request.setRawHeader("Vaxo-App-Locale", m_locale.toUtf8());
        request.setRawHeader("Vaxo-App-Platform", m_platform.toUtf8());
    }
    request.setRawHeader("Vaxo-Software", m_software.toUtf8());
    request.setRawHeader("Accept", "application/json");
    if (form)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    return request;
}

QNetworkReply* NetworkApi::send(const QByteArray& method, const QNetworkRequest& request, const QByteArray& body,
                                int timeout, qint64 maxBytes)
{
    // Forms carry the password: each leaves once per request, and once more only when a kept
    // connection failed under it, never again by the network layer's own resends.
    QNetworkReply* reply =
            method == "GET" ? m_manager->get(request) : OneShotBody::send(m_manager, method, request, body);
    new ReplyTimeout(reply, timeout);
    new ReplySizeLimit(reply, maxBytes);
    return reply;
}

int NetworkApi::replyError(const QNetworkReply* reply)
{
    return OneShotBody::error(reply);
}

QString NetworkApi::replyErrorText(const QNetworkReply* reply)
{
    return OneShotBody::resendRefused(reply) ? QStringLiteral("Connection closed") : reply->errorString();
}

void NetworkApi::logReply(QNetworkReply* reply, const QByteArray& body) const
{
    const QUrl url = reply->url();
    const int error = replyError(reply);
    if (error == QNetworkReply::NoError && (url == m_serverListUrl || url == m_loginUrl))
        return;
    QString line = objectName() + QStringLiteral(": ")
                   + QStringLiteral("Finished %1, error code: %2").arg(url.toString(), QString::number(error));
    if (error != QNetworkReply::NoError)
        line += QStringLiteral(" (%1)").arg(
                escapedForLog(replyErrorText(reply).left(kLoggedErrorCharacters).toUtf8()));
    if (const qint64 limit = ReplySizeLimit::exceededLimit(reply))
        line += QStringLiteral(", larger than %1 bytes").arg(limit);
    qDebug().noquote() << line;
    if (body.size() <= kLoggedBodyBytes)
        qDebug().noquote() << escapedForLog(body);
    else
        qDebug().noquote() << escapedForLog(body.left(kLoggedBodyBytes)) + QStringLiteral("...");
}

void NetworkApi::setServiceReachable(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    m_serviceReachable = status.isValid() && status.toInt() < 500;
}

bool NetworkApi::isDnsCheck(const QUrl& url) const
{
    return url.adjusted(QUrl::RemoveQuery) == m_dnsCheckUrl;
}

void NetworkApi::onFinished(QNetworkReply* reply)
{
    const QUrl url = reply->url();
    // Account-settings replies belong to their own completions, which read and release them.
    if (url == m_accountSettingsUrl)
        return;
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    logReply(reply, body);
    const int error = replyError(reply);
    const bool readsErrorBody = url == m_loginUrl || url == m_ipv4Url || url == m_ipv6Url || url == m_supportUrl
                                || url == m_voteUrl || isDnsCheck(url);
    if (error == QNetworkReply::NoError || readsErrorBody) {
        if (url == m_serverListUrl)
            onServerListReply(reply, body);
        else if (url == m_loginUrl)
            onLoginReply(reply, body);
        else if (url == m_voteUrl)
            onVoteReply(reply, body);
        else if (url == m_supportUrl)
            onSupportReply(reply, body);
        else if (url == m_ipv4Url)
            onIpv4Reply(reply, body);
        else if (url == m_ipv6Url)
            onIpv6Reply(reply, body);
        else if (isDnsCheck(url))
            onDnsCheckReply(reply, body);
    } else if (url == m_serverListUrl) {
        onServerListFailed(QStringLiteral("error %1").arg(error), reply);
    }
    onKeyResult(reply, body);
    onLeakLookupFinished(url);
    reply->deleteLater();
}

void NetworkApi::timeoutEvent()
{
    // The leak test's retry waits on a timer of its own: another call's retry must not hurry it.
    if (m_ipv4RetryPending) {
        m_ipv4RetryPending = false;
        ++m_ipv4Attempts;
        sendIpv4Request();
    }
    if (m_ipv6RetryPending) {
        m_ipv6RetryPending = false;
        ++m_ipv6Attempts;
        sendIpv6Request();
    }
}

void NetworkApi::scheduleRetry()
{
    QTimer::singleShot(m_timing.retryDelay, this, &NetworkApi::timeoutEvent);
}

void NetworkApi::clearCache()
{
    m_manager->clearAccessCache();
}

void NetworkApi::startConnectivityCheck()
{
    QTimer::singleShot(m_timing.connectivityCheckDelay, this, &NetworkApi::onCheckInternetConnection);
}

void NetworkApi::onCheckInternetConnection()
{
    // While the service answers, a random leak-test name proves that lookups reach the
    // network; while it does not, its status page is asked instead.
    m_host->checkInternetConnection(m_serviceReachable ? QString() : m_statusHost);
}

void NetworkApi::onLookedUpFinished(bool status)
{
    emit requestCheckInternetConnectionFinished(status, false);
}

void NetworkApi::schedulePingDataCenters()
{
    if (!m_maintenancePing.isActive())
        m_maintenancePing.start();
}

void NetworkApi::cancelPingDataCenters()
{
    m_maintenancePing.stop();
}

void NetworkApi::onPingDataCentersInMaintenanceMode()
{
    loadDefaultServerList();
    const DataCenterList candidates = dataCentersOutsideSweden(m_dataCenters);
    // Nothing to ping (or nothing to ping with) proves nothing about the network: answered
    // at once as unreachable rather than never.
    if (candidates.isEmpty() || !m_pingTest) {
        qDebug() << "NetworkApi: No data centre to ping in maintenance mode";
        emit requestCheckInternetConnectionFinished(false, true);
        return;
    }
    QStringList addresses;
    for (int i = 0; i < 3; ++i) {
        const int pick = QRandomGenerator64::system()->bounded(candidates.size());
        addresses.append(candidates.at(pick).pingAddress());
    }
    QMetaObject::invokeMethod(m_pingTest.get(), "getCountOfHops", Q_ARG(QStringList, addresses));
}

void NetworkApi::onLastPingFinished(const QStringList& data)
{
    // Some answer below the unreachable value (999999 ms) means the network works.
    bool anyValid = false;
    for (const QString& text : data) {
        const QStringList parts = text.split(QLatin1Char(':'));
        bool number = false;
        const long long rtt = parts.size() == 2 ? parts.at(1).toLongLong(&number) : 0;
        if (number && rtt < 999999)
            anyValid = true;
    }
    emit requestCheckInternetConnectionFinished(anyValid, true);
}

} // namespace Vaxon
