import QtQuick 2.11
import QtQuick.Controls 2.3

// The question before the program quits; either button closes it and gives the answer.
VaxoPopup {
    id: popup

    signal buttonClicked(bool ok)

    function answer(ok) {
        popup.close()
        popup.buttonClicked(ok)
    }

    Column {
        width: parent.width
        spacing: 30
        topPadding: 70
        bottomPadding: 40

        CenteredLabel {
            objectName: "exitQuestion"
            text: qsTr("Do you really want to exit VAXO?")
            font.pixelSize: 14
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20

            VaxoButton {
                objectName: "btnExitOk"
                text: qsTr("Ok")
                onClicked: popup.answer(true)
            }

            VaxoButton {
                objectName: "btnExitCancel"
                text: qsTr("Cancel")
                onClicked: popup.answer(false)
            }
        }
    }
}
