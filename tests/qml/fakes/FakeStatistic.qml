import QtQml 2.11
import "statisticformat.js" as Format

// Stands in for the traffic statistics (context property statistic). Tests set the traffic
// maps and emit currentSpeed; the two formatters follow the real rules.
FakeObject {
    property var oneHourTraffic: ({ input: 0, output: 0, history: { input: [], output: [] } })
    property var oneDayTraffic: ({ input: 0, output: 0, history: { input: [], output: [] } })
    property var latest10MinSpeed: ({ input: [], output: [] })

    signal currentSpeed(int downSpeed, int upSpeed)

    function toMB(value) {
        return record("toMB", arguments, Format.format(value, 1048576, "MB"))
    }

    function toMbitPerSec(value) {
        return record("toMbitPerSec", arguments, Format.format(value, 125000, "Mbit/s"))
    }
}
