import QtQuick 2.11
import QtQuick.Controls 2.3
import VAXO 1.0

// The connection view while a connection is being made, renewed or taken down: the step, the
// time so far and a progress bar. An attempt the user started that takes longer than 50 s is
// aborted (the controller says when) and the page then offers to send the logs.
Column {
    id: parentItem

    property int progressValue: -1
    // 1 connecting, -1 reconnecting, 0 disconnecting.
    property int connectionProcess: 1
    property bool abortedState: false

    signal abortConnection()
    signal cancelConnection()
    signal goBack()
    signal supportFeedback()

    function setConnectionState() {
        // An attempt counts in minutes and seconds, which lets the controller warn at 30 s and
        // abort at 50 s.
        qmlApp.startCounterTimer(true)
        abortedState = false
        showProcess(1)
    }

    function setReconnectionState() {
        qmlApp.startCounterTimer(true)
        showProcess(-1)
    }

    function setDisconnectionState() {
        qmlApp.stopCounterTimer()
        if (!abortedState)
            showProcess(0)
    }

    // The process column shows whenever the page is not in its aborted state.
    function showProcess(process) {
        takingLongerLabel.visible = false
        connectionProcess = process
        if (progressValue === 0)
            updateProgress()
        else
            progressValue = 0
    }

    function stepText(shownValue) {
        if (connectionProcess === 0)
            return qsTr("Disconnecting...")
        if (connectionProcess < 0)
            return qsTr("Reconnecting...")
        if (shownValue < 16)
            return qsTr("Connecting...")
        if (shownValue < 41)
            return qsTr("Authorizing...")
        if (shownValue < 66)
            return qsTr("Getting configuration...")
        return qsTr("Assigning IP address...")
    }

    // The text names the step the bar shows now, not the one it is heading for.
    function updateProgress() {
        progressBar.realValue = connectionProcess !== 0 ? progressValue : 0
        messageLabel.text = stepText(progressBar.value)
    }

    function updateLogo() {
        if (visible && !abortedState)
            logo.startRotation()
        else
            logo.stopRotation()
    }

    spacing: 30
    topPadding: 60

    onProgressValueChanged: updateProgress()
    onVisibleChanged: updateLogo()
    onAbortedStateChanged: updateLogo()
    Component.onCompleted: updateLogo()

    Connections {
        target: qmlApp
        function onCounterTimerTakeLonger(step) {
            if (!step) {
                takingLongerLabel.visible = true
                return
            }
            parentItem.abortedState = true
            parentItem.abortConnection()
        }
    }

    LogoImage {
        id: logo
        objectName: "processLogo"
        anchors.horizontalCenter: parent.horizontalCenter
        bigImage: false
    }

    Column {
        id: abortedColumn
        objectName: "abortedColumn"
        width: parent.width - 2 * UI.pageOffset
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 15
        visible: parentItem.abortedState

        CenteredLabel {
            objectName: "abortedTitle"
            text: qsTr("Connection attempt aborted")
            font.pixelSize: 24
        }

        CenteredLabel {
            objectName: "abortedDescription"
            text: qsTr("The connection was automatically aborted because it took longer than 50 seconds. We recommend sending the logs to VAXO for analysis.")
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 20

            VaxoButton {
                objectName: "btnSendToSupport"
                width: 140
                text: qsTr("Send to VAXO")
                onClicked: parentItem.supportFeedback()
            }

            VaxoButton {
                objectName: "btnGoBack"
                width: 140
                text: qsTr("Go back")
                onClicked: {
                    parentItem.abortedState = false
                    parentItem.goBack()
                }
            }
        }

        VaxoLinkLabel {
            objectName: "abortedShowLogs"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Show logs")
            color: UI.linkColor
            underLineFontOnHover: true
            onClicked: application.openLogsFolder()
        }
    }

    Column {
        id: processColumn
        objectName: "processColumn"
        width: parent.width
        spacing: 15
        visible: !parentItem.abortedState

        VaxoLabel {
            id: messageLabel
            objectName: "messageLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: 24
            color: parentItem.connectionProcess === 0 ? UI.defaultFontColor : UI.headerColor
        }

        VaxoLabel {
            id: timerLabel
            objectName: "timerLabel"
            // A full line also while the controller shows no time (reconnecting): the column
            // leaves out an item without size, and everything below would jump.
            width: parent.width
            height: Math.max(implicitHeight, Math.ceil(font.pixelSize * 1.2))
            horizontalAlignment: Text.AlignHCenter
            color: "black"
            font.pixelSize: 14
            text: qmlApp.counterTimer
        }

        VaxoLabel {
            id: takingLongerLabel
            objectName: "takingLongerLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: false
            text: qsTr("This is taking longer than usual")
        }

        VaxoProgressBar {
            id: progressBar
            objectName: "progressBar"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 250
            value: 0
        }

        VaxoButton {
            objectName: "btnCancelConnection"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 215
            text: qsTr("Cancel connection attempt")
            onClicked: parentItem.cancelConnection()
        }
    }
}
