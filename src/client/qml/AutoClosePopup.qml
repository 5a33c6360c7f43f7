import QtQuick 2.11
import QtQuick.Controls 2.3
import "Glyph.js" as Glyph

// A result message that closes itself after timeout milliseconds. buttonClicked() follows every
// close, by the button, the timer, Escape or a press outside, exactly once.
VaxoPopup {
    id: popup

    property bool goodStatus: true
    property alias title: titleLabel.text
    property alias message: messageLabel.text
    property alias description: descriptionLabel.text
    property alias descriptionLabelVisible: descriptionLabel.visible
    property alias timeout: timer.interval
    property alias buttonText: button.text

    signal buttonClicked()

    function showPopup() {
        popup.open()
    }

    function closePopup() {
        timer.stop()
        d.closingByCall = true
        popup.close()
        d.closingByCall = false
        popup.buttonClicked()
    }

    // Also for an open() that did not come through showPopup: a popup of this kind never stays.
    onAboutToShow: timer.restart()
    // Escape and a press outside close the frame directly; they answer like the button.
    onAboutToHide: {
        if (d.closingByCall)
            return
        timer.stop()
        popup.buttonClicked()
    }

    QtObject {
        id: d
        property bool closingByCall: false
    }

    Timer {
        id: timer
        objectName: "autoCloseTimer"
        interval: 7000
        repeat: false
        onTriggered: popup.closePopup()
    }

    Column {
        width: parent.width
        spacing: 20
        bottomPadding: 30

        Item {
            width: 1
            height: 10
        }

        PopupIcon {
            objectName: "autoCloseIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: popup.goodStatus ? Glyph.check : Glyph.times
            glyphColor: popup.goodStatus ? "#9ac81d" : "#ec7474"
            color: popup.goodStatus ? "#eef8e7" : "white"
        }

        VaxoLabel {
            id: titleLabel
            objectName: "autoCloseTitle"
            width: parent.width - 40
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: "#565656"
            font.pixelSize: 30
            font.family: UI.boldFontFamily
            font.bold: UI.boldFont
        }

        VaxoLabel {
            id: messageLabel
            objectName: "autoCloseMessage"
            width: parent.width - 40
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: "#898989"
            font.pixelSize: 16
        }

        VaxoLabel {
            id: descriptionLabel
            objectName: "autoCloseDescription"
            width: parent.width - 40
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            visible: false
            color: "#898989"
        }

        VaxoButton {
            id: button
            objectName: "btnAutoClose"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Awesome!")
            onClicked: popup.closePopup()
        }
    }
}
