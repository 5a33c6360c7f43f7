import QtQuick 2.11
import QtQuick.Controls 2.3

// The round glyph icon at the top of a message popup.
Rectangle {
    id: icon

    property alias glyph: glyphLabel.text
    property color glyphColor: "black"

    width: 44
    height: 44
    radius: width / 2
    border.width: 3
    border.color: glyphColor

    VaxoLabel {
        id: glyphLabel
        objectName: "popupGlyph"
        anchors.centerIn: parent
        color: icon.glyphColor
        font.family: FontFactory.awesomeSolid.name
        font.pixelSize: 40
        // The glyph's em box is taller than its ink; centre the ink in the circle.
        height: contentHeight
        verticalAlignment: Text.AlignVCenter
    }
}
