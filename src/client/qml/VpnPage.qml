import QtQuick 2.11
import QtQuick.Controls 2.3
import VAXO 1.0

// The connection view while the tunnel is up: the live speeds and their chart over the last
// ten minutes, and a footer with the location, protocol, add-on, connection time, public
// addresses and the disconnect and reconnect buttons.
Column {
    id: parentColumn

    readonly property int chartWidth: 450
    readonly property int chartHeight: 315
    property bool chartInitialized: false
    // The chart drawn by the statistics' chart item; none in a build without that item. Made
    // with the first connection: the chart library is loaded only for a page that shows it.
    property Component chartComponent: null

    signal disconnectFromVpnClicked()
    signal reconnectToVpnClicked()

    function initializeChart() {
        if (chartInitialized)
            return
        chartInitialized = true
        if (chartComponent === null && Qt.createComponent("CanvasChart.qml").status === Component.Ready)
            chartComponent = Qt.createComponent("VpnSpeedChart.qml")
        chartLoader.sourceComponent = chartComponent
    }

    // Starts the chart afresh with empty series.
    function resetChart() {
        if (!chartInitialized)
            return
        chartLoader.sourceComponent = null
        chartLoader.sourceComponent = chartComponent
    }

    function resetLabels() {
        dataRow.setData("0.0" + qsTr("MB"), "0.0" + qsTr("MB"))
    }

    function showSpeed(downSpeed, upSpeed) {
        dataRow.setData(statistic.toMbitPerSec(downSpeed), statistic.toMbitPerSec(upSpeed))
        if (!chartLoader.item || !parentColumn.visible)
            return
        var speed = statistic.latest10MinSpeed
        chartLoader.item.updateChart(speed.input, speed.output)
    }

    onVisibleChanged: if (visible) initializeChart()
    // A chart made now starts empty, which is the reset a new page needs.
    Component.onCompleted: if (visible) initializeChart()

    Connections {
        target: mainWindow
        function onVpnStateChanged() {
            if (mainWindow.vpnState === VaxoTypes.Connected) {
                // The connection time, which may run for hours.
                qmlApp.startCounterTimer(false)
                parentColumn.initializeChart()
            } else if (mainWindow.vpnState === VaxoTypes.Stopped) {
                qmlApp.stopCounterTimer()
            }
        }
    }

    Column {
        id: content
        width: parent.width
        height: parent.height - footer.height
        topPadding: 35
        spacing: 10

        StatisticsDataRow {
            id: dataRow
            objectName: "vpnDataRow"
            anchors.horizontalCenter: parent.horizontalCenter
            onCurrentSpeed: parentColumn.showSpeed(downSpeed, upSpeed)
            onConnectedToVpn: parentColumn.resetChart()
            onDisconnectedFromVpn: {
                parentColumn.resetChart()
                parentColumn.resetLabels()
            }
        }

        Loader {
            id: chartLoader
            objectName: "chartLoader"
            anchors.horizontalCenter: parent.horizontalCenter
            width: parentColumn.chartWidth
            height: parentColumn.chartHeight
        }

        // The room left above the footer.
        Item {
            width: 1
            height: Math.max(0, content.height - content.topPadding - dataRow.height - chartLoader.height
                                - 2 * content.spacing)
        }
    }

    Rectangle {
        id: footer
        objectName: "vpnFooter"
        width: parent.width
        height: 110
        color: "#f2f5f8"

        Row {
            anchors.fill: parent
            anchors.rightMargin: UI.pageOffset

            Item {
                width: 80
                height: parent.height

                Image {
                    objectName: "vpnFlag"
                    anchors.centerIn: parent
                    width: 60
                    height: 60
                    source: qmlApp.countryFlagSource
                    smooth: true
                    mipmap: true
                }
            }

            Column {
                id: infoColumn
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 80 - buttonColumn.width
                spacing: 2

                VaxoLabel {
                    id: locationAndProtoLabel
                    objectName: "locationAndProtoLabel"
                    width: parent.width
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    font.family: UI.boldFontFamily
                    font.bold: UI.boldFont
                    text: qmlApp.serverName + " " + qsTr("(%1)").arg(qmlApp.protocolName)
                }

                VaxoLabel {
                    id: addonAndTimeLabel
                    objectName: "addonAndTimeLabel"
                    width: parent.width
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    text: qmlApp.addonName + " " + qmlApp.counterTimer
                }

                // The public addresses are asked for once the routes are set; until then, this.
                VaxoBusyIndicator {
                    objectName: "addressBusy"
                    width: 16
                    height: 16
                    indicatorColor: UI.headerColor
                    visible: running
                    running: qmlApp.ipv4 === "" && qmlApp.ipv6 === ""
                }

                VaxoLabel {
                    id: ipv4Label
                    objectName: "ipv4Label"
                    width: parent.width
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    text: qmlApp.ipv4
                    visible: text !== ""
                }

                VaxoLabel {
                    id: ipv6Label
                    objectName: "ipv6Label"
                    width: parent.width
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    text: qmlApp.ipv6
                    visible: text !== ""
                }
            }

            Column {
                id: buttonColumn
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                FooterButton {
                    objectName: "btnDisconnect"
                    text: qsTr("Disconnect")
                    fontBold: false
                    onClicked: parentColumn.disconnectFromVpnClicked()
                }

                FooterButton {
                    objectName: "btnReconnect"
                    text: qsTr("Reconnect")
                    fontBold: false
                    onClicked: parentColumn.reconnectToVpnClicked()
                }
            }
        }
    }
}
