import QtQuick 2.11
import QtQuick.Controls 2.3

// How long the subscription runs, as the settings and support pages show it: " - " until the
// account's answer arrives (setDaysLeft()), then the days left, or a link to buy one.
VaxoLabel {
    id: label

    property bool known: false
    property bool active: false
    property int daysLeft: 0

    function setDaysLeft(days, preciseMinsLeft) {
        daysLeft = days
        active = days > 0 || preciseMinsLeft > qmlApp.expireGapMins()
        known = true
    }

    textFormat: Text.RichText
    text: !known ? " - "
        : active ? (qmlApp.maintenanceMode ? qsTr("Subscription: Unknown") : qsTr("Subscription: %n days", "", daysLeft))
        : qsTr("No active subscription") + " - <a href=\"pricing\" style=\"color: " + UI.linkColor
          + "; text-decoration: none\">" + qsTr("Buy subscription") + "</a>"
    onLinkActivated: qmlApp.openUrl(qmlApp.localizedUrl("pricing"))

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        cursorShape: label.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
