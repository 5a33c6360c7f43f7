import QtQuick 2.11
import QtQuick.Controls 2.3

Item {
    id: parentItem

    property alias hoveredLink: label.hoveredLink
    property alias label: label
    property alias linkColor: label.linkColor
    property alias text: label.text
    property alias textFormat: label.textFormat
    property alias font: label.font

    signal linkActivated(string link)

    // As wide as the parent, so centring the text centres it in the parent too (a Column
    // refuses horizontal anchors on its children).
    width: parent ? parent.width : label.implicitWidth
    height: label.contentHeight + label.font.pixelSize

    VaxoLabel {
        id: label
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        maximumLineCount: 3
        onLinkActivated: parentItem.linkActivated(link)
    }
}
