import QtQuick 2.11
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "qrc:/qml/ChartsData.js" as ChartsData
import "qrc:/qml/Chart.js" as Chart
import "../fakes/StatisticData.js" as StatisticData
import "../support/Screenshots.js" as Screenshots

Rectangle {
    id: root
    width: 500
    height: 650
    color: "white"

    Component { id: signalSpy; SignalSpy { } }

    Component {
        id: chartComponent
        CanvasChart {
            x: 20
            y: 20
            width: 460
            height: 200
            animation: false
            chartOptions: ChartsData.options
        }
    }

    Canvas {
        id: inkReader
        width: 500
        height: 650
        visible: false
        renderTarget: Canvas.Image
    }

    TestCase {
        name: "CanvasChart"
        when: windowShown

        function init() {
            mouseMove(root, root.width - 5, root.height - 5)
        }

        function makeChart(properties) {
            var chart = createTemporaryObject(chartComponent, root, properties)
            verify(chart)
            return chart
        }

        function lineValues(series) {
            var line = series.upperSeries
            var values = []
            for (var i = 0; i < line.count; ++i)
                values.push(line.at(i).y)
            return values
        }

        function at(hours, minutes, seconds) {
            return function () { return new Date(2026, 11, 17, hours, minutes, seconds || 0) }
        }

        function test_compress_data() {
            return [
                { tag: "odd level: the middle value", level: 5, data: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9], result: [2, 7] },
                { tag: "even level: the mean of the middle two", level: 2, data: [1, 3, 5, 7], result: [2, 6] },
                { tag: "level 4", level: 4, data: [0, 1, 2, 3, 8, 10, 12, 0], result: [1.5, 11] },
                { tag: "level 1", level: 1, data: [4, 5, 6], result: [4, 5, 6] }
            ]
        }

        function test_compress(data) {
            compare(ChartsData.compress(data.data, data.level), data.result)
        }

        function test_configurations() {
            compare(ChartsData.generateDataset(3), [0, 0, 0])
            var d = ChartsData.defaults
            compare([d.scaleLabelsEveryMinutes, d.datasetOneLength, d.scaleLabelsEveryHours, d.dataCalibre2,
                     d.datasetTwoLength, d.scaleLabelsEveryMinutes3, d.dataCalibre3, d.datasetThreeLength],
                    [15, 60, 6, 5, 1440, 2, 2, 600])
            var sizes = [[ChartsData.StatisticsData1, 60], [ChartsData.StatisticsData2, 288], [ChartsData.VpnConnectionData, 300]]
            for (var i = 0; i < sizes.length; ++i) {
                compare(sizes[i][0].labels, [])
                compare(sizes[i][0].datasets.length, 2)
                compare(sizes[i][0].datasets[0].data.length, sizes[i][1])
                compare(sizes[i][0].datasets[1].data.length, sizes[i][1])
            }
            var o = ChartsData.options
            compare([o.scaleShowLabels, o.scaleLabel, o.scaleFontSize, o.hideXGridLines, o.hideXTicksForEmptyLabels,
                     o.pointHitDetectionRadius, o.tooltipFillColor, o.tooltipFontColor, o.tooltipFontSize,
                     o.tooltipTitleFontSize, o.tooltipTitleFontColor, o.tooltipTitleFontStyle, o.tooltipBorderColor],
                    [true, "<%=value%>", 10, true, true, 1, "rgba(255,255,255,0.8)", "#333", 12, 11, "#333", "normal", "#7bb026"])
        }

        function test_datasetColours_data() {
            var members = ["label", "fillColor", "strokeColor", "pointColor", "pointStrokeColor", "pointHighlightFill", "pointHighlightStroke"]
            var input = ["Input", "white", "#7bb026", "#7bb026", "white", "#7bb026", "rgba(123, 176, 38, 0.3)"]
            var output = ["Output", "white", "#4199d7", "#4199d7", "black", "#4199d7", "rgba(65, 153, 215, .3)"]
            var download = ["Download speed", "#7bb026", "#7bb026", "#7bb026", "#7bb026", "#7bb026", "rgba(123, 176, 38, 0.3)"]
            var upload = ["Upload speed", "#4199d7", "#4199d7", "#4199d7", "#4199d7", "#4199d7", "rgba(65, 153, 215, .3)"]
            return [
                { tag: "hour", set: ChartsData.StatisticsData1, members: members, expected: [input, output] },
                { tag: "day", set: ChartsData.StatisticsData2, members: members, expected: [input, output] },
                { tag: "speed", set: ChartsData.VpnConnectionData, members: members, expected: [download, upload] }
            ]
        }

        function test_datasetColours(data) {
            for (var s = 0; s < 2; ++s) {
                for (var m = 0; m < data.members.length; ++m)
                    compare(data.set.datasets[s][data.members[m]], data.expected[s][m], data.members[m])
            }
        }

        function test_createAndResizeArray_data() {
            return [
                { tag: "fewer: zeros before", data: [1, 2], length: 4, result: [0, 0, 1, 2] },
                { tag: "more: the newest", data: [1, 2, 3, 4, 5], length: 3, result: [3, 4, 5] },
                { tag: "as many", data: [7, 8], length: 2, result: [7, 8] },
                { tag: "none", data: [], length: 2, result: [0, 0] }
            ]
        }

        function test_createAndResizeArray(data) {
            compare(makeChart().createAndResizeArray(data.data, data.length), data.result)
        }

        // The hour: 59 per-minute values after a zero, divided by the ratio.
        function test_hourChartTakesTheHistory() {
            var chart = makeChart({ settings: "statistics1", scaleRatio: 1000, now: at(10, 37) })
            chart.setData(StatisticData.series(59, function (i) { return i * 1000 }),
                          StatisticData.series(59, function (i) { return 500 }))
            var input = lineValues(chart.inputSeries)
            compare(input.length, 60)
            compare(input[0], 0)
            compare(input[1], 0)
            compare(input[59], 58)
            compare(lineValues(chart.outputSeries)[30], 0.5)
            compare(chart.inputData, input)
        }

        // The day: 1440 minutes in 288 points of five.
        function test_dayChartCompresses() {
            var chart = makeChart({ settings: "statistics2", scaleRatio: 1, now: at(14, 37) })
            var minutes = StatisticData.series(1439, function (i) { return i + 1 })
            chart.setData(minutes, minutes)
            var points = lineValues(chart.inputSeries)
            compare(points.length, 288)
            // Point 0 holds minutes 0 (the zero before the history) to 4: the middle is 2.
            compare(points[0], 2)
            compare(points[287], 1437)
        }

        // Only the newest value grew: the previous arrays are patched in place; a new minute
        // moves every value and rebuilds the chart.
        function test_patchesTheNewestValues() {
            var chart = makeChart({ settings: "statistics2", now: at(14, 37) })
            var minutes = StatisticData.series(1439, function (i) { return i % 7 })
            chart.setData(minutes, minutes)
            compare(chart.patchCounter, -1)
            var handler = chart.chartRenderHandler
            var grown = minutes.slice()
            grown[1438] = 3
            chart.setData(grown, minutes)
            compare(chart.patchCounter, 1)
            compare(chart.chartRenderHandler, handler, "the chart was not rebuilt")
            compare(chart.prevInputData[1439], 3)
            var expected = ChartsData.compress(chart.createAndResizeArray(grown, 1440), 5)
            compare(lineValues(chart.inputSeries), expected)
            compare(chart.inputData, expected)
            grown[1438] = 5
            chart.setData(grown, minutes)
            compare(chart.patchCounter, 2)

            var moved = grown.slice(1).concat([0])
            chart.setData(moved, minutes.slice(1).concat([0]))
            compare(chart.patchCounter, -1)
            verify(chart.chartRenderHandler !== handler, "rebuilt")
            compare(lineValues(chart.inputSeries), ChartsData.compress(chart.createAndResizeArray(moved, 1440), 5))
        }

        function test_patchThatCannotFitLogs() {
            var chart = makeChart({ settings: "statistics2" })
            ignoreWarning("Can't patch array!")
            compare(chart.patchArray([1, 2, 3, 4, 5], [3, 3], [1, 2, 3, 4, 6], 4), false)
            ignoreWarning("Can't patch array!")
            compare(chart.patchArray([1, 2], [1], [1, 2, 3], 2), false)
        }

        function test_labels_data() {
            return [
                { tag: "hour: hh:mm every 15 minutes", settings: "statistics1", now: at(10, 37),
                  labels: ["09:45", "10:00", "10:15", "10:30"], positions: [7, 22, 37, 52] },
                { tag: "day: every 6 hours, the date at midnight", settings: "statistics2", now: at(14, 37),
                  labels: ["18:00", "17 Dec", "06:00", "12:00"], positions: [40, 112, 184, 256] },
                { tag: "ten minutes: hh:mm:ss every 2 minutes", settings: "vpnconnection", now: at(10, 37, 5),
                  labels: ["10:28:00", "10:30:00", "10:32:00", "10:34:00", "10:36:00"], positions: [27, 87, 147, 207, 267] }
            ]
        }

        function test_labels(data) {
            var chart = makeChart({ settings: data.settings, now: data.now })
            chart.setData([], [])
            var labels = chart.chartRenderHandler.labels
            var shown = []
            var positions = []
            for (var i = 0; i < labels.length; ++i) {
                if (labels[i] !== "") {
                    shown.push(labels[i])
                    positions.push(i)
                }
            }
            compare(shown, data.labels)
            compare(positions, data.positions)
            // The axis marks the labelled points and no others.
            compare(chart.xAxis.categoriesLabels, data.labels)
            compare(chart.xAxis.count, data.labels.length)
        }

        // Columns of the strip under the plot where the time axis wrote its labels, as runs
        // [first, last] of columns holding ink (a label's letters a few columns apart are one).
        // The offscreen platform grabs no window: the chart's picture is read back through a
        // canvas.
        function labelInk(chart) {
            var url = null
            verify(chart.grabToImage(function (result) { url = result.url }))
            tryVerify(function () { return url !== null }, 5000, "grab of the chart")
            inkReader.loadImage(url)
            tryVerify(function () { return inkReader.isImageLoaded(url) }, 5000, "the chart's picture")
            var plot = chart.chartView.plotArea
            var left = Math.max(0, Math.floor(plot.x) - 30)
            var top = Math.ceil(plot.y + plot.height) + 8
            var width = Math.min(chart.width - left, Math.ceil(plot.width) + 60)
            var height = chart.height - top
            var ctx = inkReader.getContext("2d")
            ctx.clearRect(0, 0, inkReader.width, inkReader.height)
            ctx.drawImage(url, 0, 0)
            var data = ctx.getImageData(left, top, width, height).data
            inkReader.unloadImage(url)
            var runs = []
            for (var x = 0; x < width; ++x) {
                var ink = false
                for (var y = 0; y < height && !ink; ++y) {
                    var at = (y * width + x) * 4
                    ink = data[at + 3] > 0 && (data[at] < 200 || data[at + 1] < 200 || data[at + 2] < 200)
                }
                if (!ink)
                    continue
                if (runs.length > 0 && left + x - runs[runs.length - 1][1] <= 4)
                    runs[runs.length - 1][1] = left + x
                else
                    runs.push([left + x, left + x])
            }
            return runs
        }

        // Drawn again later, with new values or the same ones: the axis shows each label of
        // the new time once, under its own point, and no label of the earlier picture.
        function test_labelsFollowEveryRedraw_data() {
            var minutes = StatisticData.series(59, function (i) { return i % 9 })
            var days = StatisticData.series(1439, function (i) { return i % 50 })
            var seconds = StatisticData.series(599, function (i) { return i % 13 === 0 ? 9 : 0 })
            return [
                { tag: "hour, a minute later", settings: "statistics1", first: at(10, 37), later: at(10, 38),
                  values: minutes, next: minutes.slice(1).concat([4]),
                  labels: ["09:45", "10:00", "10:15", "10:30"], positions: [6, 21, 36, 51] },
                { tag: "hour, seven minutes later, nothing counted", settings: "statistics1", first: at(10, 37),
                  later: at(10, 44), values: StatisticData.series(59, function () { return 0 }),
                  next: StatisticData.series(59, function () { return 0 }),
                  labels: ["09:45", "10:00", "10:15", "10:30"], positions: [0, 15, 30, 45] },
                { tag: "day, two hours later", settings: "statistics2", first: at(14, 37), later: at(16, 37),
                  values: days, next: days.slice(120).concat(days.slice(0, 120)),
                  labels: ["18:00", "17 Dec", "06:00", "12:00"], positions: [16, 88, 160, 232] },
                { tag: "ten minutes, a minute later", settings: "vpnconnection", first: at(10, 37, 5),
                  later: at(10, 38, 5), values: seconds, next: seconds.slice(60).concat(seconds.slice(0, 60)),
                  labels: ["10:30:00", "10:32:00", "10:34:00", "10:36:00", "10:38:00"],
                  positions: [57, 117, 177, 237, 297] }
            ]
        }

        function test_labelsFollowEveryRedraw(data) {
            var clock = { now: data.first }
            var chart = makeChart({ settings: data.settings, scaleRatio: 1 })
            chart.now = function () { return clock.now() }
            chart.setData(data.values, data.values)
            waitForRendering(chart)
            clock.now = data.later
            chart.setData(data.next, data.next)

            compare(chart.xAxis.categoriesLabels, data.labels)
            compare(chart.xAxis.count, data.labels.length)
            var positions = []
            chart.chartRenderHandler.labels.forEach(function (label, i) { if (label !== "") positions.push(i) })
            compare(positions, data.positions)
            // What is drawn: one label under each labelled point, none elsewhere.
            var runs = []
            tryVerify(function () { runs = labelInk(chart); return runs.length === data.labels.length }, 5000,
                      "one label each: " + JSON.stringify(runs))
            for (var i = 0; i < runs.length; ++i) {
                var x = chart.chartView.mapToPosition(Qt.point(data.positions[i], 0), chart.inputSeries).x
                verify(runs[i][0] < x && x < runs[i][1], "label " + data.labels[i] + " at " + JSON.stringify(runs[i])
                       + " stands under its point at " + x)
            }
            Screenshots.save(this, chart, "chart-redrawn-" + data.settings)
        }

        // Drawn again two seconds later, a line of as many points changes only the points whose
        // values moved: Qt Charts works the whole path out again for every point it is given.
        function test_aRedrawChangesOnlyThePointsThatMoved() {
            var clock = { now: at(10, 37, 5) }
            var chart = makeChart({ settings: "vpnconnection", scaleRatio: 1 })
            chart.now = function () { return clock.now() }
            var seconds = StatisticData.series(599, function (i) { return i === 500 ? 8 : 0 })
            chart.setData(seconds, seconds)
            var line = chart.inputSeries.upperSeries
            var added = createTemporaryObject(signalSpy, root, { target: line, signalName: "pointAdded" })
            var replaced = createTemporaryObject(signalSpy, root, { target: line, signalName: "pointReplaced" })
            var removed = createTemporaryObject(signalSpy, root, { target: line, signalName: "pointsRemoved" })
            clock.now = at(10, 37, 7)
            var later = seconds.slice(2).concat([0, 0])
            chart.setData(later, later)
            compare(chart.xAxis.categoriesLabels, ["10:28:00", "10:30:00", "10:32:00", "10:34:00", "10:36:00"])
            compare(lineValues(chart.inputSeries), ChartsData.compress(chart.createAndResizeArray(later, 600), 2))
            compare(added.count, 0)
            compare(removed.count, 0)
            compare(replaced.count, 2)
        }

        function test_tooltipTitles() {
            var hour = makeChart({ settings: "statistics1", now: at(10, 37) })
            hour.setData([], [])
            compare(hour.pointTitle(59), ["10:37"])
            compare(hour.pointTitle(0), ["09:38"])
            var options = {}
            for (var key in ChartsData.options)
                options[key] = ChartsData.options[key]
            options.showTooltipTimeRange = true
            var day = makeChart({ settings: "statistics2", now: at(14, 37), chartOptions: options })
            day.setData([], [])
            compare(day.pointTitle(287), ["Thursday, Dec 17", "14:33 - 14:37"])
            var speed = makeChart({ settings: "vpnconnection", now: at(10, 37, 5) })
            speed.setData([], [])
            compare(speed.pointTitle(299), ["10:37:05"])
        }

        function test_valueScale_data() {
            return [
                { tag: "decimals below the limit", max: 3.2, steps: 2, limit: 10, decimals: 1, scale: { max: 4, steps: 2, decimals: 1 } },
                { tag: "whole numbers above it", max: 31, steps: 2, limit: 10, decimals: 1, scale: { max: 40, steps: 2, decimals: 0 } },
                { tag: "no 2.5 steps without decimals", max: 9, steps: 4, limit: 0, decimals: 0, scale: { max: 12, steps: 4, decimals: 0 } },
                { tag: "small values", max: 0.03, steps: 2, limit: 10, decimals: 2, scale: { max: 0.04, steps: 2, decimals: 2 } },
                { tag: "nothing", max: 0, steps: 2, limit: 10, decimals: 1, scale: { max: 0.2, steps: 2, decimals: 1 } },
                { tag: "exactly on a step", max: 20, steps: 2, limit: 10, decimals: 1, scale: { max: 20, steps: 2, decimals: 0 } }
            ]
        }

        function test_valueScale(data) {
            var options = Chart.merge({ scaleYSteps: data.steps, maxYScaleValueForDecimalLabels: data.limit,
                                        afterDecimalPoint: data.decimals })
            var scale = Chart.valueScale(data.max, options)
            fuzzyCompare(scale.max, data.scale.max, 1e-9)
            compare(scale.steps, data.scale.steps)
            compare(scale.decimals, data.scale.decimals)
        }

        function test_labelFormat_data() {
            return [
                { tag: "value", template: "<%=value%>", decimals: 1, format: "%.1f" },
                { tag: "with spaces and text", template: "<%= value %> MB", decimals: 0, format: "%.0f MB" },
                { tag: "a percent sign", template: "<%=value%> %", decimals: 2, format: "%.2f %%" }
            ]
        }

        function test_labelFormat(data) {
            compare(Chart.labelFormat(data.template, data.decimals), data.format)
        }

        function test_axisOptions_data() {
            return [
                { tag: "defaults of the pages", options: {}, labelsVisible: true, fontSize: 10, xGrid: false, yGrid: true, ticks: 5 },
                { tag: "no scale labels", options: { scaleShowLabels: false }, labelsVisible: false, fontSize: 10, xGrid: false, yGrid: true, ticks: 5 },
                { tag: "font size", options: { scaleFontSize: 13 }, labelsVisible: true, fontSize: 13, xGrid: false, yGrid: true, ticks: 5 },
                { tag: "x grid shown", options: { hideXGridLines: false }, labelsVisible: true, fontSize: 10, xGrid: true, yGrid: true, ticks: 5 },
                { tag: "y grid hidden", options: { hideYGridLines: true }, labelsVisible: true, fontSize: 10, xGrid: false, yGrid: false, ticks: 5 },
                { tag: "two steps", options: { scaleYSteps: 2 }, labelsVisible: true, fontSize: 10, xGrid: false, yGrid: true, ticks: 3 }
            ]
        }

        function test_axisOptions(data) {
            var options = {}
            for (var key in ChartsData.options)
                options[key] = ChartsData.options[key]
            for (key in data.options)
                options[key] = data.options[key]
            var chart = makeChart({ chartOptions: options })
            chart.setData([1, 2, 3], [1, 1, 1])
            var axisY = chart.yAxis
            var axisX = chart.xAxis
            compare(axisY.labelsVisible, data.labelsVisible)
            compare(axisY.labelsFont.pixelSize, data.fontSize)
            compare(axisX.labelsFont.pixelSize, data.fontSize)
            compare(axisX.gridVisible, data.xGrid)
            compare(axisY.gridVisible, data.yGrid)
            compare(axisY.tickCount, data.ticks)
        }

        // The labelled axis shows the values; a percentage template and decimals reach it.
        function test_scaleLabelsFollowTheValues() {
            var options = { scaleYSteps: 2, maxYScaleValueForDecimalLabels: 10, afterDecimalPoint: 1, scaleLabel: "<%=value%>" }
            var chart = makeChart({ chartOptions: options })
            chart.setData([3.2], [0])
            var axisY = chart.yAxis
            compare(axisY.max, 4)
            compare(axisY.labelFormat, "%.1f")
            chart.setData([31], [0])
            compare(axisY.max, 40)
            compare(axisY.labelFormat, "%.0f")
        }

        // A pixel the chart's canvas painted (the tooltip, dots and ticks), 0-255 each.
        function canvasPixel(chart, x, y) {
            var data = chart.getContext("2d").getImageData(Math.round(x), Math.round(y), 1, 1).data
            return { r: data[0], g: data[1], b: data[2], a: data[3] }
        }

        function pointPosition(chart, index, value) {
            return chart.chartView.mapToPosition(Qt.point(index, value), chart.inputSeries)
        }

        // The pointer over a point shows that point's values in the box the options describe.
        function test_tooltip() {
            var chart = makeChart({ settings: "statistics1", now: at(10, 37), scaleRatio: 1 })
            chart.setData(StatisticData.series(59, function (i) { return i % 10 }),
                          StatisticData.series(59, function (i) { return 1 }))
            var position = pointPosition(chart, 30, chart.inputData[30])
            mouseMove(chart, position.x + 1, position.y)
            tryCompare(chart, "hoveredIndex", 30)
            tryVerify(function () { return chart.tooltipRect !== null })
            var tip = chart.tooltipOf(30)
            compare(tip.title, ["10:08"])
            compare(tip.rows[0].text, "Input: 9")
            compare(tip.rows[1].text, "Output: 1")
            compare(tip.points[0].fill, "#7bb026")
            compare(tip.points[1].stroke, "rgba(65, 153, 215, .3)")

            // What the canvas itself painted: the border in the option's colour, the box
            // filled with its near-white.
            var rect = chart.tooltipRect
            var border = canvasPixel(chart, rect.x + rect.width / 2, rect.y)
            verify(border.a > 0 && border.g > border.r && border.g > border.b, "border " + JSON.stringify(border))
            var inside = canvasPixel(chart, rect.x + rect.width - 3, rect.y + rect.height - 4)
            compare(inside, { r: 255, g: 255, b: 255, a: 204 })
            Screenshots.save(this, chart, "chart-tooltip")

            mouseMove(root, root.width - 5, root.height - 5)
            tryCompare(chart, "hoveredIndex", -1)
            tryVerify(function () { return chart.tooltipRect === null })
        }

        // Within the point's radius plus the hit radius of a point, and not between points.
        function test_tooltipHitRadius() {
            var options = { pointHitDetectionRadius: 1, pointDotRadius: 1 }
            var chart = makeChart({ settings: "statistics1", chartOptions: options })
            chart.setData(StatisticData.series(59, function (i) { return 1 }), [])
            var a = pointPosition(chart, 20, 1)
            var b = pointPosition(chart, 21, 1)
            verify(b.x - a.x > 4, "points far enough apart for the test")
            mouseMove(chart, a.x + 1, a.y)
            tryCompare(chart, "hoveredIndex", 20)
            mouseMove(chart, (a.x + b.x) / 2, a.y)
            tryCompare(chart, "hoveredIndex", -1)
            mouseMove(chart, b.x - 1, a.y)
            tryCompare(chart, "hoveredIndex", 21)
            compare(Chart.hitIndex(10, [0, 10.5, 20], Chart.merge(options)), 1)
            compare(Chart.hitIndex(5, [0, 10, 20], Chart.merge(options)), -1)
        }

        // The first picture grows out of the base line; later ones replace it at once.
        function test_openingAnimation() {
            var chart = makeChart({ settings: "statistics1", animation: true })
            compare(chart.chartAnimationEasing, Easing.InOutElastic)
            chart.setData(StatisticData.series(59, function (i) { return 5 }), [])
            var axisY = chart.yAxis
            compare(axisY.max, 8)
            verify(chart.chartAnimationProgress < 1)
            tryCompare(chart, "chartAnimationProgress", 1, 5000)
            compare(axisY.max, 8)
            chart.setData(StatisticData.series(59, function (i) { return 50 }), [])
            compare(chart.chartAnimationProgress, 1)
        }

        function test_emptyLabelTicksWhenAsked() {
            var options = {}
            for (var key in ChartsData.options)
                options[key] = ChartsData.options[key]
            options.hideXTicksForEmptyLabels = false
            options.pointDot = true
            var chart = makeChart({ settings: "statistics1", chartOptions: options, now: at(10, 37) })
            chart.setData(StatisticData.series(59, function (i) { return i % 5 }), StatisticData.series(59, function (i) { return 1 }))
            tryCompare(chart, "available", true)
            var position = pointPosition(chart, 10, chart.inputData[10])
            tryVerify(function () { return canvasPixel(chart, position.x, position.y).a === 255 })
            compare(canvasPixel(chart, position.x, position.y), { r: 0x7b, g: 0xb0, b: 0x26, a: 255 })
            // The sent series' dots have black rims.
            var sent = chart.chartView.mapToPosition(Qt.point(10, 1), chart.outputSeries)
            var rim = canvasPixel(chart, sent.x, sent.y - 3)
            verify(rim.r < 80 && rim.g < 80 && rim.b < 80 && rim.a > 100, "rim " + JSON.stringify(rim))
            // A tick under an unlabelled point, none under a labelled one (09:45 is point 7).
            var baseline = chart.chartView.plotArea.y + chart.chartView.plotArea.height
            var unlabelled = pointPosition(chart, 8, 0)
            verify(canvasPixel(chart, unlabelled.x, baseline + 3).a > 0, "tick under point 8")
            var labelled = pointPosition(chart, 7, 0)
            compare(canvasPixel(chart, labelled.x, baseline + 3).a, 0)
            Screenshots.save(this, chart, "chart-ticks-and-points")
        }
    }
}
