import QtQuick 2.11
import "ChartsData.js" as ChartsData

// The VPN page's chart: the speed of the last ten minutes in Mbit/s, on the statistics' chart
// item with the "vpnconnection" data and the options this page sets.
CanvasChart {
    scaleRatio: 125000
    settings: "vpnconnection"
    chartData: ChartsData.VpnConnectionData
    chartOptions: ({
        scaleShowLabels: ChartsData.scaleShowLabels,
        scaleLabel: ChartsData.scaleLabel,
        scaleFontSize: ChartsData.scaleFontSize,
        hideXGridLines: ChartsData.hideXGridLines,
        hideXTicksForEmptyLabels: ChartsData.hideXTicksForEmptyLabels,
        pointHitDetectionRadius: ChartsData.pointHitDetectionRadius,
        tooltipFillColor: ChartsData.tooltipFillColor,
        tooltipFontColor: ChartsData.tooltipFontColor,
        tooltipFontSize: ChartsData.tooltipFontSize,
        tooltipTitleFontSize: ChartsData.tooltipTitleFontSize,
        tooltipTitleFontColor: ChartsData.tooltipTitleFontColor,
        tooltipTitleFontStyle: ChartsData.tooltipTitleFontStyle,
        tooltipBorderColor: ChartsData.tooltipBorderColor,
        chartId: "vpnconnection",
        scaleYSteps: 4,
        maxYScaleValueForDecimalLabels: 10,
        afterDecimalPoint: 1
    })
}
