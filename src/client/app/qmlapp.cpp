#include "app/qmlapp.h"

#include "app/addonlistmodel.h"
#include "app/datacenterlistmodel.h"
#include "app/fpstext.h"
#include "app/logs/logs.h"
#include "app/networkapi.h"
#include "app/trayicon.h"
#include "app/userinfo.h"
#include "app/vaxotypes.h"
#include "app/vpnconnectioninfo.h"
#include "vaxo/deployment.h"
#include "vaxo/settings.h"
#include "vaxo/usersettings.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTime>
#include <QTimer>
#include <QUrl>

namespace Vaxon {

namespace {

constexpr int kLocationModel = 0;
constexpr int kServerModel = 1;
constexpr qint64 kDaySeconds = 86400;

} // namespace

QmlApp::QmlApp(const NamedObjects& objects, QObject* parent)
    : QObject(parent), m_clock([] { return QDateTime::currentDateTime(); })
{
    fillLocalizedLinks();

    qmlRegisterType<FpsText>("VAXO", 1, 0, "FpsText");
    qmlRegisterUncreatableType<Vaxo::Settings>("VAXO", 1, 0, "Settings", QStringLiteral("Cannot create Settings in QML"));

    m_counterTimer = new QTimer(this);
    m_counterTimer->setInterval(kCounterIntervalMs);
    connect(m_counterTimer, &QTimer::timeout, this, &QmlApp::onCounterTimerTimeout);
    m_idleTimer = new QTimer(this);
    m_idleTimer->setInterval(kIdleIntervalMs);
    connect(m_idleTimer, &QTimer::timeout, this, &QmlApp::onIddleTimerTimeout);

    m_networkApi = new NetworkApi(this);
    connect(m_networkApi, &NetworkApi::requestAllDataCenterServersFinished, this,
            &QmlApp::onRequestAllDataCenterServersFinished);
    connect(m_networkApi, &NetworkApi::requestUserCredentialsFinished, this, &QmlApp::onRequestUserCredentialsFinished);
    connect(m_networkApi, &NetworkApi::requestDnsCheckFinished, this, &QmlApp::onRequestDnsCheckFinished);
    connect(m_networkApi, &NetworkApi::requestIpv4AddressFinished, this, &QmlApp::onRequestIpv4AddressFinished);
    connect(m_networkApi, &NetworkApi::requestIpv6AddressFinished, this, &QmlApp::onRequestIpv6AddressFinished);
    connect(m_networkApi, &NetworkApi::requestWireguardKeyAddFinished, this, &QmlApp::onSetKeyInfo);
    connect(m_networkApi, &NetworkApi::requestWireguardKeyAddFinished, this,
            [this](bool ok, int, uint32_t, const QString&, const QString&) { onKeyUpdated(ok); });
    connect(m_networkApi, &NetworkApi::requestWireguardKeyUpdateFinished, this, &QmlApp::onSetKeyInfo);

    m_locationModel = new DataCenterListModel(kLocationModel, this);
    m_locationModel->setObjectName(QStringLiteral("DataCenterListModel"));
    m_serverModel = new DataCenterListModel(kServerModel, this);
    // Both are dropped after their first call: only the first list can start a connection.
    m_modelInitializedConnection = connect(m_serverModel, &DataCenterListModel::modelInitialized, this,
                                           &QmlApp::onServersModelInitialized);
    m_pingUpdatedConnection = connect(m_serverModel, &DataCenterListModel::pingUpdated, this, &QmlApp::onPingUpdated);
    m_serverModel->setObjectName(QStringLiteral("ServerListModel"));
    m_addonModel = new AddonListModel(this);

    QQuickWindow::setTextRenderType(QQuickWindow::QtTextRendering);
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/FontFactory.qml")), "VAXO", 1, 0, "FontFactory");
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/UI.qml")), "VAXO", 1, 0, "UI");
    qRegisterMetaType<VaxoTypes::State>("QmlApplication::State");
    qmlRegisterType<VaxoTypes>("VAXO", 1, 0, "VaxoTypes");

    m_widget = new QQuickWidget();
    m_widget->setAttribute(Qt::WA_AcceptTouchEvents);
    m_context = m_widget->rootContext();
    m_context->setContextProperty(QStringLiteral("qmlApp"), this);
    m_context->setContextProperty(QStringLiteral("dataCenterListModel"), m_locationModel);
    m_context->setContextProperty(QStringLiteral("serverListModel"), m_serverModel);
    m_context->setContextProperty(QStringLiteral("addonListModel"), m_addonModel);

    publish(objects);

    connect(m_widget, &QQuickWidget::statusChanged, this, &QmlApp::onStatusChanged);
    m_widget->setSource(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    m_widget->setResizeMode(QQuickWidget::SizeRootObjectToView);
}

QmlApp::~QmlApp()
{
    delete m_widget.data();
}

void QmlApp::fillLocalizedLinks()
{
    const QString site = Vaxo::Deployment::webSiteAddress();
    const QList<QPair<const char*, QString>> links = {
        { "shutWall", tr("%1/en/faq/client/explanation-shutwall") },
        { "dnsForce", tr("%1/en/faq/client/explanation-prevent-dns-leaks") },
        { "connectOnStartup", tr("%1/en/faq/client/explanation-connect-to-vaxo-when-client-starts") },
        { "verboseConnectionMessage", tr("%1/en/faq/client/explanation-display-verbose-message-upon-connection") },
        { "runClientInTray", tr("%1/en/faq/client/explanation-minimize-to-system-tray") },
        { "tcp", tr("%1/en/faq/client/connect-using-tcp-443") },
        { "ipv6", tr("%1/en/faq/client/explanation-ipv6") },
        { "launchOnStartup", tr("%1/en/faq/client/explanation-launch-on-startup") },
        { "enableNotifications", tr("%1/en/faq/client/explanation-enable-notifications") },
        { "enableBetaUpdates", tr("%1/en/faq/client/explanation-enable-beta-updates") },
        { "compression", tr("%1/en/faq/client/explanation-compression") },
        { "highResolutionSupport", tr("%1/en/faq/client/explanation-enable-high-resolution-support") },
        { "forgotPassword", tr("%1/en/account/forgot") },
        { "pricing", tr("%1/en/pricing") },
        { "disableIpv6", tr("%1/en/faq/functionality/how-do-i-disable-ipv6") },
        { "encryption", tr("%1/en/faq/client/explanation-use-strongest-encryption") },
        { "encryptionRecomended", tr("%1/en/faq/client/explanation-use-recommended-encryption") },
        { "logs", tr("%1/en/faq/client/explanation-attach-logs-and-diagnostic-data") },
        { "useWireguard", tr("%1") },
        { "useOpenVPN", tr("%1") },
        { "winTun", tr("%1/en/faq/client/explanation-wintun") },
    };
    for (const auto& link : links)
        m_localizedLinks.insert(QString::fromLatin1(link.first), link.second.arg(site));
}

void QmlApp::publish(const NamedObjects& objects)
{
    for (auto it = objects.constBegin(); it != objects.constEnd(); ++it) {
        QObject* object = it.value();
        m_context->setContextProperty(it.key(), object);
        if (object == nullptr)
            continue;
        if (it.key() == QLatin1String("traceroute")) {
            // The server ping test is met by its signal's name: any test that reports
            // lastPingFinished(QStringList) serves the models.
            connect(object, SIGNAL(lastPingFinished(QStringList)), m_serverModel, SLOT(onPingFinished(QStringList)));
            connect(object, SIGNAL(lastPingFinished(QStringList)), this, SLOT(pingReady()));
        } else if (it.key() == QLatin1String("vaxo")) {
            if (auto* vaxo = qobject_cast<Vaxo::VaxoProcess*>(object)) {
                connect(vaxo, &Vaxo::VaxoProcess::ipV6Changed, this, &QmlApp::onIpV6Changed);
                connect(vaxo, &Vaxo::VaxoProcess::nativeStateChanged, this, &QmlApp::onNativeStateChanged);
            }
        } else if (it.key() == QLatin1String("vpnConnectionInfo")) {
            if (auto* info = qobject_cast<VpnConnectionInfo*>(object))
                connect(info, &VpnConnectionInfo::stateChanged, this, &QmlApp::onVpnConnectionInfoStateChanged);
        } else if (it.key() == QLatin1String("route")) {
            connect(object, SIGNAL(routeProcessFinished(bool)), this, SLOT(onCanRequestNetworkInfo()));
        }
    }
}

QObject* QmlApp::namedObject(const char* name) const
{
    if (m_context == nullptr)
        return nullptr;
    return m_context->contextProperty(QString::fromLatin1(name)).value<QObject*>();
}

template <typename T>
T* QmlApp::named(const char* name) const
{
    return qobject_cast<T*>(namedObject(name));
}

void QmlApp::onStatusChanged(QQuickWidget::Status status)
{
    const QMetaEnum statuses = QMetaEnum::fromType<QQuickWidget::Status>();
    qDebug().noquote() << "Status:" << statuses.valueToKey(status);
}

// --- Connection information -------------------------------------------------------------

QString QmlApp::protocolName() const
{
    const auto* settings = named<Vaxo::Settings>("clientSettings");
    if (settings == nullptr)
        return QStringLiteral("Unknown");
    if (settings->wireguardUse())
        return QStringLiteral("WireGuard");
    if (settings->addon() == 0 && settings->tcp())
        return QStringLiteral("TCP");
    return QStringLiteral("UDP");
}

QString QmlApp::addonName() const
{
    const auto* settings = named<Vaxo::Settings>("clientSettings");
    if (settings == nullptr)
        return QStringLiteral("Unknown");
    return UserInfo::addonName(m_wireguardAtStart ? 0 : settings->addon());
}

int QmlApp::allowedDevices() const
{
    return m_networkApi->userInfo()->allowedDevices();
}

QString QmlApp::serverName() const
{
    return m_selectedServer.name().isEmpty() ? QStringLiteral("<unknown>") : m_selectedServer.name();
}

QString QmlApp::countryFlagSource() const
{
    const DataCenterList& list = m_networkApi->dataCenters();
    if (list.isEmpty())
        return flagSource(QStringLiteral("se"));
    return flagSource(countryCodeOfServer(list, m_selectedServer.ip()));
}

bool QmlApp::browserExtensionInstalled() const
{
    return m_networkApi->userInfo()->browserExtension();
}

bool QmlApp::settingsIPv6() const
{
    return m_networkApi->userInfo()->ipv6();
}

bool QmlApp::settingsCompression() const
{
    return m_networkApi->userInfo()->compression();
}

void QmlApp::onIpV6Changed(const QString& ip)
{
    m_ipv6 = ip;
    emit ipv6Changed(m_ipv6);
}

void QmlApp::onNativeStateChanged(Vaxo::VaxoProcess::State state)
{
    m_lastNativeState = state;
    switch (state) {
    case Vaxo::VaxoProcess::Started: {
        const auto* settings = named<Vaxo::Settings>("clientSettings");
        m_wireguardAtStart = settings != nullptr && settings->wireguardUse();
        if (auto* tray = named<TrayIcon>("trayIcon"))
            tray->setPossibleConnect(true);
        m_networkApi->setLeakCheckActive(true);
        break;
    }
    case Vaxo::VaxoProcess::Stopped:
        m_startedManually = false;
        m_networkApi->setLeakCheckActive(false);
        break;
    case Vaxo::VaxoProcess::Reconnecting:
        m_startedManually = false;
        m_counterStage = 0;
        m_counterTimer->stop();
        emit counterTimerChanged(QString());
        break;
    default:
        break;
    }
}

// --- Service link ------------------------------------------------------------------------

void QmlApp::setDaemonReady(bool ready)
{
    m_connectionPossible = ready;
    emit daemonStateChanged(ready);
    emit connectionPossibleChanged(ready);
}

void QmlApp::pingReady()
{
    m_delayFlag = true;
    emit delayedConnectionChanged(false);
}

void QmlApp::onCanRequestNetworkInfo()
{
    m_networkApi->requestIpv4Address();
    const auto* settings = named<Vaxo::Settings>("clientSettings");
    if (settings != nullptr && settings->wireguardUse() && m_networkApi->userInfo()->ipv6())
        m_networkApi->requestIpv6Address();
}

void QmlApp::onRequestIpv4AddressFinished(bool ok, const QString& ip, int)
{
    m_ipv4 = ok ? ip : QString();
    emit ipv4Changed(m_ipv4);
}

void QmlApp::onRequestIpv6AddressFinished(bool ok, const QString& ip, int)
{
    m_ipv6 = ok ? ip : QString();
    emit ipv6Changed(m_ipv6);
}

// --- DNS-leak check ----------------------------------------------------------------------

void QmlApp::requestDnsCheck()
{
    if (m_maintenanceMode)
        return;
    m_dnsCheckState = 2;
    emit dnsCheckStateChanged(m_dnsCheckState);
    m_networkApi->requestDnsCheck();
}

void QmlApp::onRequestDnsCheckFinished(bool ok, const QString& servers, int)
{
    m_dnsLeakServers = servers;
    m_dnsCheckState = m_lastNativeState == Vaxo::VaxoProcess::Stopped ? 0 : (ok ? 3 : 4);
    emit dnsCheckStateChanged(m_dnsCheckState);
}

void QmlApp::onVpnConnectionInfoStateChanged(const QString& state)
{
    if (state == QLatin1String("dns_set_ok")) {
        requestDnsCheck();
    } else if (state == QLatin1String("dns_set_fail")) {
        m_dnsCheckState = 4;
        emit dnsCheckStateChanged(m_dnsCheckState);
    }
}

// --- Elapsed-time counter ----------------------------------------------------------------

void QmlApp::startCounterTimer(bool minSecDisplayFormat)
{
    m_counterStage = 1;
    m_counterStart = m_clock();
    m_counterFormat = minSecDisplayFormat ? QStringLiteral("mm:ss") : QStringLiteral("hh:mm:ss");
    emit counterTimerChanged(QDateTime::fromSecsSinceEpoch(0, Qt::UTC).toString(m_counterFormat));
    m_counterTimer->start();
}

void QmlApp::stopCounterTimer()
{
    m_counterStage = 0;
    m_counterTimer->stop();
    emit counterTimerChanged(QString());
}

QString QmlApp::counterTimer()
{
    return counterText();
}

void QmlApp::onCounterTimerTimeout()
{
    emit counterTimerChanged(counterText());
}

QString QmlApp::counterText()
{
    if (m_lastNativeState == Vaxo::VaxoProcess::Reconnecting)
        return QString();
    const qint64 elapsed = m_counterStart.isValid() ? m_counterStart.secsTo(m_clock()) : 0;
    if (m_counterFormat == QLatin1String("mm:ss") && (m_startedManually || m_counterStage >= 2)) {
        // A clock set back counts as a long wait.
        if (m_counterStage == 1 && (elapsed > 30 || elapsed < 0)) {
            m_counterStage = 2;
            emit counterTimerTakeLonger(false);
        }
        if (m_counterStage == 2 && (elapsed > 50 || elapsed < 0)) {
            m_counterStage = 3;
            emit counterTimerTakeLonger(true);
        }
    }
    const qint64 seconds = std::max<qint64>(elapsed, 0);
    QString text;
    if (seconds >= kDaySeconds)
        text = QString::number(seconds / kDaySeconds) + QLatin1Char(' ') + tr("day(s)") + QLatin1Char(' ');
    text += QTime(0, 0).addSecs(int(seconds % kDaySeconds)).toString(QStringLiteral("hh:mm:ss"));
    return text;
}

// --- Periodic refresh --------------------------------------------------------------------

void QmlApp::startIddleTimer()
{
    m_idleTimer->start();
}

void QmlApp::onIddleTimerTimeout()
{
    qDebug() << "QmlApp: Iddle timeout";
    processRegularEvents();
}

void QmlApp::processRegularEvents()
{
    if (m_maintenanceMode)
        return;
    m_refreshPending = true;
    QTimer::singleShot(kIdleRequestDelayMs, m_networkApi, &NetworkApi::requestAllDataCenterServers);
}

void QmlApp::onRequestAllDataCenterServersFinished(bool ok, int)
{
    if (!ok)
        return;
    if (m_networkApi->userInfo()->hasPorts())
        refreshModels();
    else
        m_refreshPending = true;
}

void QmlApp::refreshModels()
{
    if (!m_refreshPending)
        return;
    m_refreshPending = false;
    m_networkApi->addTestDataCenters();
    const DataCenterList& list = m_networkApi->dataCenters();
    if (auto* settings = named<Vaxo::Settings>("clientSettings"); settings != nullptr && settings->isCountryLocation()) {
        const QString code = settings->location();
        if (!countryCodes(list, QString()).contains(code)) {
            qDebug().noquote() << QStringLiteral("QmlApp: The country code '%1' does not exists, removing from list")
                                          .arg(code);
            settings->setLocation(QString());
        }
    }
    const UserInfo* account = m_networkApi->userInfo();
    m_locationModel->setDataCenters(list, account->admin(), account->publicIpv4Slug());
    m_serverModel->setDataCenters(list, account->admin(), account->publicIpv4Slug());
    requestPing();
}

void QmlApp::requestPing()
{
    if (QObject* test = namedObject("traceroute"))
        QMetaObject::invokeMethod(test, "getCountOfHops", Q_ARG(QStringList, pingAddresses(m_networkApi->dataCenters())));
}

// --- Connecting at start -----------------------------------------------------------------

void QmlApp::onServersModelInitialized()
{
    disconnect(m_modelInitializedConnection);
    const auto* settings = named<Vaxo::Settings>("clientSettings");
    if (settings == nullptr || !settings->connectOnStartup())
        return;
    if (m_serverModel->hasPings())
        connectNow();
    else
        m_connectWhenPingsReady = true;
}

void QmlApp::onPingUpdated()
{
    disconnect(m_pingUpdatedConnection);
    if (!m_connectWhenPingsReady)
        return;
    m_connectWhenPingsReady = false;
    connectNow();
}

void QmlApp::connectNow()
{
    auto* tray = named<TrayIcon>("trayIcon");
    if (tray == nullptr)
        return;
    const auto* vaxo = named<Vaxo::VaxoProcess>("vaxo");
    if (vaxo != nullptr && vaxo->isProviderReady()) {
        tray->requestConnect(false);
        return;
    }
    qDebug() << ">>> Cannot connect due to absent WireGuard keys";
    m_connectWhenKeysReady = true;
}

void QmlApp::onKeyUpdated(bool ok)
{
    if (!ok || !m_connectWhenKeysReady)
        return;
    m_connectWhenKeysReady = false;
    QTimer::singleShot(100, this, [this] {
        qDebug() << ">>> Connect on keys registration";
        connectNow();
    });
}

// --- Account -----------------------------------------------------------------------------

void QmlApp::login(const QString& user, const QString& password)
{
    m_userName = user;
    m_password = password;
    m_networkApi->requestUserCredentials(user, password);
    m_networkApi->requestAllDataCenterServers();
}

void QmlApp::logout()
{
    m_userName.clear();
    m_password.clear();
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
    emit loginFinished(ok, networkErrorCode);
    if (!ok) {
        if (networkErrorCode == 299)
            emitSubscriptionTime();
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
    if (!m_networkApi->dataCenters().isEmpty()) {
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
