import QtQuick 2.11
import QtQuick.Controls 2.3

Button {
    id: button

    readonly property int minimumWidth: 140
    property alias textItem: label

    // Wider only for a text that would not fit (a translation longer than the usual button).
    width: Math.max(minimumWidth, Math.ceil(label.implicitWidth) + leftPadding + rightPadding)
    height: UI.widgetHeight
    // A text wider than the usual button asks for more room; a layout reads it here.
    implicitWidth: label.implicitWidth < minimumWidth ? width : label.implicitWidth
    onVisibleChanged: if (!visible) focus = false

    contentItem: VaxoLabel {
        id: label
        text: button.text
        color: "white"
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: UI.widgetRadius
        color: button.enabled ? UI.headerColor : UI.widgetDisabledColor
    }

    PointingHandArea {
        onActivated: button.clicked()
    }
}
