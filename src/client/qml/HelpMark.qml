import QtQuick 2.11
import QtQuick.Controls 2.3

// The round "?" beside a switch that opens the help page of its topic.
Rectangle {
    id: mark

    signal clicked()

    width: 16
    height: 16
    radius: width / 2
    color: "#4cbeca"

    VaxoLabel {
        anchors.centerIn: parent
        text: "?"
        color: "white"
        font.pixelSize: 11
        font.family: UI.boldFontFamily
        font.bold: true
    }

    PointingHandArea {
        onActivated: mark.clicked()
    }
}
