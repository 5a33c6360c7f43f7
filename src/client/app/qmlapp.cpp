/*
 * Builds the QML view and wires it to the models, the web API client and the engine objects handed
 * in by name. The constructor sets everything up before it loads the main page, since the page
 * looks up its types and context properties while loading. After that the code runs on signals: a
 * quarter-second timer drives the elapsed-time text, and a half-hour timer asks for the server
 * list, whose answer refreshes the models. The counter's stage, start time and last shown text are
 * shared by its methods, and working out the text can itself move the stage on.
 */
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
#include "vaxo/networktest.h"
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

#include <utility>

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
    // At four ticks a second the shown second lags the clock by about a quarter second at most.
    // The timer is only prepared here; startCounterTimer starts it.
    m_counterTimer->setInterval(kCounterIntervalMs);
    connect(m_counterTimer, &QTimer::timeout, this, &QmlApp::onCounterTimerTimeout);
    m_idleTimer = new QTimer(this);
    m_idleTimer->setInterval(kIdleIntervalMs);
    connect(m_idleTimer, &QTimer::timeout, this, &QmlApp::onIddleTimerTimeout);

    m_networkApi = new NetworkApi(this);
    // Its own ping test, for the data centres it pings while the web API is down.
    m_networkApi->setPingTest(new Vaxo::NetworkTest());
    connect(m_networkApi, &NetworkApi::requestAllDataCenterServersFinished, this,
            &QmlApp::onRequestAllDataCenterServersFinished);
    connect(m_networkApi, &NetworkApi::requestCheckInternetConnectionFinished, this,
            &QmlApp::onRequestCheckInternetConnectionFinished);
    connect(m_networkApi, &NetworkApi::requestConnectionFeedbackFinished, this,
            &QmlApp::onRequestConnectionFeedbackFinished);
    connect(m_networkApi, qOverload<bool, int>(&NetworkApi::requestSetCompressionFinished), this,
            &QmlApp::onRequestSetCompressionFinished);
    connect(m_networkApi, qOverload<bool, int>(&NetworkApi::requestSetIPv6Finished), this, &QmlApp::onRequestSetIPv6Finished);
    connect(m_networkApi, &NetworkApi::requestSupportMessageFinished, this, &QmlApp::onRequestSupportMessageFinished);
    connect(m_networkApi, &NetworkApi::requestUserCredentialsFinished, this, &QmlApp::onRequestUserCredentialsFinished);
    connect(m_networkApi, &NetworkApi::requestDnsCheckFinished, this, &QmlApp::onRequestDnsCheckFinished);
    connect(m_networkApi, &NetworkApi::requestIpv4AddressFinished, this, &QmlApp::onRequestIpv4AddressFinished);
    connect(m_networkApi, &NetworkApi::requestIpv6AddressFinished, this, &QmlApp::onRequestIpv6AddressFinished);
    // Two slots hang on the key-add signal, and Qt calls them in the order they were connected:
    // onSetKeyInfo handles the new key before onKeyUpdated runs. Keep this order when adding
    // connections.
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

    // Applies to text items created from now on, so it has to come before the page is loaded.
    QQuickWindow::setTextRenderType(QQuickWindow::QtTextRendering);
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/FontFactory.qml")), "VAXO", 1, 0, "FontFactory");
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/UI.qml")), "VAXO", 1, 0, "UI");
    qRegisterMetaType<VaxoTypes::State>("QmlApplication::State");
    qmlRegisterType<VaxoTypes>("VAXO", 1, 0, "VaxoTypes");

    // The view has no parent, so the destructor has to delete it.
    m_widget = new QQuickWidget();
    m_widget->setAttribute(Qt::WA_AcceptTouchEvents);
    m_context = m_widget->rootContext();
    m_context->setContextProperty(QStringLiteral("qmlApp"), this);
    m_context->setContextProperty(QStringLiteral("dataCenterListModel"), m_locationModel);
    m_context->setContextProperty(QStringLiteral("serverListModel"), m_serverModel);
    m_context->setContextProperty(QStringLiteral("addonListModel"), m_addonModel);

    // Needs both the context and m_serverModel, to which it connects the ping test. It runs before
    // setSource, so the page's first bindings already find the named objects.
    publish(objects);

    // Connected ahead of setSource, so that a status change during loading is logged too.
    connect(m_widget, &QQuickWidget::statusChanged, this, &QmlApp::onStatusChanged);
    m_widget->setSource(QUrl(QStringLiteral("qrc:/qml/main.qml")));
    m_widget->setResizeMode(QQuickWidget::SizeRootObjectToView);
}

QmlApp::~QmlApp()
{
    // The QPointer is null if the view was already destroyed elsewhere, and deleting null does
    // nothing. The models, timers and API client are children of this object and go later, in the
    // QObject destructor.
    delete m_widget.data();
}

// The translated text is looked up first and the site put in place of %1 afterwards, so a
// translation can carry another path without naming the site: "pricing" becomes the site followed
// by /en/pricing. tr answers for the translator installed at the time of the call, so that has to
// be in place before this object is built.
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
        // A null object is still published, so the pages see null under that name, but there is
        // nothing to connect.
        m_context->setContextProperty(it.key(), object);
        if (object == nullptr)
            continue;
        if (it.key() == QLatin1String("traceroute")) {
            // The server ping test is met by its signal's name: any test that reports
            // lastPingFinished(QStringList) serves the models.
            connect(object, SIGNAL(lastPingFinished(QStringList)), m_serverModel, SLOT(onPingFinished(QStringList)));
            // Connected after the model's slot, so with direct delivery the model has taken in the
            // pings before the pages learn that the delay is over. SIGNAL and SLOT match by text
            // at run time: renaming either side still compiles but breaks the link.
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
            // The slot takes no argument, so the bool is dropped and the request follows the route
            // process whatever its result.
            connect(object, SIGNAL(routeProcessFinished(bool)), this, SLOT(onCanRequestNetworkInfo()));
        }
    }
}

QObject* QmlApp::namedObject(const char* name) const
{
    if (m_context == nullptr)
        return nullptr;
    // An unknown name gives an invalid QVariant, which converts to a null pointer, so callers must
    // check the result.
    return m_context->contextProperty(QString::fromLatin1(name)).value<QObject*>();
}

void QmlApp::onStatusChanged(QQuickWidget::Status status)
{
    const QMetaEnum statuses = QMetaEnum::fromType<QQuickWidget::Status>();
    qDebug().noquote() << "Status:" << statuses.valueToKey(status);
}

// --- Service link ------------------------------------------------------------------------

void QmlApp::setDaemonReady(bool ready)
{
    // Stored before the signals go out, so a binding that reads connectionPossible in response
    // gets the new value.
    m_connectionPossible = ready;
    emit daemonStateChanged(ready);
    emit connectionPossibleChanged(ready);
}

void QmlApp::pingReady()
{
    // delayedConnection is the inverse of this flag, hence the false in the signal below.
    m_delayFlag = true;
    emit delayedConnectionChanged(false);
}

// --- Elapsed-time counter ----------------------------------------------------------------

void QmlApp::startCounterTimer(bool minSecDisplayFormat)
{
    // Stage 1 arms both "taking longer" notices again for the new wait.
    m_counterStage = 1;
    m_counterStart = m_clock();
    m_counterFormat = minSecDisplayFormat ? QStringLiteral("mm:ss") : QStringLiteral("hh:mm:ss");
    // Zero seconds are formatted in UTC because local time would add the zone's offset: at UTC+2
    // the "hh:mm:ss" text would start at 02:00:00.
    showCounter(QDateTime::fromSecsSinceEpoch(0, Qt::UTC).toString(m_counterFormat));
    m_counterTimer->start();
}

void QmlApp::stopCounterTimer()
{
    // At stage 0 neither notice in counterText can fire.
    m_counterStage = 0;
    m_counterTimer->stop();
    showCounter(QString());
}

QString QmlApp::counterTimer()
{
    return counterText();
}

void QmlApp::onCounterTimerTimeout()
{
    // Three ticks in four read the same whole second: telling the pages again would only have
    // them read the text anew.
    const QString text = counterText();
    // The text is worked out on every tick even when it is not shown, because counterText also
    // raises the notices. An empty text while reconnecting is told once and then stays quiet.
    if (text != m_counterShown)
        showCounter(text);
}

void QmlApp::showCounter(const QString& text)
{
    // Stored before the signal, so the next tick compares with what the pages were told last.
    m_counterShown = text;
    emit counterTimerChanged(text);
}

// Reading the text is not free of side effects: it may advance the stage and emit
// counterTimerTakeLonger, even when a page's binding is the caller.
QString QmlApp::counterText()
{
    // Returning here also holds back the notices until the state changes; the start time stays, so
    // the time spent reconnecting still counts.
    if (m_lastNativeState == Vaxo::VaxoProcess::Reconnecting)
        return QString();
    const qint64 elapsed = m_counterStart.isValid() ? m_counterStart.secsTo(m_clock()) : 0;
    // Only a manual start can leave stage 1, but once stage 2 is reached the second notice no
    // longer depends on m_startedManually.
    if (m_counterFormat == QLatin1String("mm:ss") && (m_startedManually || m_counterStage >= 2)) {
        // A clock set back counts as a long wait.
        if (m_counterStage == 1 && (elapsed > 30 || elapsed < 0)) {
            // The stage moves before the signal, so a slot that reads the counter again does not
            // raise the same notice twice.
            m_counterStage = 2;
            emit counterTimerTakeLonger(false);
        }
        // Not an else: if the first reading comes after 60 seconds, stage 1 passes to 2 and then
        // to 3 in one call, and both notices go out in order.
        if (m_counterStage == 2 && (elapsed > 50 || elapsed < 0)) {
            m_counterStage = 3;
            emit counterTimerTakeLonger(true);
        }
    }
    // A clock set back before the start shows zero rather than a negative time.
    const qint64 seconds = std::max<qint64>(elapsed, 0);
    QString text;
    // Whole days are split off because QTime wraps at 24 hours: 90061 seconds give 1 day and a
    // remainder of 3661, shown as 01:01:01.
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
    // Skips just this round in maintenance mode; the idle timer keeps running, so a later tick
    // tries again.
    if (m_maintenanceMode)
        return;
    m_refreshPending = true;
    // With the API client as context object, the delayed call is dropped if the client is
    // destroyed within that second.
    QTimer::singleShot(kIdleRequestDelayMs, m_networkApi, &NetworkApi::requestAllDataCenterServers);
}

void QmlApp::onRequestAllDataCenterServersFinished(bool ok, int)
{
    // A list that could not be used leaves the one held: the models need it only while they
    // show none yet (the built-in list stands in at the first start).
    if (!ok && (m_serverModel->modelEnabled() || m_networkApi->dataCenters().isEmpty()))
        return;
    m_refreshPending = true;
    if (m_networkApi->userInfo()->hasPorts()) {
        // The flag is cleared before the signal goes out, so one waiting login asks for its
        // WireGuard keys once and later lists do not repeat it. Without ports the flag stays set
        // for a later list.
        if (std::exchange(m_keysAwaitList, false))
            emit prepareWireguard(m_networkApi->userInfo()->publicKeys());
        refreshModels();
    } else {
        m_refreshPending = true;
    }
}

} // namespace Vaxon
