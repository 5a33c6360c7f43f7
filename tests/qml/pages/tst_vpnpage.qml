import QtQuick 2.11
import QtQuick.Controls 2.3
import QtTest 1.2
import VAXO 1.0
import "qrc:/qml"
import "qrc:/qml/Glyph.js" as Glyph
import "../support/Fakes.js" as Fakes
import "../support/Screenshots.js" as Screenshots

// The main page's part the VPN page reads: the connection state.
Item {
    id: mainWindow
    width: 500
    height: 650

    property var vpnState: VaxoTypes.Stopped

    Rectangle {
        anchors.fill: parent
        color: UI.backgroundColor
    }

    Component { id: vpnPage; VpnPage { width: mainWindow.width; height: 530; y: 120 } }
    Component { id: dataRow; StatisticsDataRow { } }
    Component { id: signalSpy; SignalSpy { } }

    // A chart item that records what the page hands it.
    Component {
        id: recordingChart
        Item {
            property var series: []
            function updateChart(inputList, outputList) {
                series.push({ input: inputList, output: outputList })
            }
        }
    }

    TestCase {
        name: "VpnPage"
        when: windowShown

        function init() {
            Fakes.resetAll()
            mainWindow.vpnState = VaxoTypes.Stopped
        }

        function createPage(properties) {
            return createTemporaryObject(vpnPage, mainWindow, properties || {})
        }

        function part(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function spyOn(target, signalName) {
            return createTemporaryObject(signalSpy, mainWindow, { target: target, signalName: signalName })
        }

        function fillConnection() {
            qmlApp.countryFlagSource = "qrc:/resources/flags/se.png"
            qmlApp.serverName = "se-sto-01"
            qmlApp.protocolName = "UDP"
            qmlApp.addonName = "No add-on"
            qmlApp.counterTimer = "00:12:34"
        }

        function test_footer() {
            fillConnection()
            var page = createPage()
            var footer = part(page, "vpnFooter")
            compare(footer.height, 110)
            verify(Qt.colorEqual(footer.color, "#f2f5f8"))
            compare(footer.y + footer.height, page.height)
            var flag = part(page, "vpnFlag")
            compare(flag.width, 60)
            compare(flag.height, 60)
            compare(flag.source, "qrc:/resources/flags/se.png")
            var location = part(page, "locationAndProtoLabel")
            compare(location.text, "se-sto-01 (UDP)")
            compare(location.font.family, UI.boldFontFamily)
            compare(location.font.pixelSize, 13)
            compare(part(page, "addonAndTimeLabel").text, "No add-on 00:12:34")
            var disconnect = part(page, "btnDisconnect")
            var reconnect = part(page, "btnReconnect")
            compare(disconnect.text, "Disconnect")
            compare(reconnect.text, "Reconnect")
            compare(disconnect.fontBold, false)
            compare(reconnect.fontBold, false)
            compare(page.chartWidth, 450)
            compare(page.chartHeight, 315)
        }

        function test_addresses_data() {
            return [
                { tag: "none yet", ipv4: "", ipv6: "", busy: true },
                { tag: "IPv4 only", ipv4: "185.65.134.10", ipv6: "", busy: false },
                { tag: "both", ipv4: "185.65.134.10", ipv6: "2a03:1b20:3:f011::a01f", busy: false }
            ]
        }

        function test_addresses(data) {
            qmlApp.ipv4 = data.ipv4
            qmlApp.ipv6 = data.ipv6
            var page = createPage()
            var ipv4 = part(page, "ipv4Label")
            var ipv6 = part(page, "ipv6Label")
            compare(ipv4.visible, data.ipv4 !== "")
            compare(ipv6.visible, data.ipv6 !== "")
            compare(ipv4.text, data.ipv4)
            compare(ipv6.text, data.ipv6)
            compare(part(page, "addressBusy").running, data.busy)
        }

        function test_buttons_data() {
            return [
                { tag: "Disconnect", button: "btnDisconnect", signal: "disconnectFromVpnClicked" },
                { tag: "Reconnect", button: "btnReconnect", signal: "reconnectToVpnClicked" }
            ]
        }

        function test_buttons(data) {
            var page = createPage()
            var spy = spyOn(page, data.signal)
            mouseClick(part(page, data.button))
            compare(spy.count, 1)
        }

        // The connection time counts in hours, minutes and seconds (the format that never
        // aborts), and stops with the tunnel.
        function test_connectionTime() {
            var page = createPage()
            mainWindow.vpnState = VaxoTypes.Connected
            compare(qmlApp.callsOf("startCounterTimer").length, 1)
            compare(qmlApp.callsOf("startCounterTimer")[0].args, [false])
            mainWindow.vpnState = VaxoTypes.Disconnecting
            compare(qmlApp.callsOf("stopCounterTimer").length, 0)
            mainWindow.vpnState = VaxoTypes.Stopped
            compare(qmlApp.callsOf("stopCounterTimer").length, 1)
        }

        function test_speeds() {
            var page = createPage()
            var download = part(page, "downloadLabel")
            var upload = part(page, "uploadLabel")
            compare(download.text, "0.0MB")
            compare(upload.text, "0.0MB")
            mainWindow.vpnState = VaxoTypes.Connected
            statistic.currentSpeed(1500000, 125000)
            compare(download.text, "12.0Mbit/s")
            compare(upload.text, "1.0Mbit/s")
            statistic.currentSpeed(0, 0)
            compare(download.text, "0 Mbit/s")
            mainWindow.vpnState = VaxoTypes.Stopped
            compare(download.text, "0.0MB")
            compare(upload.text, "0.0MB")
        }

        function test_noChartWithoutTheChartItem() {
            var chartItem = Qt.createComponent("qrc:/qml/CanvasChart.qml")
            if (chartItem.status === Component.Ready)
                skip("this build has the chart item")
            var page = createPage()
            mainWindow.vpnState = VaxoTypes.Connected
            compare(page.chartInitialized, true)
            compare(part(page, "chartLoader").item, null)
            statistic.currentSpeed(125000, 125000)
            compare(part(page, "downloadLabel").text, "1.0Mbit/s")
        }

        // Made the first time the page shows, fed on every speed report while it shows, and
        // started afresh on every connection and disconnection.
        function test_chartCadence() {
            var page = createPage({ visible: false, chartComponent: recordingChart })
            compare(page.chartInitialized, false)
            page.visible = true
            compare(page.chartInitialized, true)
            var chart = part(page, "chartLoader").item
            verify(chart)
            statistic.latest10MinSpeed = { input: [1, 2, 3], output: [4, 5, 6] }
            statistic.currentSpeed(3, 6)
            compare(chart.series.length, 1)
            compare(chart.series[0].input, [1, 2, 3])
            compare(chart.series[0].output, [4, 5, 6])
            page.visible = false
            statistic.currentSpeed(3, 6)
            compare(chart.series.length, 1)
            page.visible = true
            mainWindow.vpnState = VaxoTypes.Connected
            var afterConnect = part(page, "chartLoader").item
            verify(afterConnect !== chart)
            compare(afterConnect.series.length, 0)
            mainWindow.vpnState = VaxoTypes.Stopped
            verify(part(page, "chartLoader").item !== afterConnect)
        }

        function test_screenshot() {
            fillConnection()
            qmlApp.ipv4 = "185.65.134.10"
            qmlApp.ipv6 = "2a03:1b20:3:f011::a01f"
            var page = createPage()
            mainWindow.vpnState = VaxoTypes.Connected
            statistic.currentSpeed(2875000, 312500)
            waitForRendering(page)
            Screenshots.save(this, page, "vpn-page")
        }
    }

    TestCase {
        name: "StatisticsDataRow"
        when: windowShown

        function init() {
            Fakes.resetAll()
            mainWindow.vpnState = VaxoTypes.Stopped
        }

        function part(item, name) {
            var found = findChild(item, name)
            verify(found, name)
            return found
        }

        function test_look() {
            var row = createTemporaryObject(dataRow, mainWindow)
            compare(row.spacing, 5)
            verify(Qt.colorEqual(row.downloadColor, "#81b000"))
            verify(Qt.colorEqual(row.uploadColor, "#4d9cdc"))
            var down = part(row, "downloadGlyph")
            var up = part(row, "uploadGlyph")
            compare(down.text, Glyph.arrowDown)
            compare(up.text, Glyph.arrowUp)
            compare(down.font.family, FontFactory.awesomeSolid.name)
            verify(Qt.colorEqual(down.color, "#81b000"))
            verify(Qt.colorEqual(up.color, "#4d9cdc"))
            row.setData("1.5MB", "0 MB")
            compare(part(row, "downloadLabel").text, "1.5MB")
            compare(part(row, "uploadLabel").text, "0 MB")
        }

        function test_followsTheTunnel() {
            var row = createTemporaryObject(dataRow, mainWindow)
            var connected = createTemporaryObject(signalSpy, mainWindow, { target: row, signalName: "connectedToVpn" })
            var disconnected = createTemporaryObject(signalSpy, mainWindow, { target: row, signalName: "disconnectedFromVpn" })
            var ticks = createTemporaryObject(signalSpy, mainWindow, { target: row, signalName: "timerEvent" })
            var speeds = createTemporaryObject(signalSpy, mainWindow, { target: row, signalName: "currentSpeed" })
            var timer = part(row, "dataRowTimer")
            compare(timer.running, false)
            mainWindow.vpnState = VaxoTypes.Connected
            compare(connected.count, 1)
            compare(timer.running, true)
            compare(timer.interval, 100)
            ticks.wait(2000)
            // After the first tick the row ticks every five seconds.
            compare(timer.interval, 5000)
            statistic.currentSpeed(10, 20)
            compare(speeds.count, 1)
            compare(speeds.signalArguments[0][0], 10)
            compare(speeds.signalArguments[0][1], 20)
            mainWindow.vpnState = VaxoTypes.Stopped
            compare(disconnected.count, 1)
            compare(timer.running, false)
            mainWindow.vpnState = VaxoTypes.Connected
            compare(timer.interval, 100)
        }
    }
}
