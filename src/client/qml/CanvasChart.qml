import QtQuick 2.11
import QtCharts 2.3
import "ChartsData.js" as ChartsData
import "Chart.js" as Chart

// A line chart of two series (received and sent, or download and upload) over time.
// Qt Charts draws the areas, lines and axes (the chart view below the canvas); the canvas
// itself paints what Qt Charts has no counterpart for: the tooltip with the highlighted points,
// point dots (pointDot) and ticks under unlabelled points (hideXTicksForEmptyLabels off).
//
// A page picks a configuration of ChartsData.js by name (settings), sets its options
// (chartOptions, the names of ChartsData.options and Chart.defaultOptions) and the divisor of
// its values (scaleRatio), and hands it the raw series with setData(input, output).
Canvas {
    id: canvas

    // "statistics1" (the last hour), "statistics2" (the last day) or "vpnconnection" (the
    // speed of the last ten minutes).
    property string settings: "statistics1"
    // What the last full paint drew: the time of the newest point, the labels, the scale.
    property var chartRenderHandler: null
    // How far the opening animation has come: the series are drawn at this share of their
    // values (1 once it is over).
    property real chartAnimationProgress: 0.1
    // Whether the first picture grows out of the base line.
    property bool animation: true
    property var chartData: configuration ? configuration.data : null
    property var chartOptions: ({})
    // The points drawn: the values scaled, fitted and compressed.
    property var inputData: []
    property var outputData: []
    // Raw values a series holds; 0 takes the configuration's length.
    property int dataLength: 0
    // Divisor of the values (bytes to the unit the axis shows).
    property real scaleRatio: 1
    property var prevInputData: null
    property var prevCompressedInputData: null
    property var prevOutputData: null
    property var prevCompressedOutputData: null
    // Updates since the last full rebuild that only patched the newest values; -1 after a
    // rebuild.
    property int patchCounter: -1
    // The values the two lines hold, as they were given to them.
    readonly property var heldInput: []
    readonly property var heldOutput: []
    // "INIT": the series were replaced; "TOOLTIP": the pointer moved over the chart.
    property var paintType: ({ type: "INIT" })
    property alias chartAnimationEasing: animator.easing.type
    property alias chartAnimationDuration: animator.duration

    // The clock the labels count back from (tests set a fixed one).
    property var now: function () { return new Date() }

    readonly property var configuration: ChartsData.configuration(settings)
    readonly property var options: Chart.merge(chartOptions)
    readonly property int hoveredIndex: paintType.type === "TOOLTIP" ? paintType.index : -1
    // Where the last paint put the tooltip (x, y, width, height), or null.
    property var tooltipRect: null
    property alias chartView: chartView
    property alias inputSeries: inputArea
    property alias xAxis: axisX
    property alias yAxis: axisY
    property alias outputSeries: outputArea

    function setData(inputList, outputList) {
        updateChart(inputList, outputList)
    }

    function updateChart(inputList, outputList) {
        var patched = updateData(inputList || [], outputList || [])
        // The times move on also when the values do not: a chart whose labels would read
        // otherwise now is drawn anew.
        if (patched && sameLabels(labelsFor(inputData.length, now()), chartRenderHandler.labels))
            applyPatch()
        else
            requestInitPaint()
    }

    function sameLabels(a, b) {
        if (a.length !== b.length)
            return false
        for (var i = 0; i < a.length; ++i) {
            if (a[i] !== b[i])
                return false
        }
        return true
    }

    function scaleData(list) {
        var ratio = scaleRatio > 0 ? scaleRatio : 1
        var result = []
        for (var i = 0; i < list.length; ++i)
            result.push(Number(list[i]) / ratio)
        return result
    }

    // The newest `length` values; zeros before them when there are fewer.
    function createAndResizeArray(data, length) {
        var result = []
        for (var i = data.length; i < length; ++i)
            result.push(0)
        for (i = Math.max(0, data.length - length); i < data.length; ++i)
            result.push(data[i])
        return result
    }

    function fullLength() {
        return dataLength > 0 ? dataLength : (configuration ? configuration.dataLength : 0)
    }

    function compressLevel() {
        return configuration ? configuration.compressLevel : 1
    }

    function compressed(data) {
        return compressLevel() > 1 ? ChartsData.compress(data, compressLevel()) : data.slice()
    }

    // Where next differs from prev when only the newest values changed (all in the last
    // compressed point), or -1.
    function newestChange(prev, next) {
        if (!prev || prev.length !== next.length)
            return -1
        var first = next.length
        for (var i = 0; i < next.length; ++i) {
            if (prev[i] !== next[i]) {
                first = i
                break
            }
        }
        var level = Math.max(1, compressLevel())
        return first >= next.length - level ? first : -1
    }

    // Copies next's newest values from `from` on into prev and recomputes the compressed
    // points they fall into. False (and nothing changed) when the arrays do not fit together.
    function patchArray(prev, prevCompressed, next, from) {
        var level = Math.max(1, compressLevel())
        if (!prev || !prevCompressed || prev.length !== next.length || from < 0 || from > next.length
            || prevCompressed.length !== Math.ceil(prev.length / level)) {
            console.warn("Can't patch array!")
            return false
        }
        for (var i = from; i < next.length; ++i)
            prev[i] = next[i]
        var firstGroup = Math.floor(from / level)
        var groups = ChartsData.compress(prev.slice(firstGroup * level), level)
        for (i = 0; i < groups.length; ++i)
            prevCompressed[firstGroup + i] = groups[i]
        return true
    }

    // Takes new series; true when they only patched the previous ones.
    function updateData(inputList, outputList) {
        var length = fullLength()
        var input = createAndResizeArray(scaleData(inputList), length)
        var output = createAndResizeArray(scaleData(outputList), length)
        var inputFrom = newestChange(prevInputData, input)
        var outputFrom = newestChange(prevOutputData, output)
        if (inputFrom >= 0 && outputFrom >= 0 && chartRenderHandler !== null) {
            if (patchArray(prevInputData, prevCompressedInputData, input, inputFrom)
                && patchArray(prevOutputData, prevCompressedOutputData, output, outputFrom)) {
                patchCounter = patchCounter < 0 ? 1 : patchCounter + 1
                inputData = prevCompressedInputData.slice()
                outputData = prevCompressedOutputData.slice()
                return true
            }
        }
        prevInputData = input
        prevOutputData = output
        prevCompressedInputData = compressed(input)
        prevCompressedOutputData = compressed(output)
        patchCounter = -1
        inputData = prevCompressedInputData.slice()
        outputData = prevCompressedOutputData.slice()
        return false
    }

    // The time each point stands for: point i of count ends (count - 1 - i) steps before now.
    function pointTime(base, index, count, stepSeconds) {
        return new Date(base.getTime() - (count - 1 - index) * stepSeconds * 1000)
    }

    // The labels of `count` points that hold `level` clock ticks `tickMs` apart each, the newest
    // tick at `base`: a point is labelled with `text` of the newest local time of day that is a
    // multiple of `alignSeconds` and falls on one of its ticks (at or up to one tick before it).
    // The aligned times are counted from one time-zone offset, a few a window; only a window that
    // holds a change of the offset reads each tick's local time (each reading asks the system for
    // its time zone).
    function alignedLabels(count, base, tickMs, level, alignSeconds, text) {
        var labels = []
        for (var i = 0; i < count; ++i)
            labels.push("")
        var ticks = count * level
        var end = base.getTime()
        var first = end - (ticks - 1) * tickMs
        var offset = base.getTimezoneOffset()
        var alignMs = alignSeconds * 1000
        if (new Date(first).getTimezoneOffset() === offset) {
            var local = end - offset * 60000
            for (var t = end - ((local % alignMs) + alignMs) % alignMs; t > first - tickMs; t -= alignMs) {
                var point = count - 1 - Math.floor(Math.floor((end - t) / tickMs) / level)
                if (labels[point] === "")
                    labels[point] = text(new Date(t))
            }
            return labels
        }
        var tickSeconds = tickMs / 1000
        for (var j = 0; j < ticks; ++j) {
            var date = new Date(end - j * tickMs)
            var ofDay = date.getHours() * 3600 + date.getMinutes() * 60 + date.getSeconds()
            var p = count - 1 - Math.floor(j / level)
            if (labels[p] === "" && Math.floor(ofDay / tickSeconds) * tickSeconds % alignSeconds === 0)
                labels[p] = text(date)
        }
        return labels
    }

    function format(date, pattern) {
        return date.toLocaleString(Qt.locale(), pattern)
    }

    // "hh:mm" on every point whose minute is a multiple of scaleLabelsEveryMinutes.
    function generateHourLabels(count, base) {
        var every = configuration ? configuration.labelsEvery : ChartsData.defaults.scaleLabelsEveryMinutes
        return alignedLabels(count, base, 60000, 1, every * 60, function (time) { return format(time, "hh:mm") })
    }

    // The point holding a whole hour that is a multiple of scaleLabelsEveryHours gets that
    // time, or at midnight the date "dd MMM".
    function generateDayLabels(count, base) {
        var every = configuration ? configuration.labelsEvery : ChartsData.defaults.scaleLabelsEveryHours
        return alignedLabels(count, base, 60000, Math.max(1, compressLevel()), every * 3600, function (time) {
            return format(time, time.getHours() === 0 ? "dd MMM" : "hh:mm")
        })
    }

    // "hh:mm:ss" on the point holding a whole minute that is a multiple of
    // scaleLabelsEveryMinutes3.
    function generate10MinLabels(count, base) {
        var every = configuration ? configuration.labelsEvery : ChartsData.defaults.scaleLabelsEveryMinutes3
        return alignedLabels(count, base, 1000, Math.max(1, compressLevel()), every * 60, function (time) {
            return format(time, "hh:mm:ss")
        })
    }

    // The tooltip's title lines of point `index`.
    function pointTitle(index) {
        var handler = chartRenderHandler
        var level = Math.max(1, compressLevel())
        var seconds = configuration ? configuration.secondsPerValue : 60
        var end = pointTime(handler.time, index, handler.count, seconds * level)
        var start = new Date(end.getTime() - (level - 1) * seconds * 1000)
        var pattern = seconds < 60 ? "hh:mm:ss" : "hh:mm"
        var time = options.showTooltipTimeRange && level > 1
            ? format(start, pattern) + " - " + format(end, pattern) : format(end, pattern)
        if (configuration && configuration.labels === "day")
            return [format(end, "dddd, MMM dd"), time]
        return [time]
    }

    function labelsFor(count, base) {
        var kind = configuration ? configuration.labels : "hour"
        if (kind === "day")
            return generateDayLabels(count, base)
        if (kind === "10min")
            return generate10MinLabels(count, base)
        return generateHourLabels(count, base)
    }

    function cssColor(text) {
        var match = /^\s*rgba?\(([^)]*)\)\s*$/.exec(String(text))
        if (!match)
            return text
        var parts = match[1].split(",").map(function (part) { return Number(part) })
        return Qt.rgba(parts[0] / 255, parts[1] / 255, parts[2] / 255, parts.length > 3 ? parts[3] : 1)
    }

    function largest(list) {
        var top = 0
        for (var i = 0; i < list.length; ++i)
            top = Math.max(top, list[i])
        return top
    }

    // Builds the chart from inputData and outputData: scale, labels, both series.
    function newChartInstance() {
        var count = inputData.length
        var base = now()
        var scale = Chart.valueScale(Math.max(largest(inputData), largest(outputData)), options)
        var labels = labelsFor(count, base)
        chartRenderHandler = { time: base, count: count, scale: scale, labels: labels }

        axisY.min = 0
        axisY.max = scale.max
        axisY.tickCount = scale.steps + 1
        axisY.labelFormat = Chart.labelFormat(options.scaleLabel, scale.decimals)
        dataAxis.max = scale.max / Math.max(chartAnimationProgress, 0.02)

        axisX.min = 0
        axisX.max = Math.max(1, count - 1)
        // The axis's list is read anew on every access and shrinks as labels go: the labels to
        // remove are taken from it first.
        var shown = axisX.categoriesLabels
        var old = []
        for (var i = 0; i < shown.length; ++i)
            old.push(shown[i])
        for (i = 0; i < old.length; ++i)
            axisX.remove(old[i])
        var used = {}
        for (i = 0; i < count; ++i) {
            var label = labels[i]
            if (label === "")
                continue
            // The axis knows its labels by text: a repeated one is kept apart invisibly.
            while (used.hasOwnProperty(label))
                label += "\u200b"
            used[label] = true
            axisX.append(label, i)
        }

        fill(inputLine, inputData, heldInput)
        fill(outputLine, outputData, heldOutput)
    }

    // Qt Charts works out a line's whole path again for every point added or replaced, and
    // reading a point back copies the whole line: a line of as many points as before gets only
    // the points that changed, found in the values it was given last (`held`).
    function fill(line, data, held) {
        if (line.count !== data.length || held.length !== data.length) {
            line.clear()
            held.length = 0
            for (var i = 0; i < data.length; ++i) {
                line.append(i, data[i])
                held.push(data[i])
            }
            return
        }
        for (i = 0; i < data.length; ++i) {
            if (held[i] !== data[i]) {
                line.replace(i, held[i], i, data[i])
                held[i] = data[i]
            }
        }
    }

    function applyPatch() {
        var handler = chartRenderHandler
        var scale = Chart.valueScale(Math.max(largest(inputData), largest(outputData)), options)
        if (scale.max !== handler.scale.max || scale.decimals !== handler.scale.decimals) {
            requestInitPaint()
            return
        }
        fill(inputLine, inputData, heldInput)
        fill(outputLine, outputData, heldOutput)
        if (hoveredIndex >= 0)
            requestPaint()
    }

    function requestInitPaint() {
        var first = chartRenderHandler === null
        paintType = { type: "INIT" }
        newChartInstance()
        if (first && animation) {
            chartAnimationProgress = 0
            animator.restart()
        } else if (!animator.running) {
            chartAnimationProgress = 1
        }
        requestPaint()
    }

    function requestToolTipPaint(x, y) {
        var index = -1
        if (chartRenderHandler !== null && options.showTooltips && !animator.running && inputData.length > 0) {
            var guess = Math.round(chartView.mapToValue(Qt.point(x, y), inputArea).x)
            var xs = []
            var first = Math.max(0, guess - 1)
            for (var i = first; i <= Math.min(inputData.length - 1, guess + 1); ++i)
                xs.push(chartView.mapToPosition(Qt.point(i, 0), inputArea).x)
            var hit = Chart.hitIndex(x, xs, options)
            index = hit >= 0 ? first + hit : -1
        }
        if (index === hoveredIndex)
            return
        paintType = { type: "TOOLTIP", index: index }
        requestPaint()
    }

    function tooltipOf(index) {
        var sets = chartData.datasets
        var values = [inputData[index], outputData[index]]
        var decimals = Math.max(chartRenderHandler.scale.decimals, Math.round(options.afterDecimalPoint))
        var tip = { title: pointTitle(index), rows: [], points: [] }
        for (var s = 0; s < 2; ++s) {
            var position = chartView.mapToPosition(Qt.point(index, values[s]), s === 0 ? inputArea : outputArea)
            tip.rows.push({ text: qsTranslate("ChartsData", sets[s].label) + ": "
                                  + Chart.formatValue(options.scaleLabel, values[s], decimals),
                            color: sets[s].strokeColor })
            tip.points.push({ x: position.x, y: position.y, fill: sets[s].pointHighlightFill,
                              stroke: sets[s].pointHighlightStroke })
        }
        return tip
    }

    width: 800
    height: 300

    onPaint: {
        var ctx = getContext("2d")
        ctx.reset()
        tooltipRect = null
        if (chartRenderHandler === null || animator.running)
            return
        if (options.pointDot) {
            var series = []
            for (var s = 0; s < 2; ++s) {
                var data = s === 0 ? inputData : outputData
                var points = []
                for (var i = 0; i < data.length; ++i)
                    points.push(chartView.mapToPosition(Qt.point(i, data[i]), s === 0 ? inputArea : outputArea))
                series.push({ points: points, color: chartData.datasets[s].pointColor,
                              strokeColor: chartData.datasets[s].pointStrokeColor })
            }
            Chart.drawPoints(ctx, series, options)
        }
        if (!options.hideXTicksForEmptyLabels) {
            var xs = []
            for (i = 0; i < inputData.length; ++i)
                xs.push(chartView.mapToPosition(Qt.point(i, 0), inputArea).x)
            Chart.drawEmptyLabelTicks(ctx, xs, chartView.plotArea.y + chartView.plotArea.height,
                                      chartRenderHandler.labels, options)
        }
        if (hoveredIndex >= 0 && hoveredIndex < inputData.length)
            tooltipRect = Chart.drawTooltip(ctx, tooltipOf(hoveredIndex), options, UI.fontFamily, width, height)
    }

    onChartAnimationProgressChanged: {
        if (chartRenderHandler !== null)
            dataAxis.max = chartRenderHandler.scale.max / Math.max(chartAnimationProgress, 0.02)
    }

    NumberAnimation {
        id: animator
        target: canvas
        property: "chartAnimationProgress"
        from: 0
        to: 1
        duration: 1000
        easing.type: Easing.InOutElastic
        onRunningChanged: if (!running) canvas.requestPaint()
    }

    ChartView {
        id: chartView
        objectName: "chartView"
        anchors.fill: parent
        // Below the canvas: the canvas paints the tooltip over the chart.
        z: -1
        legend.visible: false
        antialiasing: true
        backgroundColor: "transparent"
        plotAreaColor: "transparent"
        backgroundRoundness: 0
        dropShadowEnabled: false
        animationOptions: ChartView.NoAnimation
        margins.top: 6
        margins.bottom: 0
        margins.left: 0
        margins.right: 8

        CategoryAxis {
            id: axisX
            objectName: "axisX"
            min: 0
            max: 1
            // Labels sit on the points they name, point 0 included.
            startValue: -1
            labelsPosition: CategoryAxis.AxisLabelsPositionOnValue
            labelsFont.family: UI.fontFamily
            labelsFont.pixelSize: canvas.options.scaleFontSize
            labelsColor: canvas.cssColor(canvas.options.scaleFontColor)
            color: canvas.cssColor(canvas.options.scaleLineColor)
            gridVisible: !canvas.options.hideXGridLines
            gridLineColor: canvas.cssColor(canvas.options.scaleGridLineColor)
        }

        ValueAxis {
            id: axisY
            objectName: "axisY"
            min: 0
            max: 1
            labelsVisible: canvas.options.scaleShowLabels
            labelsFont.family: UI.fontFamily
            labelsFont.pixelSize: canvas.options.scaleFontSize
            labelsColor: canvas.cssColor(canvas.options.scaleFontColor)
            color: canvas.cssColor(canvas.options.scaleLineColor)
            gridVisible: !canvas.options.hideYGridLines
            gridLineColor: canvas.cssColor(canvas.options.scaleGridLineColor)
        }

        // The series hang on an axis of their own, which the opening animation stretches:
        // the labelled axis keeps its final values meanwhile.
        ValueAxis {
            id: dataAxis
            visible: false
            min: 0
            max: 1
        }

        // Holds the labelled axis in the chart; draws nothing.
        LineSeries {
            axisX: axisX
            axisY: axisY
            visible: true
            color: "transparent"
        }

        // Each series as Chart.js draws a dataset: its area filled, then its line over it.
        AreaSeries {
            id: inputArea
            objectName: "inputSeries"
            axisX: axisX
            axisY: dataAxis
            color: canvas.chartData ? canvas.cssColor(canvas.chartData.datasets[0].fillColor) : "white"
            // No outline: a zero-width pen would still draw a hairline round the area.
            borderWidth: 0
            borderColor: "transparent"
            upperSeries: inputLine
        }

        LineSeries {
            id: inputLine
            axisX: axisX
            axisY: dataAxis
            color: canvas.chartData ? canvas.cssColor(canvas.chartData.datasets[0].strokeColor) : "black"
            width: canvas.options.datasetStrokeWidth
        }

        AreaSeries {
            id: outputArea
            objectName: "outputSeries"
            axisX: axisX
            axisY: dataAxis
            color: canvas.chartData ? canvas.cssColor(canvas.chartData.datasets[1].fillColor) : "white"
            borderWidth: 0
            borderColor: "transparent"
            upperSeries: outputLine
        }

        LineSeries {
            id: outputLine
            axisX: axisX
            axisY: dataAxis
            color: canvas.chartData ? canvas.cssColor(canvas.chartData.datasets[1].strokeColor) : "black"
            width: canvas.options.datasetStrokeWidth
        }
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
        // Entering reports no position change of its own.
        onEntered: canvas.requestToolTipPaint(mouseX, mouseY)
        onPositionChanged: canvas.requestToolTipPaint(mouse.x, mouse.y)
        onExited: {
            if (canvas.hoveredIndex >= 0) {
                canvas.paintType = { type: "TOOLTIP", index: -1 }
                canvas.requestPaint()
            }
        }
    }
}
