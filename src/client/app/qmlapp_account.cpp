// The account side of the QML controller: logging in and out with the stored credentials, the
// login answer, maintenance mode while the web API is down, the account switches, WireGuard
// keys, the support message and the connection vote, the dialogs' results and the links.
#include "app/qmlapp.h"

#include "app/addonlistmodel.h"
#include "app/logs/logs.h"
#include "app/networkapi.h"
#include "app/userinfo.h"
#include "utils/utils.h"
#include "vaxo/deployment.h"
#include "vaxo/firewallcontroller.h"
#include "vaxo/settings.h"
#include "vaxo/usersettings.h"

#include <QDebug>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QUrl>

#include <cstdlib>

namespace Vaxon {

namespace {

constexpr qint64 kDaySeconds = 86400;
constexpr qint64 kFeedbackPopupPeriod = 10;

QString word(bool value)
{
    return Utils::boolToString(value);
}

} // namespace

// --- Account -----------------------------------------------------------------------------

bool QmlApp::login(const QString& user, const QString& password, bool automatic)
{
    m_userName = user;
    m_password = password;
    const bool sent = m_networkApi->requestUserCredentials(
            user, password, automatic ? NetworkApi::LoginTurn::Wait : NetworkApi::LoginTurn::Now);
    m_networkApi->requestAllDataCenterServers();
    return sent;
}

void QmlApp::logout()
{
    m_userName.clear();
    m_password.clear();
    // A sign-in of the program's own still waiting for its turn would sign the user in again.
    m_networkApi->cancelDeferredLogin();
    writeToKeychainStorage();
}

void QmlApp::readFromKeychainStorage()
{
    if (const auto* settings = named<Vaxo::Settings>("clientSettings"))
        m_startedManually = !settings->launchOnStartup();
    m_userName.clear();
    m_password.clear();
    const auto* userSettings = named<Vaxo::UserSettings>("userSettings");
    if (userSettings == nullptr) {
        qDebug() << "QmlApp: ReadFromKeychainStorage: userSettings is null";
    } else if (!userSettings->user().isEmpty()) {
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(userSettings->user().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            qDebug().noquote() << QStringLiteral("QmlApp: Cannot parse JSON document. Error: '%1'").arg(error.errorString());
        } else {
            const QJsonObject stored = document.object();
            m_userName = stored.value(QStringLiteral("username")).toString();
            m_password = stored.value(QStringLiteral("password")).toString();
        }
    }
    emit credentialsDataReaded(m_userName, m_password);
}

void QmlApp::writeToKeychainStorage()
{
    auto* userSettings = named<Vaxo::UserSettings>("userSettings");
    if (userSettings == nullptr) {
        qDebug() << "QmlApp::writeToKeyChainStorage: userSettings is null";
        return;
    }
    const QJsonObject stored = QJsonDocument::fromJson(userSettings->user().toUtf8()).object();
    if (stored.value(QStringLiteral("username")).toString() == m_userName
        && stored.value(QStringLiteral("password")).toString() == m_password)
        return;
    const QJsonObject fresh { { QStringLiteral("username"), m_userName }, { QStringLiteral("password"), m_password } };
    userSettings->setUser(QString::fromUtf8(QJsonDocument(fresh).toJson(QJsonDocument::Compact)));
}

void QmlApp::onRequestUserCredentialsFinished(bool ok, int networkErrorCode)
{
    if (NetworkApi::isMaintenanceCandidate(networkErrorCode) && !m_networkApi->isServiceReachable()
        && !m_maintenanceMode) {
        Logs::writeSeparator(QStringLiteral("MAINTENANCE MODE"));
        m_maintenanceMode = true;
        emit maintenanceModeChanged(true);
    }
    // The service is back once it takes a login, whoever sent it; the built-in account data
    // that stand in for its answer are no such login.
    if (ok && m_maintenanceMode && !m_networkApi->userInfo()->isTestData())
        leaveMaintenanceMode();
    // A 401 is the service's own answer that the credentials are wrong: for the pages that is
    // a refusal, not a missing connection (they would test the connection and sign in again
    // with the same credentials for ever).
    const bool refused = !ok && networkErrorCode == QNetworkReply::AuthenticationRequiredError;
    emit loginFinished(ok, refused ? 0 : networkErrorCode);
    if (!ok) {
        if (networkErrorCode == 299)
            emitSubscriptionTime();
        // The answer cleared the account, on whose built-in stand-in the user may be working.
        if (m_maintenanceMode)
            m_networkApi->userInfo()->setTestData();
        // The login page asks again only while it shows: the program itself does, whatever
        // shows, as late as the service allows, until the service takes a login.
        if (m_networkApi->loginServiceFault() && !m_userName.isEmpty())
            m_networkApi->requestUserCredentials(m_userName, m_password, NetworkApi::LoginTurn::Wait);
        return;
    }
    const UserInfo* account = m_networkApi->userInfo();
    if (auto* settings = named<Vaxo::Settings>("clientSettings")) {
        const int addon = settings->addon();
        const bool chosenActive = (addon == 1 && account->publicIpv4Active()) || (addon == 2 && account->multihopActive());
        if (addon != 0 && (!account->hasAddons() || !chosenActive)) {
            settings->setAddon(0);
            emit addonNameChanged(addonName());
        }
    }
    emitSubscriptionTime();
    emit browserExtensionInstalledChanged(account->browserExtension());
    emit settingsIPv6Changed(account->ipv6());
    emit settingsCompressionChanged(account->compression());
    emit userAddonsChanged(account->hasAddons());
    m_addonModel->setAddons(account->addons());
    writeToKeychainStorage();
    m_refreshPending = true;
    // Without a list yet, the WireGuard key is checked when the list comes: which of the two
    // answers comes first is chance, and a key never checked leaves Connect waiting for it.
    m_keysAwaitList = m_networkApi->dataCenters().isEmpty();
    if (!m_keysAwaitList) {
        emit prepareWireguard(account->publicKeys());
        refreshModels();
    }
}

void QmlApp::emitSubscriptionTime()
{
    const UserInfo* account = m_networkApi->userInfo();
    if (account->timestamp() <= 0) {
        emit subscriptionDaysLeft(0, 0, account->recurring());
        return;
    }
    const qint64 seconds = m_clock().secsTo(QDateTime::fromSecsSinceEpoch(account->timestamp()));
    const qint64 days = std::max<qint64>(seconds / kDaySeconds, 0);
    const int minutes = days == 0 ? int(std::max<qint64>(seconds, 0) / 60) : 0;
    emit subscriptionDaysLeft(uint(days), minutes, account->recurring());
}

// --- Subscription and maintenance mode ---------------------------------------------------

void QmlApp::checkSubscription()
{
    // The user's click: at once, also after a login the service failed.
    m_networkApi->requestUserCredentials(m_userName, m_password, NetworkApi::LoginTurn::Now);
}

void QmlApp::checkInternetConnection()
{
    m_networkApi->startConnectivityCheck();
}

bool QmlApp::loginServiceFault() const
{
    return m_networkApi->loginServiceFault();
}

void QmlApp::onRequestCheckInternetConnectionFinished(bool success, bool networkMaintenanceMode)
{
    if (m_maintenanceMode) {
        if (!networkMaintenanceMode) {
            // The network is back: the service is asked again (a login that must wait its turn
            // goes when it may). Only a login it takes ends limited mode; the built-in data stand
            // in meanwhile, however long the wait.
            if (success)
                login(m_userName, m_password, true);
            m_networkApi->schedulePingDataCenters();
            return;
        }
        // The built-in account and server list stand in for the web API's.
        m_networkApi->useTestAccount();
        m_networkApi->loadDefaultServerList();
        m_refreshPending = true;
        if (m_networkApi->userInfo()->hasPorts())
            refreshModels();
    }
    qDebug().noquote() << QStringLiteral("QmlApp: Check Internet Connection Finished: %1, %2")
                                  .arg(word(success), word(networkMaintenanceMode));
    emit internetConnectionStatus(success);
}

void QmlApp::leaveMaintenanceMode()
{
    m_maintenanceMode = false;
    emit maintenanceModeChanged(false);
    // The service's list takes the built-in one's place, which a ping of the data centres still
    // to come would put back.
    m_networkApi->cancelPingDataCenters();
    m_networkApi->requestAllDataCenterServers();
    // A connection made meanwhile had no leak test.
    if (m_lastNativeState == Vaxo::VaxoProcess::Connected)
        requestDnsCheck();
}

// --- Account switches --------------------------------------------------------------------

void QmlApp::requestSetCompression(bool enable)
{
    m_networkApi->requestSetCompression(m_userName, m_password, enable);
}

void QmlApp::requestSetIPv6(bool enable)
{
    m_networkApi->requestSetIPv6(m_userName, m_password, enable);
}

void QmlApp::onRequestSetCompressionFinished(bool, int)
{
    emit settingsCompressionChanged(m_networkApi->userInfo()->compression());
}

void QmlApp::onRequestSetIPv6Finished(bool, int)
{
    emit settingsIPv6Changed(m_networkApi->userInfo()->ipv6());
}

// --- Support and vote --------------------------------------------------------------------

QString QmlApp::emailForSupportMessage() const
{
    const UserInfo* account = m_networkApi->userInfo();
    return account->isEmailReal() ? account->email() : QString();
}

void QmlApp::supportFeedback(const QString& email, const QString& message, bool attachLogs)
{
    QMap<QString, QString> fields;
    if (attachLogs) {
        const auto* settings = named<Vaxo::Settings>("clientSettings");
        const auto* fireWall = named<Vaxo::FireWallController>("shutWall");
        // Without either the message would go out without what it promised to carry.
        if (settings == nullptr || fireWall == nullptr) {
            qWarning().noquote() << "QmlApp: Support message with logs not sent, the client is not set up";
            return;
        }
        Logs::dumpNetworkInterfaces();
        QString archive;
        if (!Logs::createLogArchive(archive))
            qWarning().noquote() << "QmlApp: The log archive could not be made; the message goes without it";
        const UserInfo* account = m_networkApi->userInfo();
        const auto setting = [&fields](const char* key, bool value) {
            fields.insert(NetworkApi::bracketKey(QStringLiteral("settings"), QLatin1String(key)), word(value));
        };
        setting("connectOnStartup", settings->connectOnStartup());
        setting("enableNotifications", settings->enableNotifications());
        setting("shutWall", settings->shutWall());
        setting("launchOnStartup", settings->launchOnStartup());
        setting("runClientInTray", settings->runClientInTray());
        setting("tcp", settings->tcp());
        setting("verboseConnectionMessage", settings->verboseConnectionMessage());
        setting("encryptionDefault", settings->encryptionDefault());
        setting("encryptionStrong", settings->isStrongestEncryption());
        setting("winTun", settings->winTun());
        setting("ipv6", account->ipv6());
        setting("compression", account->compression());
        fields.insert(NetworkApi::bracketKey(QStringLiteral("shutwall"), QStringLiteral("activated")),
                      word(fireWall->isShutWallActivated()));
        fields.insert(NetworkApi::bracketKey(QStringLiteral("shutwall"), QStringLiteral("timestamp")),
                      QString::number(fireWall->firedTimestamp()));
        fields.insert(QStringLiteral("archive"), archive);
    }
    const QString sender = email.isEmpty() ? m_networkApi->userInfo()->email() : email;
    m_networkApi->requestSupportMessage(m_userName, sender, message, fields);
}

void QmlApp::onRequestSupportMessageFinished(bool ok, int networkErrorCode)
{
    // The archive travelled in the request body; its file is of no more use.
    Logs::removeLogArchive();
    emit supportMessageSent(ok, networkErrorCode);
}

void QmlApp::connectionFeedback(bool goodFeedback, const QString& message)
{
    m_networkApi->requestConnectionFeedback(m_userName, m_networkApi->userInfo()->email(), goodFeedback, message);
}

void QmlApp::onRequestConnectionFeedbackFinished(bool ok, int networkErrorCode)
{
    emit connectionMessageSent(ok, networkErrorCode);
}

bool QmlApp::canShowConnectionFeedbackPopup()
{
    auto* settings = named<Vaxo::Settings>("clientSettings");
    if (m_maintenanceMode || settings == nullptr)
        return false;
    // The stored value counts the disconnections; every tenth one asks for a vote.
    const qint64 count = settings->connectionFeedbackTimestamp();
    if (count >= kFeedbackPopupPeriod) {
        settings->setConnectionFeedbackTimestamp(1);
        return true;
    }
    settings->setConnectionFeedbackTimestamp(count + 1);
    return false;
}

// --- Dialogs and links -------------------------------------------------------------------

void QmlApp::exitDialogResult(bool needExit)
{
    if (needExit)
        emit acceptedExit();
}

void QmlApp::updateDialogResult(bool needUpdate)
{
    if (needUpdate) {
        emit acceptedUpdate();
        return;
    }
    const auto* settings = named<Vaxo::Settings>("clientSettings");
    if (settings == nullptr || !settings->enableBetaUpdates())
        emit acceptedExit();
}

bool QmlApp::openUrl(const QString& url)
{
    const QUrl target(url, QUrl::StrictMode);
    // The desktop hands any other scheme to whatever program claims it (a file manager, a
    // terminal): only web pages leave the program.
    if (!target.isValid() || (target.scheme() != QLatin1String("https") && target.scheme() != QLatin1String("http"))
        || target.host().isEmpty()) {
        qWarning().noquote() << "QmlApp: Not a web address, not opened:" << url;
        return false;
    }
    return QDesktopServices::openUrl(target);
}

QString QmlApp::webSiteAddress() const
{
    return Vaxo::Deployment::webSiteAddress();
}

QString QmlApp::serviceName() const
{
    return Vaxo::Deployment::serviceName();
}

QString QmlApp::supportEmailAddress() const
{
    return Vaxo::Deployment::supportEmailAddress();
}

void QmlApp::testCrashClient()
{
    std::abort();
}

// --- WireGuard keys ----------------------------------------------------------------------

void QmlApp::onRegisterKey(QString key)
{
    m_networkApi->requestWireguardKeyAdd(m_userName, m_password, key);
}

void QmlApp::onUpdateKey(uint32_t keyId, QString key)
{
    if (keyId != 0) {
        qDebug() << "Update previouse Wireguard key";
        m_networkApi->requestWireguardKeyUpdate(m_userName, m_password, keyId, key);
    } else {
        qDebug() << "Add Wireguard key";
        m_networkApi->requestWireguardKeyAdd(m_userName, m_password, key);
    }
}

void QmlApp::onSetKeyInfo(bool ok, int networkErrorCode, uint32_t keyID, QString ipv4, QString ipv6)
{
    emit setKeyInfo(ok, networkErrorCode, keyID, ipv4, ipv6, allowedDevices());
}

} // namespace Vaxon
