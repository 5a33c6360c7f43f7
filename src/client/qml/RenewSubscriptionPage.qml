import QtQuick 2.11
import QtQuick.Controls 2.3
import VAXO 1.0

// In place of the connection view once the subscription has run out: the way to renew it, and
// a button that asks the service again after the user has.
Column {
    id: parentItem

    signal buttonClicked()

    spacing: 25
    topPadding: 60

    LogoImage {
        objectName: "renewLogo"
        anchors.horizontalCenter: parent.horizontalCenter
    }

    CenteredLabel {
        objectName: "renewTitle"
        text: qsTr("Renew your subscription")
        font.pixelSize: 24
        font.family: UI.boldFontFamily
        font.bold: UI.boldFont
    }

    CenteredLabel {
        id: renewText
        objectName: "renewText"
        width: parent.width - 4 * UI.pageOffset
        anchors.horizontalCenter: parent.horizontalCenter
        textFormat: Text.RichText
        text: qsTr("Your subscription for VAXO has expired. You will need to renew your subscription on")
              + " <a href=\"" + qmlApp.webSiteAddress() + "\" style=\"color:" + UI.linkColor
              + "; text-decoration:none\">" + qsTr("VAXOs website") + "</a> "
              + qsTr("in order to connect. Click the button below when you've renewed the subscription.")
        onLinkActivated: qmlApp.openUrl(qmlApp.localizedUrl("pricing"))

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.NoButton
            cursorShape: renewText.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }

    BusyButton {
        id: renewButton
        objectName: "btnRenewed"

        function setNormalState() {
            busy = false
            enabled = true
        }

        function setVerifyingState() {
            busy = true
            enabled = false
        }

        anchors.horizontalCenter: parent.horizontalCenter
        width: 260
        text: qsTr("I've renewed my subscription")
        onClicked: {
            setVerifyingState()
            parentItem.buttonClicked()
        }
    }

    Connections {
        target: qmlApp
        function onSubscriptionDaysLeft(daysLeft, preciseMinsLeft, recurring) {
            renewButton.setNormalState()
        }
        // A check that fails before the account answers brings no subscription time; the user
        // must be able to ask again.
        function onLoginFinished(success, networkErrorCode) {
            if (!success)
                renewButton.setNormalState()
        }
    }
}
