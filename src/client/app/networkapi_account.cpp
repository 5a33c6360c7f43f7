// The account calls: login, the account settings and the WireGuard keys.
#include "app/networkapi.h"

#include "app/apijson.h"
#include "app/userinfo.h"
#include "utils/utils.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>

namespace Vaxon {

namespace {

// Sends logins, account settings and WireGuard key requests as forms that carry the user name and
// password, and turns the JSON answers into account data and Qt signals. Login and key replies
// arrive at onLoginReply and onKeyResult with their body already read, while a setting reply is
// connected here to its own slot, which reads and deletes it. A login the service fails moves
// m_loginNotBefore forward; requestUserCredentials checks that time and may hold one login back in
// m_deferredLogin until sendDeferredLogin posts it.
const char kRequestedValue[] = "vaxoRequestedValue";
// Reported instead of the network error when a regenerate request ends in UnknownContentError and
// has no HTTP status.
constexpr int kRegenerateWithoutStatus = 423;

// JSON numbers are doubles, and converting one outside the qint64 range is undefined, so the limit
// sits just under 2^63 (about 9.22e18). A missing, non-numeric, negative or too large value gives
// 0, and a fraction is cut: 12.9 becomes 12.
qint64 readSeconds(const QJsonValue& value)
{
    const double number = value.toDouble();
    if (!std::isfinite(number) || number <= 0)
        return 0;
    return number >= 9.2e18 ? 0 : qint64(number);
}

// The key number reduced to 32 bits.
uint32_t readKeyId(const QJsonValue& value)
{
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 0 || number >= 1.8e19)
        return 0;
    // Goes through quint64 because a double beyond 32 bits must not be cast to uint32_t directly;
    // the second cast then keeps the low 32 bits, so 4294967301 becomes 5.
    return uint32_t(quint64(number));
}

// Ports go into tunnel configurations: only whole numbers 1 to 65535 are taken.
QList<int> readPorts(const QJsonValue& value)
{
    // Anything but an array reads as an empty one and gives no ports. Order and duplicates are
    // kept.
    QList<int> ports;
    const QJsonArray array = value.toArray();
    for (const QJsonValue& entry : array) {
        const double number = entry.toDouble(-1);
        // A port sent as the text "443" fails isDouble, 443.5 fails the floor comparison and 70000
        // fails the range; each is dropped alone and the rest of the list still counts.
        if (entry.isDouble() && number >= 1 && number <= 65535 && std::floor(number) == number)
            ports.append(int(number));
        else
            qDebug() << "NetworkApi: Ignored a port of the account that is not a port number";
    }
    return ports;
}

} // namespace

// Returns true when the login was posted and false when it was only put aside; in the second case
// no signal follows until it has been sent and answered.
bool NetworkApi::requestUserCredentials(QString userName, QString password, LoginTurn turn)
{
    // After a login the service could not answer, the next one of the program's own waits its
    // turn: the pages sign in again as soon as the network looks fine, which would post the
    // password every few seconds to a service that is down. One login waits; a newer one takes
    // its place. The user's own sign-in goes at once (its failure still doubles the next wait).
    const qint64 wait = m_loginNotBefore - m_clock.elapsed();
    // Both times are milliseconds on m_clock: with m_loginNotBefore at 12000 and the clock at
    // 9000, 3000 ms remain. A m_loginNotBefore of 0 never holds a login back.
    if (wait > 0 && turn == LoginTurn::Wait) {
        m_deferredLogin = { userName, password };
        // A running timer is left alone, so repeated requests replace the credentials but do not
        // push the sending time further away.
        if (!m_loginRetry.isActive()) {
            qDebug().noquote() << QStringLiteral("NetworkApi: Login sent in %1 s, the service failed the last one")
                                          .arg(QString::number(wait / 1000.0));
            m_loginRetry.start(int(wait));
        }
        return false;
    }
    // This login supersedes a waiting one; without the stop, the older credentials would be posted
    // after it.
    m_loginRetry.stop();
    m_deferredLogin = {};
    m_userInfo->clear();
    const FormFields form = { { QStringLiteral("username"), userName }, { QStringLiteral("password"), password } };
    send("POST", makeRequest(m_loginUrl, Headers::Standard, true), encodeForm(form), m_timing.standardTimeout);
    return true;
}

// Drops the waiting login together with its stored password. A login already posted goes on, and
// m_loginNotBefore stays in force for the next one.
void NetworkApi::cancelDeferredLogin()
{
    m_loginRetry.stop();
    m_deferredLogin = {};
}

void NetworkApi::sendDeferredLogin()
{
    // Copied and cleared before the call: should requestUserCredentials put the login aside again,
    // clearing afterwards would lose it.
    const QPair<QString, QString> login = m_deferredLogin;
    m_deferredLogin = {};
    requestUserCredentials(login.first, login.second);
}

void NetworkApi::onLoginReply(QNetworkReply* reply, const QByteArray& body)
{
    setServiceReachable(reply);
    bool userNotFound = false;
    // An empty body is not parsed, so userNotFound stays false and the login counts as failed.
    const bool success = !body.isEmpty() && parseUserCredentials(body, userNotFound);
    // The service answered but could not serve the login: a server error, too many requests, or
    // a body it did not finish (no refusal of the credentials); or it took the login and closed
    // the connection without a word.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool closed = replyError(reply) == QNetworkReply::RemoteHostClosedError;
    QJsonObject root;
    // Decides whether the next login has to wait. A complete JSON refusal with status 401 is no
    // service fault, but 503, 429 or a 200 whose JSON is cut off is one. The body is parsed a
    // second time only to tell a refusal from an unreadable answer; root is not used further.
    m_loginServiceFault = !success && !userNotFound
                          && (closed
                              || (status.isValid()
                                  && (status.toInt() >= 500 || status.toInt() == 429 || !readReplyJson(body, root))));
    if (m_loginServiceFault) {
        const int wait = m_loginFailures.next(retryAfterMs(reply));
        // Stored as a point on the clock rather than a duration, so the remaining wait shrinks by
        // itself.
        m_loginNotBefore = m_clock.elapsed() + wait;
        const QString how = status.isValid() ? QStringLiteral("HTTP ") + QString::number(status.toInt())
                                             : QStringLiteral("connection closed");
        qDebug().noquote() << QStringLiteral("NetworkApi: The service failed the login (%1), the next one waits %2 s")
                                      .arg(how, QString::number(wait / 1000.0));
    } else {
        // Besides a success, this covers a refusal and a network failure that brought no status:
        // the next login may go at once.
        m_loginFailures.reset();
        m_loginNotBefore = 0;
    }
    // Comes last so that a slot which signs in again at once meets the updated wait. QNetworkReply
    // has no negative error codes, so -1 can stand for an unknown user.
    emit requestUserCredentialsFinished(success, userNotFound ? -1 : replyError(reply));
}

// Fills m_userInfo from the reply and returns whether the login was accepted. userNotFound is only
// ever set to true here, so the caller has to start it at false.
bool NetworkApi::parseUserCredentials(const QByteArray& body, bool& userNotFound)
{
    // Cleared before the body is judged, so a refused or unreadable reply leaves no data of an
    // earlier account behind.
    m_userInfo->clear();
    QJsonObject root;
    if (!readReplyJson(body, root))
        return false;
    // Compares with a JSON true: the text "true" or the number 1 does not count as success.
    if (root.value(QLatin1String("success")) != QJsonValue(true)) {
        if (root.value(QLatin1String("type")).toString() == QLatin1String("UserNotFoundException"))
            userNotFound = true;
        return false;
    }
    const QJsonObject user = root.value(QLatin1String("user")).toObject();
    UserInfo& info = *m_userInfo;
    // From here on a missing or wrongly typed field does not fail the login; it takes Qt's default
    // of false, 0 or empty text.
    info.setActive(user.value(QLatin1String("active")).toBool());
    info.setActivePaying(user.value(QLatin1String("active_paying")).toBool());
    info.setAllowedDevices(user.value(QLatin1String("allowed_devices")).toInt());
    info.setAdmin(user.value(QLatin1String("admin")).toBool());
    info.setRecurring(user.value(QLatin1String("recurring")).toBool());
    info.setFailedPayment(user.value(QLatin1String("failed_payment")).toBool());
    info.setEmail(shownText(user.value(QLatin1String("email")).toString()));
    info.setIsEmailReal(user.value(QLatin1String("is_email_real")).toBool());
    info.setTimestamp(readSeconds(user.value(QLatin1String("timestamp"))));
    info.setDevices(user.value(QLatin1String("devices")).toInt());
    info.setIpv6(user.value(QLatin1String("ipv6")).toBool());
    info.setCompression(user.value(QLatin1String("compression")).toBool());
    info.setCircumvention(user.value(QLatin1String("circumvention")).toBool());
    info.setPorts(readPorts(user.value(QLatin1String("ports"))));
    // A missing add-on reads as an empty object, which sets it inactive, with timestamp 0 and no
    // ports.
    const QJsonObject addons = user.value(QLatin1String("addons")).toObject();
    const QJsonObject publicIpv4 = addons.value(QLatin1String("public-ipv4")).toObject();
    info.setPublicIpv4Active(publicIpv4.value(QLatin1String("active")).toBool());
    info.setPublicIpv4Timestamp(readSeconds(publicIpv4.value(QLatin1String("timestamp"))));
    info.setPublicIpv4Ports(readPorts(publicIpv4.value(QLatin1String("ports"))));
    info.setPublicIpv4Slug(publicIpv4.value(QLatin1String("slug")).toString());
    const QJsonObject multihop = addons.value(QLatin1String("multihop")).toObject();
    info.setMultihopActive(multihop.value(QLatin1String("active")).toBool());
    info.setMultihopTimestamp(readSeconds(multihop.value(QLatin1String("timestamp"))));
    info.setMultihopPorts(readPorts(multihop.value(QLatin1String("ports"))));
    info.setPortforward(readPorts(user.value(QLatin1String("portforward"))));
    info.setDesktopClient(user.value(QLatin1String("desktop_client")).toString());
    info.setBrowserExtension(user.value(QLatin1String("browser_extension")).toBool());
    QStringList keys;
    const QJsonArray publicKeys = user.value(QLatin1String("public_keys")).toArray();
    // An entry without a key adds an empty string, so the list stays as long as the array.
    for (const QJsonValue& entry : publicKeys)
        keys.append(entry.toObject().value(QLatin1String("key")).toString());
    info.setPublicKeys(keys);
    return true;
}

// Sends nothing: the signal of a real login is emitted before this returns, so receivers must be
// ready before the call.
void NetworkApi::useTestAccount()
{
    m_userInfo->setTestData();
    emit requestUserCredentialsFinished(true, 0);
}

// Sends one setting as "1" or "0" and hands the reply back, so that the caller can connect the
// slot belonging to that setting.
QNetworkReply* NetworkApi::sendAccountSetting(const QString& key, const QString& userName, const QString& password,
                                              bool enable)
{
    const FormFields form = { { QStringLiteral("username"), userName },
                              { QStringLiteral("password"), password },
                              { key, enable ? QStringLiteral("1") : QStringLiteral("0") } };
    QNetworkReply* reply = send("PUT", makeRequest(m_accountSettingsUrl, Headers::Standard, true), encodeForm(form),
                                m_timing.standardTimeout);
    // Each reply carries the value it asked for: a second request made before the first one's
    // answer must not make the first completion read (or report) the second reply.
    reply->setProperty(kRequestedValue, enable);
    return reply;
}

void NetworkApi::requestSetCompression(QString userName, QString password, bool enable)
{
    QNetworkReply* reply =
            sendAccountSetting(bracketKey(QStringLiteral("data"), QStringLiteral("compression_enabled")), userName,
                               password, enable);
    // The slot without arguments shares its name with the signal that reports the result; the
    // signature in the string picks the right one.
    connect(reply, SIGNAL(finished()), this, SLOT(requestSetCompressionFinished()));
}

void NetworkApi::requestSetIPv6(QString userName, QString password, bool enable)
{
    QNetworkReply* reply = sendAccountSetting(bracketKey(QStringLiteral("data"), QStringLiteral("ipv6_enabled")),
                                              userName, password, enable);
    connect(reply, SIGNAL(finished()), this, SLOT(requestSetIPv6Finished()));
}

void NetworkApi::requestSetCompressionFinished()
{
    // sender() is only meaningful while the reply's signal is being delivered; called directly,
    // this yields null and finishAccountSetting returns at once.
    finishAccountSetting(qobject_cast<QNetworkReply*>(sender()), true);
}

void NetworkApi::requestSetIPv6Finished()
{
    finishAccountSetting(qobject_cast<QNetworkReply*>(sender()), false);
}

void NetworkApi::finishAccountSetting(QNetworkReply* reply, bool compression)
{
    if (!reply)
        return;
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    logReply(reply, body);
    QJsonObject root;
    const bool success = readReplyJson(body, root) && root.value(QLatin1String("success")).toBool();
    const bool requested = reply->property(kRequestedValue).toBool();
    const int error = replyError(reply);
    // Deferred because this runs inside the reply's own finished signal.
    reply->deleteLater();
    // The held value changes only once the service has confirmed it, and before the signal, so
    // receivers already read the new state. After a failure the old value stays.
    if (success) {
        if (compression)
            m_userInfo->setCompression(requested);
        else
            m_userInfo->setIpv6(requested);
    }
    if (compression)
        emit requestSetCompressionFinished(success, error);
    else
        emit requestSetIPv6Finished(success, error);
}

void NetworkApi::requestWireguardKeyAdd(QString userName, QString password, QString key)
{
    const FormFields form = { { QStringLiteral("username"), userName },
                              { QStringLiteral("password"), password },
                              { QStringLiteral("key"), key } };
    send("POST", makeRequest(m_keyAddUrl, Headers::Standard, true), encodeForm(form), m_timing.standardTimeout);
}

// The answer is recognised in onKeyResult by "/regenerate" in its URL, so the two must change
// together. Key 17 gives /v3/api/keys/17/regenerate.
void NetworkApi::requestWireguardKeyUpdate(QString userName, QString password, uint32_t keyID, QString key)
{
    const QUrl url(m_apiAddress + QStringLiteral("/v3/api/keys/%1/regenerate").arg(keyID));
    const FormFields form = { { QStringLiteral("username"), userName },
                              { QStringLiteral("password"), password },
                              { QStringLiteral("key"), key } };
    send("POST", makeRequest(url, Headers::Standard, true), encodeForm(form), m_timing.standardTimeout);
}

// The URL has no "/regenerate", so onKeyResult passes over the answer and no signal tells how the
// removal ended.
void NetworkApi::requestWireguardKeyRemove(QString userName, QString password, uint32_t keyID)
{
    const QUrl url(m_apiAddress + QStringLiteral("/v3/api/keys/%1").arg(keyID));
    const FormFields form = { { QStringLiteral("username"), userName }, { QStringLiteral("password"), password } };
    send("DELETE", makeRequest(url, Headers::Standard, true), encodeForm(form), m_timing.standardTimeout);
}

// Reports adding and regenerating through the same signal, telling the requests apart by URL
// alone.
void NetworkApi::onKeyResult(QNetworkReply* reply, const QByteArray& body)
{
    const QUrl url = reply->url();
    const bool add = url == m_keyAddUrl;
    const bool regenerate = url.toString().contains(QLatin1String("/regenerate"));
    if (!add && !regenerate)
        return;
    const int error = replyError(reply);
    if (error != QNetworkReply::NoError) {
        // A regenerate failing with HTTP 404 reports 404, whereas a failing add reports the
        // network error number.
        int code = error;
        if (regenerate) {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (status.isValid()) {
                code = status.toInt();
                qDebug().noquote() << "Reply code: " + QString::number(code);
            } else if (error == QNetworkReply::UnknownContentError) {
                code = kRegenerateWithoutStatus;
            }
        }
        emit requestWireguardKeyAddFinished(false, code, 0, QString(), QString());
        return;
    }
    QJsonObject root;
    bool success = readReplyJson(body, root) && root.value(QLatin1String("success")).toBool();
    uint32_t keyID = 0;
    QString ipv4;
    QString ipv6;
    if (success) {
        const QJsonObject key = root.value(QLatin1String("key")).toObject();
        keyID = readKeyId(key.value(QLatin1String("id")));
        ipv4 = key.value(QLatin1String("ipv4")).toString();
        ipv6 = key.value(QLatin1String("ipv6")).toString();
        // Both addresses go into the WireGuard configuration.
        if (!Utils::isTunnelAddress(ipv4, false) || (!ipv6.isEmpty() && !Utils::isTunnelAddress(ipv6, true))) {
            qDebug() << "NetworkApi: Refused a key reply whose tunnel addresses are not addresses";
            success = false;
            keyID = 0;
            ipv4.clear();
            ipv6.clear();
        }
    }
    // The code is 0 here even when the body was unreadable or refused; only the success flag tells
    // the difference.
    emit requestWireguardKeyAddFinished(success, 0, keyID, ipv4, ipv6);
}

} // namespace Vaxon
