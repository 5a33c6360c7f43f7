#include "app/datacenterlistmodel.h"
#include "app/networkapi.h"
#include "app/qmlapp.h"
#include "app/userinfo.h"
#include "app/vpnconnectioninfo.h"
#include "vaxo/settings.h"
#include "vaxo/vaxoprocess.h"

#include "log_capture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace Vaxon;

namespace {

// Stands in for the server ping test: the controller knows it only by its signal and slot.
class FakePingTest : public QObject {
    Q_OBJECT
public:
    QList<QStringList> asked;
public slots:
    void getCountOfHops(const QStringList& addresses) { asked << addresses; }
signals:
    void lastPingFinished(const QStringList& results);
};

// The elapsed-time counter's clock, moved by the test.
struct Clock {
    QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(13, 45, 10));
    std::function<QDateTime()> source()
    {
        return [this] { return now; };
    }
};

QStringList emitted(const QSignalSpy& spy)
{
    QStringList values;
    for (const QList<QVariant>& call : spy)
        values << call.first().toString();
    return values;
}

} // namespace

TEST(QmlApp, PublishesItsObjectsAndLoadsTheMainPage)
{
    QObject other;
    QmlApp app({ { "logs", &other } });
    QQmlContext* context = app.widget()->rootContext();
    for (const char* name : { "qmlApp", "dataCenterListModel", "serverListModel", "addonListModel", "logs" })
        EXPECT_NE(context->contextProperty(name).value<QObject*>(), nullptr) << name;
    EXPECT_EQ(app.widget()->status(), QQuickWidget::Ready);
    ASSERT_NE(app.widget()->rootObject(), nullptr);
    EXPECT_EQ(app.widget()->source(), QUrl("qrc:/qml/main.qml"));
    EXPECT_EQ(app.locationModel()->objectName(), "DataCenterListModel");
    EXPECT_EQ(app.serverModel()->objectName(), "ServerListModel");
    EXPECT_EQ(app.widget()->resizeMode(), QQuickWidget::SizeRootObjectToView);
}

TEST(QmlApp, RegistersTheModuleTypes)
{
    QmlApp app({});
    QQmlComponent component(app.widget()->engine());
    component.setData("import QtQuick 2.11\nimport VAXO 1.0\n"
                      "Item { property int connected: VaxoTypes.Connected; property int fail: VaxoTypes.PingFail;"
                      " FpsText { id: fps } property int frames: fps.fps }",
                      QUrl("qrc:/test/Types.qml"));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("connected").toInt(), 2);
    EXPECT_EQ(object->property("fail").toInt(), 9);
}

TEST(QmlApp, MissingOrMistypedObjectsAreAbsent)
{
    QObject notSettings;
    QmlApp app({ { "clientSettings", &notSettings } });
    EXPECT_EQ(app.protocolName(), "Unknown");
    EXPECT_EQ(app.addonName(), "Unknown");
    EXPECT_EQ(app.serverName(), "<unknown>");
    EXPECT_EQ(app.countryFlagSource(), "qrc:/resources/flags/se.png");
    EXPECT_EQ(app.localizedUrl("nothing"), "");
    EXPECT_TRUE(app.localizedUrl("pricing").endsWith("/en/pricing"));
}

TEST(QmlApp, CounterShowsTheElapsedTime)
{
    Clock clock;
    QmlApp app({});
    app.setClock(clock.source());
    QSignalSpy texts(&app, &QmlApp::counterTimerChanged);
    QSignalSpy longer(&app, &QmlApp::counterTimerTakeLonger);

    app.startCounterTimer();
    clock.now = clock.now.addSecs(1);
    app.onCounterTimerTimeout();
    // The timer ticks four times a second: a tick within the same second tells nothing new.
    clock.now = clock.now.addMSecs(250);
    app.onCounterTimerTimeout();
    clock.now = clock.now.addSecs(90060);
    app.onCounterTimerTimeout();
    EXPECT_EQ(emitted(texts), (QStringList{ "00:00", "00:00:01", "1 day(s) 01:01:01" }));
    EXPECT_EQ(app.counterTimer(), "1 day(s) 01:01:01");
    // Not started by the user: never "taking longer".
    EXPECT_EQ(longer.count(), 0);

    app.startCounterTimer(false);
    EXPECT_EQ(emitted(texts).last(), "00:00:00");
    app.stopCounterTimer();
    EXPECT_EQ(emitted(texts).last(), "");
}

TEST(QmlApp, CounterIsEmptyWhileReconnecting)
{
    Clock clock;
    QmlApp app({});
    app.setClock(clock.source());
    app.startCounterTimer();
    clock.now = clock.now.addSecs(5);
    QSignalSpy texts(&app, &QmlApp::counterTimerChanged);
    app.onNativeStateChanged(Vaxo::VaxoProcess::Reconnecting);
    EXPECT_EQ(app.counterTimer(), "");
    EXPECT_EQ(emitted(texts), QStringList{ "" });
}

TEST(QmlApp, AManualAttemptTakingLongerIsReportedOnceEach)
{
    Vaxo::Settings settings([] { return false; });
    settings.setLaunchOnStartup(false);
    Clock clock;
    QmlApp app({ { "clientSettings", &settings } });
    app.setClock(clock.source());
    app.readFromKeychainStorage(); // the attempt counts as the user's when the program was not launched at logon
    QSignalSpy longer(&app, &QmlApp::counterTimerTakeLonger);
    app.startCounterTimer();
    for (int second = 1; second <= 60; ++second) {
        clock.now = clock.now.addSecs(1);
        app.onCounterTimerTimeout();
    }
    ASSERT_EQ(longer.count(), 2);
    EXPECT_FALSE(longer.at(0).first().toBool());
    EXPECT_TRUE(longer.at(1).first().toBool());
}

TEST(QmlApp, ServiceStateAndPingResults)
{
    FakePingTest pingTest;
    QmlApp app({ { "traceroute", &pingTest } });
    QSignalSpy daemon(&app, &QmlApp::daemonStateChanged);
    QSignalSpy possible(&app, &QmlApp::connectionPossibleChanged);
    app.setDaemonReady(true);
    EXPECT_TRUE(app.connectionPossible());
    EXPECT_EQ(daemon.count(), 1);
    EXPECT_EQ(possible.count(), 1);

    ASSERT_TRUE(app.networkApi()->parseDataCenters(
            R"({"success":true,"datacenters":[{"slug":"oslo","city":"Oslo","country":"NO","country_name":"Norway",)"
            R"("ping_address":"192.0.2.12","pools":[],"servers":[{"ip":"198.18.1.1","ptr":"a","name":"no-osl-001",)"
            R"("online":true,"load":3,"public_key":"VFjMvhg55BiNBy8adBGccpj8uh7f1X0sdh9J11MFqXo="}]}]})"));
    app.requestPing();
    EXPECT_EQ(pingTest.asked, QList<QStringList>{ { "192.0.2.12" } });

    EXPECT_TRUE(app.delayedConnection());
    QSignalSpy delayed(&app, &QmlApp::delayedConnectionChanged);
    emit pingTest.lastPingFinished({ "192.0.2.12:21" });
    EXPECT_FALSE(app.delayedConnection());
    EXPECT_EQ(delayed.count(), 1);
    EXPECT_EQ(app.serverModel()->ping("192.0.2.12"), 21);
}

// --- Connecting: the location choice and the ports -----------------------------------------

namespace {

// Two Swedish data centres' worth of servers in one, and two Norwegian data centres.
const char kServerList[] =
        R"({"success":true,"datacenters":[)"
        R"({"slug":"stockholm","city":"Stockholm","country":"SE","country_name":"Sweden","ping_address":"192.0.2.11",)"
        R"("pools":[],"servers":[)"
        R"({"ip":"198.18.1.1","ptr":"a","name":"SE-1","online":true,"load":40,"public_key":"VFjMvhg55BiNBy8adBGccpj8uh7f1X0sdh9J11MFqXo="},)"
        R"({"ip":"198.18.1.2","ptr":"b","name":"SE-2","online":true,"load":20,"public_key":"VFjMvhg55BiNBy8adBGccpj8uh7f1X0sdh9J11MFqXo="}]},)"
        R"({"slug":"oslo","city":"Oslo","country":"NO","country_name":"Norway","ping_address":"192.0.2.12",)"
        R"("pools":[],"servers":[)"
        R"({"ip":"198.18.2.1","ptr":"c","name":"NO-1","online":true,"load":70,"public_key":"VFjMvhg55BiNBy8adBGccpj8uh7f1X0sdh9J11MFqXo="}]},)"
        R"({"slug":"bergen","city":"Bergen","country":"NO","country_name":"Norway","ping_address":"192.0.2.13",)"
        R"("pools":[],"servers":[)"
        R"({"ip":"198.18.2.2","ptr":"d","name":"NO-2","online":true,"load":5,"public_key":"VFjMvhg55BiNBy8adBGccpj8uh7f1X0sdh9J11MFqXo="}]}]})";

// A controller with the engine objects a connection needs (the driver refuses to start without
// the deployment's OpenVPN data, after the controller has chosen), the list above and an account.
struct Connecting {
    Vaxo::Settings settings { [] { return false; } };
    Vaxo::VaxoProcess vaxo { &settings };
    std::unique_ptr<QmlApp> app;
    LogCapture log;

    explicit Connecting(const QString& location, const QStringList& pings)
    {
        settings.setLocation(location);
        settings.setAddon(0);
        settings.setTcp(false);
        settings.setWireguardUse(false);
        app = std::make_unique<QmlApp>(QmlApp::NamedObjects { { "vaxo", &vaxo }, { "clientSettings", &settings } });
        EXPECT_TRUE(app->networkApi()->parseDataCenters(kServerList));
        app->networkApi()->addTestDataCenters();
        UserInfo* account = app->networkApi()->userInfo();
        account->setPorts({ 1194, 443 });
        account->setPublicIpv4Ports({ 1195 });
        account->setMultihopPorts({ 1196 });
        app->serverModel()->onPingFinished(pings);
    }

    QString startLine() const
    {
        for (const QString& message : log.messages())
            if (message.startsWith("QmlApp: Start connection to VPN : "))
                return message;
        return QString();
    }
};

} // namespace

struct LocationCase {
    const char* name;
    QString location;
    QString serverName;
    QStringList pings;
    QString chosen; // "" when no server can be chosen
};

class LocationChoice : public ::testing::TestWithParam<LocationCase> {};

TEST_P(LocationChoice, PicksTheServerOfTheChosenLocation)
{
    const LocationCase& c = GetParam();
    Connecting connecting(c.location, c.pings);
    connecting.settings.setServerName(c.serverName);
    connecting.app->connectToVpn(true);
    if (c.chosen.isEmpty()) {
        EXPECT_TRUE(connecting.log.contains("QmlApp: Critical error, can't find selected server"));
        EXPECT_EQ(connecting.startLine(), "");
        EXPECT_EQ(connecting.vaxo.nativeState(), Vaxo::VaxoProcess::Stopped);
        return;
    }
    EXPECT_EQ(connecting.app->serverName(), c.chosen);
    EXPECT_NE(connecting.startLine(), "") << connecting.log.messages().join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(QmlApp, LocationChoice, ::testing::Values(
    // Equal pings: the first data centre of the list, and in it the server with the lowest load.
    LocationCase { "equal pings, first in list", "auto", "", { "192.0.2.11:20", "192.0.2.12:20", "192.0.2.13:30" }, "SE-2" },
    // A data centre without a recorded ping (it never answered) comes after every one that did.
    LocationCase { "no ping recorded loses to 10 ms", "", "", { "192.0.2.12:10", "192.0.2.13:10" }, "NO-1" },
    LocationCase { "no pings at all, first in list", "auto", "", {}, "SE-2" },
    // The built-in test data centres (pinged at 1 ms here) never take part in the automatic choice.
    LocationCase { "best ping, test locations left out", "auto", "",
                   { "192.0.2.11:30", "192.0.2.12:10", "192.0.2.13:5", "198.18.0.1:1", "198.18.0.3:1" }, "NO-2" },
    LocationCase { "best data centre of a country", "no", "", { "192.0.2.11:1", "192.0.2.12:10", "192.0.2.13:50" }, "NO-1" },
    LocationCase { "one server by name", "manual", "NO-2", { "192.0.2.11:1" }, "NO-2" },
    // A server that is not in the list: the automatic choice (no rows told its country).
    LocationCase { "a server name nobody has", "manual", "XX-9", { "192.0.2.11:1" }, "SE-2" },
    LocationCase { "a country without data centres", "dk", "", { "192.0.2.11:1" }, "" }),
    [](const ::testing::TestParamInfo<LocationCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

// A server chosen by hand that left the list: its country's best server while the country is
// still served, else the automatic choice; the location setting (which the page's box shows)
// says so, and Connect connects.
TEST(QmlApp, AManualServerThatLeftTheListFallsBackToItsCountryOrAutomatic)
{
    struct Case {
        const char* name;
        QStringList leaving; // slugs taken out of the list
        QString location;
        QString chosen;
    };
    for (const Case& c : { Case { "its country is still served", { "oslo" }, "no", "NO-2" },
                           Case { "its country left too", { "oslo", "bergen" }, "", "SE-2" } }) {
        Connecting connecting("manual", { "192.0.2.11:5", "192.0.2.13:9" });
        connecting.settings.setServerName("NO-1");
        connecting.app->onRequestAllDataCenterServersFinished(true, 0);
        EXPECT_EQ(connecting.settings.location(), "manual") << c.name;

        QJsonObject list = QJsonDocument::fromJson(kServerList).object();
        QJsonArray kept;
        for (const QJsonValue& dataCenter : list.value("datacenters").toArray())
            if (!c.leaving.contains(dataCenter.toObject().value("slug").toString()))
                kept.append(dataCenter);
        list.insert("datacenters", kept);
        ASSERT_TRUE(connecting.app->networkApi()->parseDataCenters(QJsonDocument(list).toJson()));
        connecting.app->onRequestAllDataCenterServersFinished(true, 0);
        // The location page's box follows and names the automatic choice "auto".
        if (c.location.isEmpty())
            EXPECT_TRUE(connecting.settings.isAutoLocation()) << c.name << connecting.settings.location().toStdString();
        else
            EXPECT_EQ(connecting.settings.location(), c.location) << c.name;
        EXPECT_TRUE(connecting.log.contains(QStringLiteral("QmlApp: The server 'NO-1' does not exists, choosing ")
                                            + (c.location.isEmpty() ? "the best server automatically"
                                                                    : "the best server in " + c.location)))
                << c.name << connecting.log.messages().join("\n").toStdString();
        connecting.app->connectToVpn(true);
        EXPECT_EQ(connecting.app->serverName(), c.chosen) << c.name;
        EXPECT_NE(connecting.startLine(), "") << c.name;
    }
}

TEST(QmlApp, ConnectionLogsTheChoiceAndPublishesIt)
{
    Connecting connecting("auto", { "192.0.2.11:30", "192.0.2.12:10", "192.0.2.13:20" });
    QSignalSpy servers(connecting.app.get(), &QmlApp::serverNameChanged);
    QSignalSpy addresses(connecting.app.get(), &QmlApp::ipv4Changed);
    connecting.app->connectToVpn(false);
    const QStringList expected {
        "QmlApp: Connect to VPN (abort connection attempt automatically: false)",
        "QmlApp: Selected location: Auto",
        "QmlApp: Datacenter in Sweden: stockholm, 192.0.2.11, 30ms",
        "QmlApp: Datacenter in Norway: oslo, 192.0.2.12, 10ms",
        "QmlApp: Datacenter in Norway: bergen, 192.0.2.13, 20ms",
        "QmlApp: Datacenter with lowest ping: oslo, 192.0.2.12, 10ms",
        "QmlApp: Best server with lowest load:  NO-1 (198.18.2.1), load: 70%",
        "QmlApp: Selected server: NO-1 (198.18.2.1) ",
        "QmlApp: Start connection to VPN : 198.18.2.1 (1194,443) ",
    };
    QStringList ours;
    for (const QString& message : connecting.log.messages())
        if (message.startsWith("QmlApp: "))
            ours << message;
    EXPECT_EQ(ours, expected);
    ASSERT_EQ(servers.count(), 1);
    EXPECT_EQ(servers.first().first().toString(), "NO-1");
    EXPECT_EQ(addresses.count(), 1);
    EXPECT_EQ(connecting.app->countryFlagSource(), "qrc:/resources/flags/no.png");
}

TEST(QmlApp, AnAddOnConnectsOverUdpOnItsOwnPorts)
{
    Connecting connecting("manual", { "192.0.2.11:1" });
    connecting.settings.setServerName("SE-1");
    connecting.settings.setTcp(true);
    connecting.settings.setAddon(1);
    connecting.app->networkApi()->userInfo()->setPublicIpv4Active(true);
    connecting.app->connectToVpn(true);
    EXPECT_EQ(connecting.startLine(), "QmlApp: Start connection to VPN : 198.18.1.1 (1195) ");
    EXPECT_FALSE(connecting.vaxo.tcp());
    EXPECT_EQ(connecting.app->protocolName(), "UDP");
}

struct PortCase {
    const char* name;
    int addon;
    bool tcp;
    bool admin;
    QList<int> serverPorts; // a built-in test server's own port
    QVariantList expected;
};

class Ports : public ::testing::TestWithParam<PortCase> {};

TEST_P(Ports, FollowTheAddOnAndTheProtocol)
{
    const PortCase& c = GetParam();
    UserInfo account;
    account.setPorts({ 1194, 443 });
    account.setPublicIpv4Ports({ 1195 });
    account.setMultihopPorts({ 1196, 1197 });
    account.setAdmin(c.admin);
    Server server;
    server.setTestPorts(c.serverPorts);
    EXPECT_EQ(QmlApp::portList(c.addon, c.tcp, account, server), c.expected);
}

INSTANTIATE_TEST_SUITE_P(QmlApp, Ports, ::testing::Values(
    PortCase { "plain", 0, false, false, {}, { 1194, 443 } },
    PortCase { "tcp", 0, true, false, {}, { 443 } },
    PortCase { "public_ipv4_over_tcp", 1, true, false, {}, { 1195 } },
    PortCase { "multihop", 2, false, false, {}, { 1196, 1197 } },
    PortCase { "test_server_for_an_administrator", 1, true, true, { 1195 }, { 1195 } },
    PortCase { "test_server_port_ignored_for_others", 0, false, false, { 1195 }, { 1194, 443 } }),
    [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

struct ProtocolCase {
    bool wireguard;
    int addon;
    bool tcp;
    const char* expected;
};

TEST(QmlApp, ProtocolNameFollowsTheSettings)
{
    Vaxo::Settings settings([] { return false; });
    QmlApp app({ { "clientSettings", &settings } });
    for (const ProtocolCase& c : { ProtocolCase { true, 0, true, "WireGuard" }, ProtocolCase { false, 0, true, "TCP" },
                                   ProtocolCase { false, 1, true, "UDP" }, ProtocolCase { false, 0, false, "UDP" } }) {
        settings.setWireguardUse(c.wireguard);
        settings.setAddon(c.addon);
        settings.setTcp(c.tcp);
        EXPECT_EQ(app.protocolName(), c.expected) << c.wireguard << c.addon << c.tcp;
    }
}

TEST(QmlApp, ALeakAnswerAfterTheTunnelStoppedShowsNoCheck)
{
    QmlApp app({});
    app.onNativeStateChanged(Vaxo::VaxoProcess::Connected);
    app.onRequestDnsCheckFinished(false, "10.0.0.1", 0);
    EXPECT_EQ(app.dnsCheckState(), 4);
    app.onNativeStateChanged(Vaxo::VaxoProcess::Stopped);
    app.onRequestDnsCheckFinished(true, "10.0.0.1", 0);
    EXPECT_EQ(app.dnsCheckState(), 0);
}

// The DNS-leak guard's result reaches the page through the connection-info relay: the leak test
// starts once the guard has set the VPN's servers on a connection whose pushed settings were
// read, and its answer becomes the DNS entry of the status strip.
TEST(QmlApp, TheGuardsResultStartsTheLeakTestAndItsAnswerReachesThePage)
{
    VpnConnectionInfo info;
    QmlApp app({ { "vpnConnectionInfo", &info } });
    QSignalSpy states(&app, &QmlApp::dnsCheckStateChanged);
    QSignalSpy answers(app.networkApi(), &NetworkApi::requestDnsCheckFinished);

    // A result before the pushed settings were read starts nothing.
    app.onNativeStateChanged(Vaxo::VaxoProcess::Started);
    info.onDnsProcessFinished(true);
    EXPECT_EQ(app.dnsCheckState(), 0);
    EXPECT_EQ(states.count(), 0);

    // A failed fix is shown at once: no leak test runs against resolvers that were never set.
    info.setConnected(true);
    info.onDnsProcessFinished(false);
    EXPECT_EQ(app.dnsCheckState(), 4);
    EXPECT_EQ(app.dnsLeakIps(), "");

    // A fix that took starts the test, whose answer the page shows.
    info.onDnsProcessFinished(true);
    EXPECT_EQ(app.dnsCheckState(), 2);
    emit app.networkApi()->requestDnsCheckFinished(false, QStringLiteral("203.0.113.53"), 0);
    EXPECT_EQ(app.dnsCheckState(), 4);
    EXPECT_EQ(app.dnsLeakIps(), "203.0.113.53");

    info.onDnsProcessFinished(true);
    EXPECT_EQ(app.dnsCheckState(), 2);
    emit app.networkApi()->requestDnsCheckFinished(true, QString(), 0);
    EXPECT_EQ(app.dnsCheckState(), 3);
    EXPECT_EQ(app.dnsLeakIps(), "");

    // The tunnel stops: the check is switched off, which answers "no leak", shown as no check;
    // a late result of the guard is not relayed.
    answers.clear();
    app.onNativeStateChanged(Vaxo::VaxoProcess::Stopped);
    info.onVaxoStateChanged(Vaxo::VaxoProcess::Stopped);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.first(), (QVariantList { true, QString(), 0 }));
    EXPECT_EQ(app.dnsCheckState(), 0);
    info.onDnsProcessFinished(true);
    EXPECT_EQ(app.dnsCheckState(), 0);
}

// --- Account side ----------------------------------------------------------------------------

// The service answered the login and refused the credentials (HTTP 401): the page must say
// so, not report a missing internet connection and sign in again with them for ever.
TEST(QmlApp, ARefusedLoginIsNoNetworkFailure)
{
    struct Case {
        int code;
        int reported;
    };
    const Case cases[] = { { 204, 0 }, { -1, -1 }, { 0, 0 }, { 5, 5 }, { 99, 99 }, { 299, 299 } };
    for (const Case& c : cases) {
        QmlApp app({});
        QSignalSpy finished(&app, &QmlApp::loginFinished);
        app.onRequestUserCredentialsFinished(false, c.code);
        ASSERT_EQ(finished.count(), 1) << c.code;
        EXPECT_FALSE(finished.first().at(0).toBool()) << c.code;
        EXPECT_EQ(finished.first().at(1).toInt(), c.reported) << c.code;
    }
}

// The login and the first server list are asked for together and may answer in either order:
// the WireGuard key is checked once both have, against the keys the account holds (a login
// answered first left it unchecked, and Connect waited for it for ever).
TEST(QmlApp, TheWireGuardKeyIsCheckedOnceTheLoginAndTheListHaveBothAnswered)
{
    for (const bool listFirst : { true, false }) {
        QmlApp app({});
        QSignalSpy prepared(&app, &QmlApp::prepareWireguard);
        UserInfo* account = app.networkApi()->userInfo();
        account->setPorts({ 1194 });
        account->setPublicKeys({ "stored-key" });
        const auto listAnswers = [&app] {
            ASSERT_TRUE(app.networkApi()->parseDataCenters(kServerList));
            app.onRequestAllDataCenterServersFinished(true, 0);
        };
        if (listFirst) {
            listAnswers();
            EXPECT_EQ(prepared.count(), 0);
            app.onRequestUserCredentialsFinished(true, 0);
        } else {
            app.onRequestUserCredentialsFinished(true, 0);
            EXPECT_EQ(prepared.count(), 0);
            listAnswers();
        }
        ASSERT_EQ(prepared.count(), 1) << "list first: " << listFirst;
        EXPECT_EQ(prepared.first().at(0).toStringList(), QStringList { "stored-key" });
        // The idle refresh of the list later checks nothing again.
        app.onRequestAllDataCenterServersFinished(true, 0);
        EXPECT_EQ(prepared.count(), 1) << "list first: " << listFirst;
    }
}

// While the web API is down the built-in account stands in for the service's, also after a login
// the service failed again (its answer clears the account); the first login the service itself
// takes ends limited mode, and the leak test of a connection made meanwhile, which limited mode
// left out, runs.
TEST(QmlApp, TheBuiltInAccountStandsInUntilTheServiceTakesALogin)
{
    QmlApp app({});
    QSignalSpy modes(&app, &QmlApp::maintenanceModeChanged);
    app.onRequestUserCredentialsFinished(false, 403);
    ASSERT_TRUE(app.maintenanceMode());
    app.networkApi()->useTestAccount();
    app.onNativeStateChanged(Vaxo::VaxoProcess::Connected);
    app.onConnectedToVpn();
    EXPECT_EQ(app.dnsCheckState(), 5);

    bool userNotFound = false;
    EXPECT_FALSE(app.networkApi()->parseUserCredentials("Service Unavailable", userNotFound));
    app.onRequestUserCredentialsFinished(false, 403);
    EXPECT_TRUE(app.maintenanceMode());
    EXPECT_EQ(app.networkApi()->userInfo()->ports(), (QList<int> { 1194, 1195 }));

    ASSERT_TRUE(app.networkApi()->parseUserCredentials(R"({"success":true,"user":{"active":true,"ports":[1194,443]}})",
                                                       userNotFound));
    app.onRequestUserCredentialsFinished(true, 0);
    EXPECT_FALSE(app.maintenanceMode());
    EXPECT_EQ(emitted(modes).join(' '), "true false");
    EXPECT_EQ(app.networkApi()->userInfo()->ports(), (QList<int> { 1194, 443 }));
    EXPECT_EQ(app.dnsCheckState(), 2);
}

TEST(QmlApp, TheVoteIsAskedForEveryTenthTime)
{
    Vaxo::Settings settings([] { return false; });
    settings.setConnectionFeedbackTimestamp(0);
    QmlApp app({ { "clientSettings", &settings } });
    QList<int> asked;
    for (int call = 1; call <= 31; ++call)
        if (app.canShowConnectionFeedbackPopup())
            asked << call;
    EXPECT_EQ(asked, (QList<int> { 11, 21, 31 }));
    EXPECT_LE(settings.connectionFeedbackTimestamp(), 10);
}

TEST(QmlApp, UpdateDialogEndsTheProgramUnlessBetaUpdatesAreOn)
{
    Vaxo::Settings settings([] { return false; });
    QmlApp app({ { "clientSettings", &settings } });
    QSignalSpy exits(&app, &QmlApp::acceptedExit);
    QSignalSpy updates(&app, &QmlApp::acceptedUpdate);
    settings.setEnableBetaUpdates(false);
    app.updateDialogResult(false);
    settings.setEnableBetaUpdates(true);
    app.updateDialogResult(false);
    app.updateDialogResult(true);
    app.exitDialogResult(false);
    app.exitDialogResult(true);
    EXPECT_EQ(exits.count(), 2);
    EXPECT_EQ(updates.count(), 1);
}

TEST(QmlApp, OnlyWebAddressesAreOpened)
{
    QmlApp app({});
    LogCapture log;
    for (const char* url : { "file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "https://", "" })
        EXPECT_FALSE(app.openUrl(url)) << url;
    EXPECT_EQ(log.messages().filter("QmlApp: Not a web address, not opened:").size(), 5);
}

TEST(QmlApp, DeploymentValuesForThePages)
{
    QmlApp app({});
    EXPECT_EQ(app.webSiteAddress(), "https://www.vaxo.example");
    EXPECT_EQ(app.serviceName(), "vaxo.example");
    EXPECT_EQ(app.supportEmailAddress(), "support@vaxo.example");
    EXPECT_EQ(app.localizedUrl("useOpenVPN"), app.webSiteAddress());
    EXPECT_EQ(app.expireGapMins(), 10);
}

#include "qmlapp_test.moc"
