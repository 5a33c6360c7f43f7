import QtQuick 2.11
import QtQuick.Controls 2.3

VaxoButton {
    id: busyButton

    property alias busy: indicator.running

    VaxoBusyIndicator {
        id: indicator
        objectName: "busyIndicator"
        running: false
        width: busyButton.textItem.contentHeight
        height: width
        // Just left of the centred text.
        x: (busyButton.width - busyButton.textItem.contentWidth) / 2 - busyButton.textItem.height
        anchors.verticalCenter: parent.verticalCenter
    }
}
