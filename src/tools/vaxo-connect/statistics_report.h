#pragma once

// The traffic statistics as the application wires them: they follow every tunnel manager the
// driver makes; the speed is printed while connected, the histories at the end.
#include <QObject>
#include <QString>

#include <functional>

namespace Vaxon::Vaxo {
class Statistic;
class VaxoProcess;
} // namespace Vaxon::Vaxo

class StatisticsReport : public QObject
{
public:
    using Print = std::function<void(const QString& kind, const QString& text)>;

    StatisticsReport(Vaxon::Vaxo::Statistic* statistic, Vaxon::Vaxo::VaxoProcess* vaxo, Print print);

    // "speed <down> <up>" every two seconds of counts while connected.
    void onConnected();
    void onStopped();

    // "traffic <received> <sent>" for the last hour, "speed-history <received> <sent>" for the
    // last ten minutes.
    static void printTotals(const Vaxon::Vaxo::Statistic& statistic, const Print& print);

private:
    Vaxon::Vaxo::Statistic* m_statistic;
};
