import QtQuick 2.11
import QtQuick.Controls 2.3
import "Glyph.js" as Glyph

// The close mark in the top-right corner of its parent. Drawn with the icon font's cross: an
// emoji cross would come from whatever colour-emoji font the desktop has, which ignores the
// hover colour.
VaxoLabel {
    id: closeButton

    readonly property color baseColor: "#cdcdcd"
    readonly property color hoverColor: "black"

    signal clicked()

    anchors.top: parent ? parent.top : undefined
    anchors.right: parent ? parent.right : undefined
    anchors.topMargin: 10
    anchors.rightMargin: 10
    text: Glyph.times
    font.family: FontFactory.awesomeSolid.name
    font.pixelSize: 16
    color: area.containsMouse ? hoverColor : baseColor

    PointingHandArea {
        id: area
        onActivated: closeButton.clicked()
    }
}
