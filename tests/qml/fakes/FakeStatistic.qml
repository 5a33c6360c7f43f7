import QtQml 2.11
import "StatisticData.js" as StatisticData

// Stands in for the traffic statistics (context property statistic): the three histories in
// the shape the real class exports, its speed signal, and the two formatters, which format as
// the real ones do. Tests fill the histories with the maps StatisticData.js builds.
FakeObject {
    // { input: total, output: total, history: { input: [per minute], output: [per minute] } }
    property var oneHourTraffic: StatisticData.traffic([], [])
    property var oneDayTraffic: StatisticData.traffic([], [])
    // { input: [per second], output: [per second] }
    property var latest10MinSpeed: ({ input: [], output: [] })

    signal currentSpeed(int downSpeed, int upSpeed)

    function toMB(value) {
        record("toMB", arguments)
        return StatisticData.format(value, 1048576, qsTranslate("Vaxon::Vaxo::Statistic", "MB"))
    }

    function toMbitPerSec(value) {
        record("toMbitPerSec", arguments)
        return StatisticData.format(value, 125000, qsTranslate("Vaxon::Vaxo::Statistic", "Mbit/s"))
    }
}
