import QtQuick 2.11
import QtQuick.Controls 2.3

TextField {
    id: textFiled

    leftPadding: 32
    selectByMouse: true
    color: UI.defaultFontColor
    font.family: UI.fontFamily
    font.pixelSize: UI.fontSize
    onVisibleChanged: if (!visible) focus = false

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: UI.widgetHeight
        radius: UI.widgetRadius
        color: "#f2f5f8"
        border.color: "#dce3ed"
    }

    ContextMenu {
        objectName: "contextMenu"
    }
}
