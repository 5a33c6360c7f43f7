import QtQuick 2.11
import QtQuick.Controls 2.3

// The question before an update is installed. Only its buttons close it: an update offer
// must be answered.
VaxoPopup {
    id: popup

    property string version: ""

    signal buttonClicked(bool ok)

    function answer(ok) {
        popup.close()
        popup.buttonClicked(ok)
    }

    closePolicy: Popup.NoAutoClose

    Column {
        width: parent.width
        spacing: 30
        topPadding: 70
        bottomPadding: 40

        CenteredLabel {
            objectName: "updateQuestion"
            text: qsTr("Do you want to update to %1 version %2 ?")
                  .arg(clientSettings.enableBetaUpdates ? "BETA" : "").arg(popup.version)
            font.pixelSize: 14
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20

            VaxoButton {
                objectName: "btnUpdateOk"
                text: qsTr("Ok")
                onClicked: popup.answer(true)
            }

            VaxoButton {
                objectName: "btnUpdateCancel"
                text: qsTr("Cancel")
                onClicked: popup.answer(false)
            }
        }
    }
}
