import QtQuick 2.11
import QtQuick.Controls 2.3

Button {
    id: button

    property bool busy: false

    width: 215
    height: 40
    onVisibleChanged: if (!visible) focus = false

    contentItem: VaxoLabel {
        id: label
        text: button.text
        color: "#962704"
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: UI.widgetRadius
        color: area.containsMouse ? "#f4c92d" : "#ecb400"
    }

    VaxoBusyIndicator {
        objectName: "busyIndicator"
        indicatorColor: UI.headerColor
        running: button.busy
        width: label.contentHeight
        height: width
        x: (button.width - label.contentWidth) / 2 - label.height
        anchors.verticalCenter: parent.verticalCenter
    }

    PointingHandArea {
        id: area
        onActivated: button.clicked()
    }
}
