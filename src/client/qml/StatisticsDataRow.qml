import QtQuick 2.11
import QtQuick.Controls 2.3
import VAXO 1.0
import "Glyph.js" as Glyph

// Download and upload figures side by side, each behind its coloured arrow. The row follows the
// tunnel: its timer runs while connected (first tick after 100 ms, then every 5 s) and it hands
// on the statistics' speed reports.
Row {
    id: dataRow

    readonly property color downloadColor: "#81b000"
    readonly property color uploadColor: "#4d9cdc"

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
        objectName: "downloadGlyph"
        anchors.verticalCenter: parent.verticalCenter
        text: Glyph.arrowDown
        color: dataRow.downloadColor
        font.family: FontFactory.awesomeSolid.name
    }

    VaxoLabel {
        id: downloadLabel
        objectName: "downloadLabel"
        anchors.verticalCenter: parent.verticalCenter
        text: "0.0" + qsTr("MB")
    }

    VaxoLabel {
        objectName: "uploadGlyph"
        anchors.verticalCenter: parent.verticalCenter
        text: Glyph.arrowUp
        color: dataRow.uploadColor
        font.family: FontFactory.awesomeSolid.name
    }

    VaxoLabel {
        id: uploadLabel
        objectName: "uploadLabel"
        anchors.verticalCenter: parent.verticalCenter
        text: "0.0" + qsTr("MB")
    }

    Timer {
        id: timer
        objectName: "dataRowTimer"
        interval: 100
        repeat: true
        running: false
        onTriggered: {
            interval = 5000
            dataRow.timerEvent()
        }
    }

    Connections {
        target: mainWindow
        function onVpnStateChanged() {
            if (mainWindow.vpnState === VaxoTypes.Connected) {
                timer.interval = 100
                timer.restart()
                dataRow.connectedToVpn()
            } else if (mainWindow.vpnState === VaxoTypes.Stopped) {
                timer.stop()
                dataRow.disconnectedFromVpn()
            }
        }
    }

    Connections {
        target: statistic
        function onCurrentSpeed(downSpeed, upSpeed) {
            dataRow.currentSpeed(downSpeed, upSpeed)
        }
    }
}
