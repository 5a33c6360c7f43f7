import QtQuick 2.11
import QtQuick.Controls 2.3
import VAXO 1.0
import "Glyph.js" as Glyph

// The download / upload pair under a chart: an arrow and a text for each direction. The page
// decides what the texts say (setData); the row passes on the tunnel's state and speed.
Row {
    id: row

    readonly property color downloadColor: "#81b000"
    readonly property color uploadColor: "#4d9cdc"
    // The pause between timerEvent()s after the first, 100 ms after a connection.
    property int timerPeriod: 5000

    signal connectedToVpn()
    signal disconnectedFromVpn()
    signal timerEvent()
    signal currentSpeed(var downSpeed, var upSpeed)

    function setData(download, upload) {
        downloadLabel.text = download
        uploadLabel.text = upload
    }

    spacing: 5

    VaxoLabel {
        objectName: "downloadArrow"
        text: Glyph.arrowDown
        color: row.downloadColor
        font.family: FontFactory.awesomeSolid.name
        anchors.verticalCenter: parent.verticalCenter
    }

    VaxoLabel {
        id: downloadLabel
        objectName: "downloadLabel"
        text: "0.0" + qsTr("MB")
        anchors.verticalCenter: parent.verticalCenter
    }

    VaxoLabel {
        objectName: "uploadArrow"
        text: Glyph.arrowUp
        color: row.uploadColor
        font.family: FontFactory.awesomeSolid.name
        anchors.verticalCenter: parent.verticalCenter
    }

    VaxoLabel {
        id: uploadLabel
        objectName: "uploadLabel"
        text: "0.0" + qsTr("MB")
        anchors.verticalCenter: parent.verticalCenter
    }

    Timer {
        id: timer
        interval: 100
        repeat: true
        running: false
        onTriggered: {
            interval = row.timerPeriod
            row.timerEvent()
        }
    }

    Connections {
        target: typeof mainWindow !== "undefined" ? mainWindow : null
        function onVpnStateChanged() {
            if (mainWindow.vpnState === VaxoTypes.Connected) {
                timer.interval = 100
                timer.start()
                row.connectedToVpn()
            } else if (mainWindow.vpnState === VaxoTypes.Stopped) {
                timer.stop()
                row.disconnectedFromVpn()
            }
        }
    }

    Connections {
        target: typeof statistic !== "undefined" ? statistic : null
        function onCurrentSpeed(downSpeed, upSpeed) {
            row.currentSpeed(downSpeed, upSpeed)
        }
    }
}
