.pragma library
// The three chart configurations of the pages (the statistics page's hour and day charts, the
// VPN page's ten-minute speed chart): sizes, series colours and the chart options the pages
// share. The objects here are shared by every chart: a chart copies what it changes.

var defaults = {
    scaleLabelsEveryMinutes: 15,
    datasetOneLength: 60,
    scaleLabelsEveryHours: 6,
    dataCalibre2: 5,
    datasetTwoLength: 1440,
    scaleLabelsEveryMinutes3: 2,
    dataCalibre3: 2,
    datasetThreeLength: 600
}

// The option values the pages set on their charts, one by one and together (options).
var scaleShowLabels = true
var scaleLabel = "<%=value%>"
var scaleFontSize = 10
var hideXGridLines = true
var hideXTicksForEmptyLabels = true
var pointHitDetectionRadius = 1
var tooltipFillColor = "rgba(255,255,255,0.8)"
var tooltipFontColor = "#333"
var tooltipFontSize = 12
var tooltipTitleFontSize = 11
var tooltipTitleFontColor = "#333"
var tooltipTitleFontStyle = "normal"
var tooltipBorderColor = "#7bb026"

var options = {
    scaleShowLabels: scaleShowLabels,
    scaleLabel: scaleLabel,
    scaleFontSize: scaleFontSize,
    hideXGridLines: hideXGridLines,
    hideXTicksForEmptyLabels: hideXTicksForEmptyLabels,
    pointHitDetectionRadius: pointHitDetectionRadius,
    tooltipFillColor: tooltipFillColor,
    tooltipFontColor: tooltipFontColor,
    tooltipFontSize: tooltipFontSize,
    tooltipTitleFontSize: tooltipTitleFontSize,
    tooltipTitleFontColor: tooltipTitleFontColor,
    tooltipTitleFontStyle: tooltipTitleFontStyle,
    tooltipBorderColor: tooltipBorderColor
}

function generateDataset(length) {
    var data = []
    for (var i = 0; i < length; ++i)
        data.push(0)
    return data
}

// One value per group of `level` values: the middle one, or for an even group the mean of the
// two middle ones.
function compress(data, level) {
    var result = []
    for (var i = 0; i < data.length; i += level) {
        if (level % 2 === 0)
            result.push((data[i + level / 2 - 1] + data[i + level / 2]) / 2)
        else
            result.push(data[i + (level - 1) / 2])
    }
    return result
}

// Series names, translated where they are shown (qsTranslate("ChartsData", label)).
var inputLabel = QT_TR_NOOP("Input")
var outputLabel = QT_TR_NOOP("Output")
var downloadLabel = QT_TR_NOOP("Download speed")
var uploadLabel = QT_TR_NOOP("Upload speed")

function statisticsDatasets() {
    return [{
        label: inputLabel,
        fillColor: "white",
        strokeColor: "#7bb026",
        pointColor: "#7bb026",
        pointStrokeColor: "white",
        pointHighlightFill: "#7bb026",
        pointHighlightStroke: "rgba(123, 176, 38, 0.3)",
        data: []
    }, {
        label: outputLabel,
        fillColor: "white",
        strokeColor: "#4199d7",
        pointColor: "#4199d7",
        pointStrokeColor: "black",
        pointHighlightFill: "#4199d7",
        pointHighlightStroke: "rgba(65, 153, 215, .3)",
        data: []
    }]
}

var StatisticsData1 = (function () {
    var sets = statisticsDatasets()
    sets[0].data = generateDataset(defaults.datasetOneLength)
    sets[1].data = generateDataset(defaults.datasetOneLength)
    return { labels: [], datasets: sets }
})()

var StatisticsData2 = (function () {
    var sets = statisticsDatasets()
    sets[0].data = compress(generateDataset(defaults.datasetTwoLength), defaults.dataCalibre2)
    sets[1].data = compress(generateDataset(defaults.datasetTwoLength), defaults.dataCalibre2)
    return { labels: [], datasets: sets }
})()

var VpnConnectionData = {
    labels: [],
    datasets: [{
        label: downloadLabel,
        fillColor: "#7bb026",
        strokeColor: "#7bb026",
        pointColor: "#7bb026",
        pointStrokeColor: "#7bb026",
        pointHighlightFill: "#7bb026",
        pointHighlightStroke: "rgba(123, 176, 38, 0.3)",
        data: compress(generateDataset(defaults.datasetThreeLength), defaults.dataCalibre3)
    }, {
        label: uploadLabel,
        fillColor: "#4199d7",
        strokeColor: "#4199d7",
        pointColor: "#4199d7",
        pointStrokeColor: "#4199d7",
        pointHighlightFill: "#4199d7",
        pointHighlightStroke: "rgba(65, 153, 215, .3)",
        data: compress(generateDataset(defaults.datasetThreeLength), defaults.dataCalibre3)
    }]
}

// What a chart of each configuration draws: its series, how many raw values it takes, how
// many of them make one point, and how its x axis is labelled (every `labelsEvery` minutes,
// hours or minutes).
var configurations = {
    statistics1: {
        data: StatisticsData1, dataLength: defaults.datasetOneLength, compressLevel: 1,
        labels: "hour", labelsEvery: defaults.scaleLabelsEveryMinutes, secondsPerValue: 60
    },
    statistics2: {
        data: StatisticsData2, dataLength: defaults.datasetTwoLength, compressLevel: defaults.dataCalibre2,
        labels: "day", labelsEvery: defaults.scaleLabelsEveryHours, secondsPerValue: 60
    },
    vpnconnection: {
        data: VpnConnectionData, dataLength: defaults.datasetThreeLength, compressLevel: defaults.dataCalibre3,
        labels: "10min", labelsEvery: defaults.scaleLabelsEveryMinutes3, secondsPerValue: 1
    }
}

function configuration(name) {
    return configurations.hasOwnProperty(name) ? configurations[name] : null
}
