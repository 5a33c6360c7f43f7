import QtQuick 2.11
import QtQuick.Controls 2.3

// The Support tab: a message to the service's support, with the logs and diagnostic data
// attached on request; the log folder; the subscription and version in the footer. While the
// service's web site is down the form gives way to a notice with the support address.
Column {
    id: parentColumn

    // Whether a text is an e-mail address as the support form accepts it (lower-cased first).
    property var emailIsCorrect: function (text) {
        var pattern = /^(([^<>()\[\]\\.,;:\s@"]+(\.[^<>()\[\]\\.,;:\s@"]+)*)|(".+"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))$/
        return pattern.test(String(text).toLowerCase())
    }

    // While a message is on its way the form is held.
    function setSendingState() {
        d.sending = true
        for (var i = 0; i < d.editors.length; ++i)
            d.editors[i].enabled = false
        sendButton.busy = true
        sendButton.text = qsTr("Sending")
    }

    function setSendingFinishedState() {
        d.sending = false
        for (var i = 0; i < d.editors.length; ++i)
            d.editors[i].enabled = true
        sendButton.busy = false
        sendButton.text = Qt.binding(function () { return qsTr("Send message") })
    }

    // The account's answers (the main page hands them on to a page made after them).
    function loginFinished(success, networkErrorCode) {
        if (!success)
            return
        emailField.text = qmlApp.emailForSupportMessage()
        formColumn.emailIsOK = emailIsCorrect(emailField.text)
    }

    function subscriptionDaysLeft(daysLeft, preciseMinsLeft, recurring) {
        subscriptionLabel.setDaysLeft(daysLeft, preciseMinsLeft)
    }

    function checkEmail() {
        formColumn.emailIsOK = false
        if (emailField.text.length === 0) {
            emailError.showError(0)
        } else if (!emailIsCorrect(emailField.text)) {
            emailError.showError(1)
        } else {
            emailError.visible = false
            formColumn.emailIsOK = true
        }
    }

    width: parent ? parent.width : UI.windowMinimumWidth

    QtObject {
        id: d
        property bool sending: false
        // What the form holds while a message is on its way.
        property var editors: [emailField, messageArea, attachLogsSwitch]
    }

    Connections {
        target: qmlApp
        function onLoginFinished(success, networkErrorCode) {
            parentColumn.loginFinished(success, networkErrorCode)
        }
        function onSubscriptionDaysLeft(daysLeft, preciseMinsLeft, recurring) {
            parentColumn.subscriptionDaysLeft(daysLeft, preciseMinsLeft, recurring)
        }
        function onSupportMessageSent(success, networkErrorCode) {
            if (!d.sending)
                return
            parentColumn.setSendingFinishedState()
            messageArea.edit.text = ""
            formColumn.messageIsOK = false
        }
    }

    // Shown while the web site is down.
    Column {
        objectName: "maintenanceColumn"
        width: parent.width
        topPadding: 60
        bottomPadding: 60
        visible: qmlApp.maintenanceMode

        CenteredLabel {
            objectName: "maintenanceNotice"
            width: parent.width - 2 * UI.pageOffset
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: 14
            text: qsTr("VAXO can't send error reports right now because our website is down. If you have any questions, please write to %1.")
                  .arg(qmlApp.supportEmailAddress())
        }
    }

    Column {
        id: formColumn
        objectName: "formColumn"

        property bool emailIsOK: false
        property bool messageIsOK: false

        x: UI.pageOffset
        width: parent.width - 2 * UI.pageOffset
        spacing: 10
        bottomPadding: 10
        visible: !qmlApp.maintenanceMode

        HeaderLabel {
            objectName: "supportHeader"
            text: qsTr("Support")
        }

        VaxoLabel {
            text: qsTr("Email")
        }

        TextField {
            id: emailField
            objectName: "emailField"
            width: parent.width
            leftPadding: 12
            selectByMouse: true
            color: UI.defaultFontColor
            font.family: UI.fontFamily
            font.pixelSize: UI.fontSize
            onVisibleChanged: if (!visible) focus = false
            Keys.onReleased: parentColumn.checkEmail()

            background: Rectangle {
                implicitWidth: 200
                implicitHeight: UI.widgetHeight
                radius: UI.editFieldRadius
                border.color: emailField.activeFocus ? UI.borderSelectedColor : UI.borderColor
            }

            ContextMenu {
                objectName: "contextMenu"
            }

        }

        ErrorLabel {
            id: emailError
            objectName: "emailError"
            status: [qsTr("The email field is required."), qsTr("The email field must be a valid email.")]
        }

        VaxoLabel {
            text: qsTr("Message")
        }

        VaxoTextArea {
            id: messageArea
            objectName: "messageArea"
            height: 210
            onEnteredMessageChecked: {
                formColumn.messageIsOK = false
                if (value === 1 || value === 2) {
                    messageError.showError(value - 1)
                } else {
                    messageError.visible = false
                    formColumn.messageIsOK = true
                }
            }
        }

        ErrorLabel {
            id: messageError
            objectName: "messageError"
            status: [qsTr("The message field is required."), qsTr("The message field must be at least 5 characters.")]
        }

        Row {
            VaxoSwitch {
                id: attachLogsSwitch
                objectName: "attachLogsSwitch"
                checked: clientSettings.sendLogs
                anchors.verticalCenter: parent.verticalCenter
                onToggled: clientSettings.sendLogs = checked
            }

            VaxoLabel {
                objectName: "attachLogsLabel"
                text: qsTr("Attach logs & diagnostic data")
                color: "#213853"
                leftPadding: 9
                rightPadding: 7
                anchors.verticalCenter: parent.verticalCenter
            }

            HelpMark {
                objectName: "logsHelp"
                anchors.verticalCenter: parent.verticalCenter
                onClicked: qmlApp.openUrl(qmlApp.localizedUrl("logs"))
            }
        }

        BusyButton {
            id: sendButton
            objectName: "btnSendMessage"
            width: 300
            text: qsTr("Send message")
            enabled: formColumn.emailIsOK && formColumn.messageIsOK && !d.sending
            onClicked: {
                parentColumn.setSendingState()
                qmlApp.supportFeedback(emailField.text, messageArea.edit.text, attachLogsSwitch.checked)
            }
        }
    }

    Rectangle {
        objectName: "supportFooter"
        width: parent.width
        height: 80
        color: UI.footerColor

        FooterButton {
            objectName: "btnShowLogs"
            text: qsTr("Show logs")
            width: 150
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 10
            onClicked: application.openLogsFolder()
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            spacing: 10

            SubscriptionLabel {
                id: subscriptionLabel
                objectName: "subscriptionLabel"
                color: UI.footerFontColor
                font.pixelSize: UI.footerFontSize
            }

            FooterLabel {
                text: "|"
            }

            FooterLabel {
                objectName: "versionLabel"
                text: qsTr("Version") + " " + application.version
            }
        }

    }
}
