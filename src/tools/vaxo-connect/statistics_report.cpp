/*
 * Turns the statistics signals into print lines while the tunnel runs and adds up the histories on
 * request. The constructor makes the connections, onConnected and onStopped bracket the speed
 * polling, and printTotals is static, so it needs no report object.
 */
#include "statistics_report.h"

#include "vaxo/statistic.h"
#include "vaxo/vaxoprocess.h"

#include <QVariantList>
#include <QVariantMap>

using Vaxon::Vaxo::Statistic;
using Vaxon::Vaxo::VaxoProcess;

StatisticsReport::StatisticsReport(Statistic* statistic, VaxoProcess* vaxo, Print print)
    : m_statistic(statistic)
{
    connect(vaxo, &VaxoProcess::managerCreated, statistic, &Statistic::onVaxoManager);
    // The lambdas hold their own copy of print, because the constructor's parameter is gone when
    // the signals arrive.
    connect(statistic, &Statistic::currentSpeed, this, [print](uint down, uint up) {
        print("speed", QStringLiteral("%1 %2").arg(down).arg(up));
    });
    connect(vaxo, &VaxoProcess::routeGatewayChanged, this, [print](const QString& ip) { print("route-gateway", ip); });
}

void StatisticsReport::onConnected()
{
    m_statistic->startSpeedPolling(2);
}

void StatisticsReport::onStopped()
{
    m_statistic->stopSpeedPolling();
}

void StatisticsReport::printTotals(const Statistic& statistic, const Print& print)
{
    const QVariantMap hour = statistic.oneHourTraffic();
    print("traffic",
          QStringLiteral("%1 %2").arg(hour.value("input").toLongLong()).arg(hour.value("output").toLongLong()));
    // Samples are added in 64 bits: 100 and 250 give 350. A missing list counts as 0.
    qint64 received = 0;
    qint64 sent = 0;
    const QVariantMap speed = statistic.latest10MinSpeed();
    for (const QVariant& value : speed.value("input").toList())
        received += value.toLongLong();
    for (const QVariant& value : speed.value("output").toList())
        sent += value.toLongLong();
    print("speed-history", QStringLiteral("%1 %2").arg(received).arg(sent));
}
