import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "../fakes/StatisticData.js" as StatisticData
import "../support/Screenshots.js" as Screenshots

// The page as the main page holds it: under the window's root (mainWindow), below the tab bar.
Rectangle {
    id: mainWindow
    width: 500
    height: 650
    color: UI.backgroundColor

    // Where the tab bar would be.
    Rectangle {
        width: parent.width
        height: UI.headerHeight
        color: UI.headerColor
    }

    property var vpnState: VaxoTypes.Stopped

    Component {
        id: page
        StatisticsPage {
            y: UI.headerHeight
            width: mainWindow.width
            updatePeriod: 300
        }
    }

    TestCase {
        name: "StatisticsPage"
        when: windowShown

        function init() {
            mouseMove(mainWindow, mainWindow.width - 5, 5)
            statistic.oneHourTraffic = StatisticData.traffic([], [])
            statistic.oneDayTraffic = StatisticData.traffic([], [])
            statistic.clearCalls()
        }

        function part(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function chart(item, name) {
            var loader = part(item, name === "chart1" ? "hourChartLoader" : "dayChartLoader")
            tryVerify(function () { return loader.item !== null }, 5000, name + " loaded")
            compare(loader.item.objectName, name)
            return loader.item
        }

        function seriesValues(chartItem, seriesName) {
            var line = chartItem[seriesName].upperSeries
            var values = []
            for (var i = 0; i < line.count; ++i)
                values.push(line.at(i).y)
            return values
        }

        // Waits for the next refresh of the page's charts.
        function waitForRefresh(chartItem) {
            var spy = createTemporaryQmlObject("import QtTest 1.2; SignalSpy { signalName: \"inputDataChanged\" }",
                                               mainWindow)
            spy.target = chartItem
            spy.wait(5000)
        }

        function test_layout() {
            var p = createTemporaryObject(page, mainWindow)
            compare(p.chartHeight, 130)
            compare(p.chartColor, "#e7e7e7")
            var order = ["hourHeader", "hourTotalsRow", "hourChartLoader", "dayHeader", "dayTotalsRow", "dayChartLoader"]
            var lastY = -1
            for (var i = 0; i < order.length; ++i) {
                var item = part(p, order[i])
                verify(item.y > lastY, order[i] + " below the one before")
                lastY = item.y
            }
            compare(part(p, "hourHeader").text, "Last 60 minutes")
            compare(part(p, "dayHeader").text, "Last 24 hours")
            compare(part(p, "hourChartLoader").height, 130)
            compare(part(p, "dayChartLoader").height, 130)
        }

        // Empty rings: flat zero lines of the configuration's length, totals "0 MB".
        function test_emptyRings() {
            var p = createTemporaryObject(page, mainWindow)
            var hour = chart(p, "chart1")
            var day = chart(p, "chart2")
            tryCompare(hour, "patchCounter", 1, 5000)
            compare(part(part(p, "hourTotalsRow"), "downloadLabel").text, "0 MB")
            compare(part(part(p, "hourTotalsRow"), "uploadLabel").text, "0 MB")
            compare(part(part(p, "dayTotalsRow"), "downloadLabel").text, "0 MB")
            compare(part(part(p, "dayTotalsRow"), "uploadLabel").text, "0 MB")
            var cases = [[hour, 60], [day, 288]]
            for (var c = 0; c < cases.length; ++c) {
                var values = seriesValues(cases[c][0], "inputSeries").concat(seriesValues(cases[c][0], "outputSeries"))
                compare(values.length, 2 * cases[c][1])
                verify(values.every(function (v) { return v === 0 }), "flat zero lines")
            }
        }

        // A connected run: the totals rows and both charts show the rings' histories.
        function test_showsRowsAndBothCharts() {
            var mb = 1048576
            // A busy half hour, then quiet; the day holds the same hour and an earlier one.
            var hourIn = StatisticData.series(59, function (i) { return i >= 20 && i < 50 ? (i - 18) * mb / 8 : 0 })
            var hourOut = StatisticData.series(59, function (i) { return i >= 20 && i < 50 ? mb / 4 : 0 })
            var dayIn = StatisticData.series(1439, function (i) { return i >= 1380 ? hourIn[i - 1380] || 0 : (i >= 600 && i < 700 ? mb : 0) })
            var dayOut = StatisticData.series(1439, function (i) { return i >= 1380 ? hourOut[i - 1380] || 0 : (i >= 600 && i < 700 ? mb / 2 : 0) })
            statistic.oneHourTraffic = StatisticData.traffic(hourIn, hourOut)
            statistic.oneDayTraffic = StatisticData.traffic(dayIn, dayOut)

            var p = createTemporaryObject(page, mainWindow)
            var hour = chart(p, "chart1")
            var day = chart(p, "chart2")
            tryVerify(function () { return hour.inputData.length === 60 && day.inputData.length === 288 }, 5000)
            var hourRow = part(p, "hourTotalsRow")
            compare(part(hourRow, "downloadLabel").text, statistic.toMB(statistic.oneHourTraffic.input))
            compare(part(hourRow, "uploadLabel").text, "7.5MB")
            compare(part(part(p, "dayTotalsRow"), "uploadLabel").text, "57.5MB")

            // The hour: 59 deltas after one zero, in megabytes.
            var values = seriesValues(hour, "inputSeries")
            compare(values.length, 60)
            compare(values[0], 0)
            fuzzyCompare(values[21], 2 / 8, 1e-9)
            fuzzyCompare(seriesValues(hour, "outputSeries")[30], 0.25, 1e-9)
            // The day: 1440 minutes, five to a point.
            values = seriesValues(day, "inputSeries")
            compare(values.length, 288)
            fuzzyCompare(values[130], 1, 1e-9)
            tryCompare(hour, "chartAnimationProgress", 1, 5000)
            tryCompare(day, "chartAnimationProgress", 1, 5000)
            Screenshots.save(this, p, "statistics-page")
        }

        // Loaded once when first shown; refreshed while shown, 100 ms after each showing.
        function test_chartsAreMadeOnceAndRefreshedWhileShown() {
            var p = createTemporaryObject(page, mainWindow, { visible: false })
            var timer = part(p, "statisticsTimer")
            compare(p.chartsInitialized, false)
            compare(part(p, "hourChartLoader").item, null)
            compare(timer.running, false)
            p.visible = true
            compare(p.chartsInitialized, true)
            var hour = chart(p, "chart1")
            compare(timer.running, true)
            compare(timer.interval, 100)
            tryCompare(timer, "interval", p.updatePeriod)
            statistic.oneHourTraffic = StatisticData.traffic([1048576 * 3], [0])
            tryCompare(part(part(p, "hourTotalsRow"), "downloadLabel"), "text", "3.0MB", 5000)
            p.visible = false
            compare(timer.running, false)
            compare(timer.interval, 100)
            p.visible = true
            compare(chart(p, "chart1"), hour, "the chart is not made again")
        }

        function test_refreshPeriodIsFiveSeconds() {
            var p = Qt.createComponent("qrc:/qml/StatisticsPage.qml").createObject(mainWindow, { visible: false })
            compare(p.updatePeriod, 5000)
            p.destroy()
        }

        // A new session inside the hour: its first record's raw counters are one tall point.
        function test_sessionChangeShowsOnePoint() {
            var mb = 1048576
            var input = StatisticData.series(59, function (i) { return i === 40 ? 500 * mb : mb })
            statistic.oneHourTraffic = StatisticData.traffic(input, StatisticData.series(59, function () { return 0 }))
            var p = createTemporaryObject(page, mainWindow)
            var hour = chart(p, "chart1")
            tryVerify(function () { return hour.inputData.length === 60 }, 5000)
            var values = seriesValues(hour, "inputSeries")
            compare(values[41], 500)
            compare(values[40], 1)
            compare(values[42], 1)
            verify(hour.yAxis.max >= 500)
        }
    }
}
