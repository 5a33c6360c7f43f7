// Reading a server list of 10,000 servers in 500 data centres and choosing the automatic
// location with the QML controller's own choice (QmlApp::selectBestDataCenter): the data centre
// with the best ping among the pings its server model holds, then its server with the least
// load. The choice writes a log line per data centre, and they go where the program's go: through
// its own log handler into this run's client log, in a scratch home.
#include "app/datacenter.h"
#include "app/datacenterlistmodel.h"
#include "app/logs/logs.h"
#include "app/qmlapp.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

constexpr int kDataCenters = 500;
constexpr int kServersPerDataCenter = 20;

QByteArray makeList(std::mt19937& random)
{
    const char* countries[] = { "SE", "NO", "DK", "FI", "DE", "NL", "GB", "FR", "CH", "AT",
                                "ES", "IT", "PL", "US", "CA", "JP", "SG", "AU", "BR", "IE" };
    std::uniform_int_distribution<int> load(0, 100);
    QJsonArray dataCenters;
    for (int d = 0; d < kDataCenters; ++d) {
        QJsonArray servers;
        for (int s = 0; s < kServersPerDataCenter; ++s) {
            const QString name = QStringLiteral("DC%1-%2").arg(d).arg(s);
            servers.append(QJsonObject{ { "ip", QStringLiteral("10.%1.%2.%3").arg(d / 250).arg(d % 250).arg(s + 1) },
                                        { "ptr", name.toLower() + QStringLiteral(".vaxo.example") },
                                        { "name", name },
                                        { "online", true },
                                        { "load", load(random) },
                                        { "public_key", "VFjMvhg55BiNBy8adBGccpj8uh7f1X0sdh9J11MFqXo=" },
                                        { "wireguard_ports", QJsonArray{ 51820 } } });
        }
        const QString slug = QStringLiteral("city%1").arg(d);
        dataCenters.append(QJsonObject{ { "slug", slug },
                                        { "city", QStringLiteral("City %1").arg(d) },
                                        { "country", countries[d % 20] },
                                        { "country_name", QStringLiteral("Country %1").arg(d % 20) },
                                        { "pools", QJsonArray{ slug + QStringLiteral(".vaxo.example") } },
                                        { "ping_address", QStringLiteral("192.0.%1.%2").arg(d / 250).arg(d % 250 + 1) },
                                        { "servers", servers } });
    }
    return QJsonDocument(QJsonObject{ { "success", true }, { "datacenters", dataCenters } })
            .toJson(QJsonDocument::Compact);
}

// The ping results as the ping test hands them to the server model ("address:ms"); every
// tenth data centre has none.
QStringList makePings(std::mt19937& random)
{
    std::uniform_int_distribution<int> ping(5, 400);
    QStringList pings;
    for (int d = 0; d < kDataCenters; ++d) {
        if (d % 10 != 3)
            pings << QStringLiteral("192.0.%1.%2:%3").arg(d / 250).arg(d % 250 + 1).arg(ping(random));
    }
    return pings;
}

// The client log the choices write to. It is emptied between runs, untimed: thousands of choices
// would otherwise leave hundreds of megabytes in the scratch home.
QString g_clientLog;

void emptyLog(benchmark::State& state)
{
    state.PauseTiming();
    QFile::resize(g_clientLog, 0);
    state.ResumeTiming();
}

// The controller, with nothing of the program around it, holding the pings.
std::unique_ptr<Vaxon::QmlApp> makeController(const QStringList& pings)
{
    auto controller = std::make_unique<Vaxon::QmlApp>(Vaxon::QmlApp::NamedObjects {});
    controller->serverModel()->onPingFinished(pings);
    return controller;
}

void ParseAndChoose(benchmark::State& state)
{
    std::mt19937 random(42);
    const QByteArray body = makeList(random);
    const auto controller = makeController(makePings(random));
    for (auto _ : state) {
        Vaxon::DataCenterList list;
        if (!Vaxon::parseDataCenterList(body, list) || list.size() != kDataCenters)
            state.SkipWithError("the list was not read");
        if (!controller->selectBestDataCenter(list))
            state.SkipWithError("no server was chosen");
        emptyLog(state);
    }
    state.counters["bytes"] = double(body.size());
}

void ParseOnly(benchmark::State& state)
{
    std::mt19937 random(42);
    const QByteArray body = makeList(random);
    for (auto _ : state) {
        Vaxon::DataCenterList list;
        benchmark::DoNotOptimize(Vaxon::parseDataCenterList(body, list));
    }
}

void ChooseOnly(benchmark::State& state)
{
    std::mt19937 random(42);
    const QByteArray body = makeList(random);
    const auto controller = makeController(makePings(random));
    Vaxon::DataCenterList list;
    Vaxon::parseDataCenterList(body, list);
    for (auto _ : state) {
        benchmark::DoNotOptimize(controller->selectBestDataCenter(list));
        emptyLog(state);
    }
}

} // namespace

BENCHMARK(ParseAndChoose)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ChooseOnly)->Unit(benchmark::kMicrosecond);

// The controller is a widget's owner: a widget application on the offscreen platform, drawn in
// software, in a scratch home.
int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    const QByteArray home = scratch.path().toLocal8Bit();
    setenv("HOME", home.constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    QCoreApplication::setApplicationName(QStringLiteral("VAXO"));
    QApplication application(argc, argv);
    if (!Vaxon::Logs::init()) {
        std::fprintf(stderr, "the program's log could not be started\n");
        return 1;
    }
    const QFileInfoList logs = QDir(Vaxon::Logs::logDirectory()).entryInfoList({ QStringLiteral("*.client.log") }, QDir::Files);
    if (logs.size() != 1) {
        std::fprintf(stderr, "the program's log was not found\n");
        return 1;
    }
    g_clientLog = logs.first().absoluteFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
