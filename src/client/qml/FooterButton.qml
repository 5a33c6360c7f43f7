import QtQuick 2.11
import QtQuick.Controls 2.3

Button {
    id: button

    property string featuredBorderColor: ""
    property alias fontBold: label.font.bold

    width: 120
    height: 34
    onVisibleChanged: if (!visible) focus = false

    contentItem: VaxoLabel {
        id: label
        text: button.text
        color: area.containsMouse ? "white" : UI.headerColor
        font.family: UI.boldFontFamily
        // The bold flag and a demi-bold weight are one setting of a font: bold where UI asks
        // for it, else demi-bold; fontBold false gives the normal weight.
        font.weight: UI.boldFont ? Font.Bold : Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 3
        color: area.containsMouse ? UI.headerColor : "transparent"
        border.color: button.featuredBorderColor !== "" ? button.featuredBorderColor : UI.borderColor
    }

    PointingHandArea {
        id: area
        onActivated: button.clicked()
    }
}
