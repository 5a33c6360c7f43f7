#include "app/datacenterlistmodel.h"
#include "app/networkapi.h"
#include "app/qmlapp.h"
#include "vaxo/settings.h"

#include "log_capture.h"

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

#include "qmlapp_test.moc"
