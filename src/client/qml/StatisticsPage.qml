import QtQuick 2.11
import QtQuick.Controls 2.3
import "ChartsData.js" as ChartsData

// The Statistics tab: the traffic of the last 60 minutes and of the last 24 hours, each as the
// received and sent totals and a chart of both, refreshed while the tab is shown.
Column {
    id: mainColumn

    readonly property int chartHeight: 130
    readonly property string chartColor: "#e7e7e7"
    property bool chartsInitialized: false
    // The refresh period after the first refresh, which comes 100 ms after the tab is shown.
    property int updatePeriod: 5000

    // Bytes per minute are shown in megabytes.
    readonly property real bytesPerMegabyte: 1048576

    function chartOptions(id) {
        var options = {}
        for (var key in ChartsData.options)
            options[key] = ChartsData.options[key]
        options.chartId = id
        options.scaleLineColor = chartColor
        options.scaleGridLineColor = chartColor
        options.scaleYSteps = 2
        options.maxYScaleValueForDecimalLabels = 10
        options.afterDecimalPoint = 1
        if (id === "chart2")
            options.showTooltipTimeRange = true
        return options
    }

    function initializeCharts() {
        if (chartsInitialized)
            return
        hourChartLoader.sourceComponent = hourChartComponent
        dayChartLoader.sourceComponent = dayChartComponent
        chartsInitialized = true
        hourRow.updateData()
        dayRow.updateData()
    }

    function updateChartData() {
        if (!chartsInitialized || !hourChartLoader.item || !dayChartLoader.item)
            return
        var hour = hourRow.updateData()
        hourChartLoader.item.setData(hour.history.input, hour.history.output)
        var day = dayRow.updateData()
        dayChartLoader.item.setData(day.history.input, day.history.output)
    }

    width: parent ? parent.width : 500
    onVisibleChanged: if (visible) initializeCharts()
    Component.onCompleted: if (visible) initializeCharts()

    HeaderLabel {
        objectName: "hourHeader"
        text: qsTr("Last 60 minutes")
    }

    StatisticsDataRow {
        id: hourRow
        objectName: "hourTotalsRow"
        anchors.horizontalCenter: parent.horizontalCenter

        // The hour's traffic, shown as its totals; returned for the chart.
        function updateData() {
            var traffic = statistic.oneHourTraffic
            setData(statistic.toMB(traffic.input), statistic.toMB(traffic.output))
            return traffic
        }
    }

    Timer {
        id: updateTimer
        objectName: "statisticsTimer"
        interval: 100
        repeat: true
        running: mainColumn.visible
        onRunningChanged: if (!running) interval = 100
        onTriggered: {
            interval = mainColumn.updatePeriod
            mainColumn.updateChartData()
        }
    }

    Component {
        id: hourChartComponent

        CanvasChart {
            objectName: "chart1"
            settings: "statistics1"
            dataLength: ChartsData.defaults.datasetOneLength
            scaleRatio: mainColumn.bytesPerMegabyte
            chartOptions: mainColumn.chartOptions("chart1")
        }
    }

    Loader {
        id: hourChartLoader
        objectName: "hourChartLoader"
        x: UI.pageOffset
        width: mainColumn.width - 2 * UI.pageOffset
        height: mainColumn.chartHeight
    }

    HeaderLabel {
        objectName: "dayHeader"
        text: qsTr("Last 24 hours")
    }

    StatisticsDataRow {
        id: dayRow
        objectName: "dayTotalsRow"
        anchors.horizontalCenter: parent.horizontalCenter

        function updateData() {
            var traffic = statistic.oneDayTraffic
            setData(statistic.toMB(traffic.input), statistic.toMB(traffic.output))
            return traffic
        }
    }

    Component {
        id: dayChartComponent

        CanvasChart {
            objectName: "chart2"
            settings: "statistics2"
            dataLength: ChartsData.defaults.datasetTwoLength
            scaleRatio: mainColumn.bytesPerMegabyte
            chartOptions: mainColumn.chartOptions("chart2")
        }
    }

    Loader {
        id: dayChartLoader
        objectName: "dayChartLoader"
        x: UI.pageOffset
        width: mainColumn.width - 2 * UI.pageOffset
        height: mainColumn.chartHeight
    }
}
