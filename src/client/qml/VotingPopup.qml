import QtQuick 2.11
import QtQuick.Controls 2.3

// The vote after a disconnect: "Good" answers at once, "Bad" first asks what went wrong.
VaxoPopup {
    id: popup

    signal buttonClicked(bool good, string message)

    function reset() {
        messageArea.edit.text = ""
        messageColumn.visible = false
        badButton.reset()
    }

    function closePopup() {
        popup.reset()
        popup.close()
    }

    // Escape and a press outside close the frame directly; the next vote starts afresh too.
    onClosed: reset()

    Column {
        width: parent.width
        spacing: 20
        topPadding: 40
        bottomPadding: 40

        Item {
            objectName: "voteSpacer"
            width: 1
            height: 30
            visible: !messageColumn.visible
        }

        CenteredLabel {
            objectName: "voteQuestion"
            text: qsTr("How was your connection?")
            font.pixelSize: 14
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20

            VotingButton {
                id: goodButton
                objectName: "voteGoodButton"
                goodButton: true
                onClicked: {
                    popup.buttonClicked(true, "")
                    popup.closePopup()
                }
            }

            VotingButton {
                id: badButton
                objectName: "voteBadButton"
                goodButton: false
                onClicked: {
                    messageColumn.visible = true
                    badButton.lockState = true
                }
            }
        }

        Column {
            id: messageColumn
            objectName: "voteMessageColumn"
            width: parent.width - 60
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            visible: false

            CenteredLabel {
                text: qsTr("We're sorry to hear that!")
                font.pixelSize: 16
                font.family: UI.boldFontFamily
                font.bold: UI.boldFont
            }

            CenteredLabel {
                text: qsTr("Your feedback is important to us. How can we improve your experience?")
            }

            VaxoLabel {
                text: qsTr("Message")
            }

            VaxoTextArea {
                id: messageArea
                objectName: "voteMessageArea"
                height: 125
            }

            VaxoButton {
                objectName: "btnSendVoteMessage"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 140
                text: qsTr("Send message")
                onClicked: {
                    popup.buttonClicked(false, messageArea.edit.text)
                    popup.closePopup()
                }
            }
        }
    }

    CloseButton {
        objectName: "btnVoteClose"
        onClicked: popup.closePopup()
    }
}
