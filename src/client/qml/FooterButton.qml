import QtQuick 2.11
import QtQuick.Controls 2.3

Button {
    id: button

    property string featuredBorderColor: ""
    // The bold look (false: the normal weight). A property of its own rather than an alias of
    // the label's bold flag: the flag and the weight are one setting of a font, and the weight's
    // binding would overwrite a page's false.
    property bool fontBold: true

    width: 120
    height: 34
    onVisibleChanged: if (!visible) focus = false

    contentItem: VaxoLabel {
        id: label
        text: button.text
        color: area.containsMouse ? "white" : UI.headerColor
        font.family: UI.boldFontFamily
        // Bold where UI asks for the bold flag, else demi-bold.
        font.weight: !button.fontBold ? Font.Normal : (UI.boldFont ? Font.Bold : Font.DemiBold)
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
