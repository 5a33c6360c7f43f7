#pragma once

#include "app/datacenter.h"
#include "app/webform.h"
#include "utils/backoff.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

namespace Vaxon {

class Host;
class UserInfo;

// The client of the service's web API (JSON over HTTPS). The QML controller calls the request
// slots and listens to the result signals; the object also holds what the replies produce:
// the data-centre list and the account data.
class NetworkApi : public QObject {
    Q_OBJECT
public:
    // The waits of the web API calls. The defaults are the service's; tests shorten them.
    struct Timing {
        int connectivityCheckDelay = 3000;
        int standardTimeout = 20000;
        int leakLookupTimeout = 5000;
        int leakCheckTimeout = 20000;
        int addressTimeout = 3000;
        int retryDelay = 1000;
        // A server list that could not be used is asked for again after these waits, doubling.
        int serverListRetryFirst = 10000;
        int serverListRetryLimit = 600000;
        // After a login the service could not answer, the next one waits this long, doubling.
        int loginRetryFirst = 5000;
        int loginRetryLimit = 300000;
    };
    static constexpr int kAttemptLimit = 10;
    // The largest replies read: the server list (thousands of servers), and every other one.
    static constexpr qint64 kServerListBytes = 8 * 1024 * 1024;
    static constexpr qint64 kReplyBytes = 256 * 1024;
    static constexpr int kMaintenancePingDelay = 3000;
    // The longest Retry-After followed.
    static constexpr int kRetryAfterLimitMs = 900000;
    // Whose login it is: the program's own (after a lost connection, a check, a wait) waits its
    // turn after a login the service failed; the user's own goes at once.
    enum class LoginTurn { Wait, Now };

    // Endpoints and lookup targets come from the deployment's settings, whose certificate
    // authorities are made trusted here.
    explicit NetworkApi(QObject* parent = nullptr);
    ~NetworkApi() override;

    void setTiming(const Timing& timing);
    // The server ping test used for the maintenance-mode pings: an object with the slot
    // getCountOfHops(QStringList) and the signal lastPingFinished(QStringList). Taken over.
    void setPingTest(QObject* pingTest);

    const DataCenterList& dataCenters() const { return m_dataCenters; }
    UserInfo* userInfo() const { return m_userInfo; }
    bool isServiceReachable() const { return m_serviceReachable; }
    // The last login failed on the service's side (it answered, but with a server error, "too
    // many requests" or a body it did not finish, or it closed the connection without an
    // answer), not on the credentials or the network.
    bool loginServiceFault() const { return m_loginServiceFault; }
    // True unless the code is 99 (unknown network error).
    static bool isMaintenanceCandidate(int networkErrorCode) { return networkErrorCode != 99; }

    void startConnectivityCheck();
    void schedulePingDataCenters();
    // A maintenance-mode ping not made yet is not made (the web API is back).
    void cancelPingDataCenters();
    void clearCache();
    void loadDefaultServerList();
    void addTestDataCenters();
    void useTestAccount();
    void setLeakCheckActive(bool active);

    // Fills the held data-centre list from a server list body. A body that cannot be used
    // leaves the list as it was.
    bool parseDataCenters(const QByteArray& body, QString* reason = nullptr);
    // Fills the account data from a login reply body; `userNotFound` is set when the service
    // found no account for the credentials.
    bool parseUserCredentials(const QByteArray& body, bool& userNotFound);

    // name + "%5B" + key + "%5D": the service reads name[key].
    static QString bracketKey(const QString& name, const QString& key);
    // 35 lower-case hexadecimal digits, never made before.
    static QString makeLeakIdentifier();

signals:
    void requestAllDataCenterServersFinished(bool succes, int networkErrorCode);
    void requestCheckInternetConnectionFinished(bool success, bool maintenanceMode);
    void requestConnectionFeedbackFinished(bool succes, int networkErrorCode);
    void requestDnsCheckFinished(bool succes, QString ips, int networkErrorCode);
    void requestIpv4AddressFinished(bool success, QString ip, int networkErrorCode);
    void requestIpv6AddressFinished(bool success, QString ip, int networkErrorCode);
    void requestSetCompressionFinished(bool succes, int networkErrorCode);
    void requestSetIPv6Finished(bool succes, int networkErrorCode);
    void requestSupportMessageFinished(bool succes, int networkErrorCode);
    void requestUserCredentialsFinished(bool succes, int networkErrorCode);
    void requestWireguardKeyAddFinished(bool success, int networkErrorCode, uint32_t keyID, QString ipv4,
                                        QString ipv6);
    // Declared for the controller's wiring; never emitted: a regenerate reports through
    // requestWireguardKeyAddFinished and a delete reports nothing.
    void requestWireguardKeyRemoveFinished(bool success, int networkErrorCode);
    void requestWireguardKeyUpdateFinished(bool success, int networkErrorCode, uint32_t keyID, QString ipv4,
                                           QString ipv6);

public slots:
    void requestAllDataCenterServers();
    // Sends the login; false when it waits for its turn instead (it is sent then by itself).
    bool requestUserCredentials(QString userName, QString password, LoginTurn turn = LoginTurn::Wait);
    // A login waiting for its turn is not sent (its user signed out).
    void cancelDeferredLogin();
    void requestSetCompression(QString userName, QString password, bool enable);
    void requestSetIPv6(QString userName, QString password, bool enable);
    void requestDnsCheck();
    void restartDnsCheck();
    void requestWireguardKeyAdd(QString userName, QString password, QString key);
    void requestWireguardKeyRemove(QString userName, QString password, uint32_t keyID);
    void requestWireguardKeyUpdate(QString userName, QString password, uint32_t keyID, QString key);
    void requestConnectionFeedback(QString userName, QString email, bool goodFeedback, QString message);
    void requestSupportMessage(QString userName, QString email, QString message, QMap<QString, QString> settingsMap);
    void requestIpv4Address();
    void requestIpv6Address();

private slots:
    void onNetworkAccessibleChanged();
    void onCheckInternetConnection();
    void onFinished(QNetworkReply* reply);
    void onLastPingFinished(const QStringList& data);
    void onLookedUpFinished(bool status);
    void onPingDataCentersInMaintenanceMode();
    // Completions of the account-settings requests; each reads the reply that sent it.
    void requestSetCompressionFinished();
    void requestSetIPv6Finished();
    void timeoutEvent();
    void sendDeferredLogin();
    void onDnsPassTimer();

private:
    struct LeakEntry {
        QString identifier;
        bool seen = false;
        QPointer<QNetworkReply> lookup;
    };
    enum class Headers { Standard, SupportOnly };

    QNetworkRequest makeRequest(const QUrl& url, Headers headers = Headers::Standard, bool form = false) const;
    QNetworkReply* send(const QByteArray& method, const QNetworkRequest& request, const QByteArray& body, int timeout,
                        qint64 maxBytes = kReplyBytes);
    QNetworkReply* sendAccountSetting(const QString& key, const QString& userName, const QString& password,
                                      bool enable);
    void finishAccountSetting(QNetworkReply* reply, bool compression);
    // The reply's error number and text; a connection that closed without an answer is one
    // also when its request was refused a resend.
    static int replyError(const QNetworkReply* reply);
    static QString replyErrorText(const QNetworkReply* reply);
    void logReply(QNetworkReply* reply, const QByteArray& body) const;
    void setServiceReachable(QNetworkReply* reply);

    void onServerListReply(QNetworkReply* reply, const QByteArray& body);
    // Keeps the held list (the built-in one when none is held), says why and asks again later.
    void onServerListFailed(const QString& reason, QNetworkReply* reply);
    bool readDefaultServerList(bool& parsed);
    // The wait a reply's Retry-After asks for, bounded; 0 without one.
    static int retryAfterMs(const QNetworkReply* reply);
    void onLoginReply(QNetworkReply* reply, const QByteArray& body);
    void onVoteReply(QNetworkReply* reply, const QByteArray& body);
    void onSupportReply(QNetworkReply* reply, const QByteArray& body);
    void onIpv4Reply(QNetworkReply* reply, const QByteArray& body);
    void onIpv6Reply(QNetworkReply* reply, const QByteArray& body);
    void onDnsCheckReply(QNetworkReply* reply, const QByteArray& body);
    void onKeyResult(QNetworkReply* reply, const QByteArray& body);
    void onLeakLookupFinished(const QUrl& url);

    // One leak-test pass at a time: a pass is started, ended (its answers then count no more)
    // or waited for; passes start at least a retry delay apart.
    bool isDnsPassRunning() const;
    void startLeakPassSpaced();
    void startLeakPass();
    void endDnsPass();
    void endDnsCheck();
    QTimer* dnsPassTimer();
    void sendDnsCheck();
    bool isDnsCheck(const QUrl& url) const;
    void sendIpv4Request();
    void sendIpv6Request();
    void scheduleRetry();

    QUrl m_serverListUrl;
    QUrl m_loginUrl;
    QUrl m_accountSettingsUrl;
    QUrl m_voteUrl;
    QUrl m_supportUrl;
    QUrl m_ipv4Url;
    QUrl m_ipv6Url;
    QUrl m_dnsCheckUrl;
    QUrl m_keyAddUrl;
    QString m_apiAddress;
    QString m_leakTestDomain;
    QString m_statusHost;
    Timing m_timing;

    DataCenterList m_dataCenters;
    Host* m_host = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
    UserInfo* m_userInfo = nullptr;
    QList<LeakEntry> m_leakIdentifiers;
    int m_dnsAttempts = 0;
    int m_ipv4Attempts = 0;
    int m_ipv6Attempts = 0;
    bool m_dnsRetryPending = false;
    // The running pass's check, once its lookups are done.
    QPointer<QNetworkReply> m_dnsCheckReply;
    // The next pass (a retry, or a fresh pass kept apart from the last) waits on it.
    QTimer* m_dnsPassTimer = nullptr;
    QElapsedTimer m_dnsPassClock;
    bool m_ipv4RetryPending = false;
    bool m_ipv6RetryPending = false;
    bool m_serviceReachable = false;
    bool m_leakCheckActive = false;
    QString m_locale;
    QString m_platform;
    QString m_software;
    std::unique_ptr<QObject> m_pingTest;
    QElapsedTimer m_clock;
    // Logins the service failed in a row, the time before which none is sent, and the one that
    // waits for it.
    Backoff m_loginFailures { m_timing.loginRetryFirst, m_timing.loginRetryLimit };
    qint64 m_loginNotBefore = 0;
    bool m_loginServiceFault = false;
    QTimer m_loginRetry;
    QTimer m_maintenancePing;
    QPair<QString, QString> m_deferredLogin;
    QTimer m_serverListRetry;
    // The last list failed on the service's side (it answered, with nothing usable).
    bool m_serverListServiceFault = false;
    Backoff m_serverListFailures { m_timing.serverListRetryFirst, m_timing.serverListRetryLimit };
};

} // namespace Vaxon
