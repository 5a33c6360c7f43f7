#pragma once

#include "app/datacenter.h"
#include "app/webform.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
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
    };
    static constexpr int kAttemptLimit = 10;
    static constexpr int kMaintenancePingDelay = 3000;

    // Endpoints and lookup targets come from the deployment's settings, whose certificate
    // authorities are made trusted here.
    explicit NetworkApi(QObject* parent = nullptr);
    ~NetworkApi() override;

    void setTiming(const Timing& timing) { m_timing = timing; }
    // The server ping test used for the maintenance-mode pings: an object with the slot
    // getCountOfHops(QStringList) and the signal lastPingFinished(QStringList). Taken over.
    void setPingTest(QObject* pingTest);

    const DataCenterList& dataCenters() const { return m_dataCenters; }
    UserInfo* userInfo() const { return m_userInfo; }
    bool isServiceReachable() const { return m_serviceReachable; }
    // True unless the code is 99 (unknown network error).
    static bool isMaintenanceCandidate(int networkErrorCode) { return networkErrorCode != 99; }

    void startConnectivityCheck();
    void schedulePingDataCenters();
    void clearCache();
    void loadDefaultServerList();
    void addTestDataCenters();
    void useTestAccount();
    void setLeakCheckActive(bool active);

    // Fills the held data-centre list from a server list body. A body that cannot be used
    // leaves the list as it was.
    bool parseDataCenters(const QByteArray& body);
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
    void requestUserCredentials(QString userName, QString password);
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
    void onDnsPassTimer();

private:
    struct LeakEntry {
        QString identifier;
        bool seen = false;
        QPointer<QNetworkReply> lookup;
    };
    enum class Headers { Standard, SupportOnly };

    QNetworkRequest makeRequest(const QUrl& url, Headers headers = Headers::Standard, bool form = false) const;
    QNetworkReply* send(const QByteArray& method, const QNetworkRequest& request, const QByteArray& body, int timeout);
    QNetworkReply* sendAccountSetting(const QString& key, const QString& userName, const QString& password,
                                      bool enable);
    void finishAccountSetting(QNetworkReply* reply, bool compression);
    void logReply(QNetworkReply* reply, const QByteArray& body) const;
    void setServiceReachable(QNetworkReply* reply);

    void onServerListReply(QNetworkReply* reply, const QByteArray& body);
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
};

} // namespace Vaxon
