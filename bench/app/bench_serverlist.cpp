// Reading a server list of 10,000 servers in 500 data centres and choosing the automatic
// location as the QML controller does: the data centre with the best ping (a data centre
// without one counts -1 ms, the first of equals wins), then its server with the least load.
#include "app/datacenter.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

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

// The ping the server model recorded per ping address; every tenth data centre has none.
QHash<QString, int> makePings(std::mt19937& random)
{
    std::uniform_int_distribution<int> ping(5, 400);
    QHash<QString, int> pings;
    for (int d = 0; d < kDataCenters; ++d) {
        if (d % 10 != 3)
            pings.insert(QStringLiteral("192.0.%1.%2").arg(d / 250).arg(d % 250 + 1), ping(random));
    }
    return pings;
}

Vaxon::Server chooseAutomatically(const Vaxon::DataCenterList& list, const QHash<QString, int>& pings)
{
    const Vaxon::DataCenter* best = nullptr;
    int bestPing = 0;
    for (const Vaxon::DataCenter& dataCenter : list) {
        if (dataCenter.isTest())
            continue;
        const int ping = pings.value(dataCenter.pingAddress(), -1);
        if (!best || ping < bestPing) {
            best = &dataCenter;
            bestPing = ping;
        }
    }
    return best ? best->pickBestServer() : Vaxon::Server();
}

void ParseAndChoose(benchmark::State& state)
{
    std::mt19937 random(42);
    const QByteArray body = makeList(random);
    const QHash<QString, int> pings = makePings(random);
    for (auto _ : state) {
        Vaxon::DataCenterList list;
        if (!Vaxon::parseDataCenterList(body, list) || list.size() != kDataCenters)
            state.SkipWithError("the list was not read");
        const Vaxon::Server chosen = chooseAutomatically(list, pings);
        benchmark::DoNotOptimize(chosen);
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
    const QHash<QString, int> pings = makePings(random);
    Vaxon::DataCenterList list;
    Vaxon::parseDataCenterList(body, list);
    for (auto _ : state)
        benchmark::DoNotOptimize(chooseAutomatically(list, pings));
}

} // namespace

BENCHMARK(ParseAndChoose)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(ChooseOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
