import QtQuick 2.11
import QtQuick.Controls 2.3

// The frame of every popup: modal, centred over the whole window, dimming what lies behind.
// Content declared in a derived popup goes into the white rounded rectangle, which is as high
// as what it holds.
Popup {
    id: popup

    parent: Overlay.overlay
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    width: UI.popupWidth
    padding: 0
    modal: true
    focus: true
    visible: false
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    Overlay.modal: Rectangle {
        color: UI.overlayColor
    }

    background: Rectangle {
        color: "transparent"
    }

    contentItem: Rectangle {
        objectName: "popupContent"
        implicitHeight: childrenRect.height
        radius: UI.widgetRadius
        color: "white"
    }
}
