import QtQuick 2.11
import QtQuick.Controls 2.3
import "Glyph.js" as Glyph

// A message with one or two buttons; critical messages get the red cross, others the amber
// information mark.
VaxoPopup {
    id: popup

    property bool critical: false
    property alias title: titleLabel.text
    property alias description: descriptionLabel.text
    property alias textFormat: descriptionLabel.textFormat
    property alias button1Text: button1.text
    property alias button1Width: button1.width
    property alias button2Text: button2.text
    property alias button2Width: button2.width

    signal closeButtonClicked()
    signal secondaryButtonClicked()
    signal linkActivated(string link)

    function closePopup() {
        popup.close()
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
            objectName: "warningIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: popup.critical ? Glyph.times : Glyph.info
            glyphColor: popup.critical ? "#ec7474" : "#f5c980"
        }

        VaxoLabel {
            id: titleLabel
            objectName: "warningTitle"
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
            id: descriptionLabel
            objectName: "warningDescription"
            width: parent.width - 40
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            color: "#7b7b7b"
            linkColor: UI.linkColor
            font.pixelSize: 16
            onLinkActivated: popup.linkActivated(link)
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20

            VaxoButton {
                id: button1
                objectName: "btnWarningButton1"
                onClicked: {
                    popup.close()
                    popup.closeButtonClicked()
                }
            }

            VaxoButton {
                id: button2
                objectName: "btnWarningButton2"
                visible: text !== ""
                onClicked: popup.secondaryButtonClicked()
            }
        }
    }
}
