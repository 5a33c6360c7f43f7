import QtQuick 2.11
import QtQuick.Controls 2.3
import VAXO 1.0
import "Glyph.js" as Glyph

// The login form. It signs in with the stored credentials when there are any, explains a
// failed login, and without internet keeps testing the connection and signs in again once it
// is back.
Rectangle {
    id: loginBody

    signal loginAccepted(string userName, string password)

    color: UI.backgroundColor

    LogoImage {
        id: logo
        objectName: "loginLogo"
        anchors.top: parent.top
        anchors.topMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
    }

    Rectangle {
        id: errorBox
        objectName: "errorBox"

        function showError(index) {
            errorLabel.text = errorLabel.errorMessages[index]
            errorBox.visible = true
        }

        function hideError() {
            errorBox.visible = false
        }

        anchors.top: logo.bottom
        anchors.topMargin: 8
        anchors.horizontalCenter: parent.horizontalCenter
        // Wider than the form: the longest message needs two full lines.
        width: Math.min(parent.width - 2 * UI.pageOffset, 400)
        height: errorLabel.implicitHeight + 12
        radius: UI.editFieldRadius
        color: "#f1dfdf"
        border.color: "#e9cdd2"
        visible: false

        VaxoLabel {
            id: errorLabel
            objectName: "errorLabel"

            readonly property var errorMessages: [
                qsTr("Username is required."),
                qsTr("The password field is required."),
                qsTr("Incorrect user credentials."),
                qsTr("No internet connection detected. VAXO will automatically try again when it detects an internet connection."),
                qsTr("%1 is experiencing issues. Limited functionality in client.").arg(qmlApp.serviceName())
            ]

            anchors.centerIn: parent
            width: parent.width - 12
            color: "#ab4385"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: errorMessages[0]
        }
    }

    Column {
        id: formColumn
        objectName: "formColumn"

        property bool verifying: false

        function setSignInState() {
            verifying = false
            signInButton.busy = false
            signInButton.text = qsTr("Sign in")
        }

        function setVerifyingState() {
            verifying = true
            signInButton.busy = true
            signInButton.text = qsTr("Verifying...")
        }

        // The fields are tested as typed; the name is sent without surrounding blanks. A sign-in
        // of its own (`automatic`) leaves the last failure's message shown until the answer, and
        // after a login the service failed it waits its turn: the form stays as it is meanwhile,
        // so that the user can sign in at once.
        function signIn(automatic) {
            if (verifying)
                return
            if (usernameField.text === "") {
                errorBox.showError(0)
                return
            }
            if (passwordField.text === "") {
                errorBox.showError(1)
                return
            }
            if (!automatic)
                errorBox.hideError()
            setVerifyingState()
            var name = usernameField.text.trim()
            var sent = automatic === true ? qmlApp.login(name, passwordField.text, true)
                                          : qmlApp.login(name, passwordField.text)
            if (!sent)
                setSignInState()
        }

        function resetLoginState() {
            setSignInState()
            var storedName = qmlApp.userName()
            if (storedName === "")
                return
            usernameField.text = storedName
            passwordField.text = qmlApp.password()
            signIn()
        }

        function loginFinished(success, networkErrorCode) {
            setSignInState()
            if (success) {
                loginBody.loginAccepted(usernameField.text, passwordField.text)
                clearUserNameAndPasswordsFields()
                errorBox.hideError()
                return
            }
            // A service that fails the login is not the user's internet, nor the credentials;
            // the sign-in is tried again as after a lost connection, as late as the service allows.
            var serviceFault = qmlApp.loginServiceFault()
            errorBox.showError(serviceFault ? 4 : networkErrorCode > 0 ? 3 : 2)
            if (networkErrorCode > 0 || serviceFault)
                qmlApp.checkInternetConnection()
        }

        function clearUserNameAndPasswordsFields() {
            usernameField.text = ""
            passwordField.text = ""
        }

        anchors.top: logo.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: 300
        spacing: 15
        topPadding: 58

        VaxoLabel {
            objectName: "loginTitle"
            text: qsTr("Login")
            font.pixelSize: 30
            color: "#303030"
        }

        VaxoTextField {
            id: usernameField
            objectName: "editUsername"
            width: parent.width
            placeholderText: qsTr("Username")
            maximumLength: 255
            focus: true
            onAccepted: formColumn.signIn()

            VaxoLabel {
                x: 11
                anchors.verticalCenter: parent.verticalCenter
                text: Glyph.user
                color: "#9b9b9b"
                font.family: FontFactory.awesomeSolid.name
                font.pixelSize: 14
            }
        }

        VaxoTextField {
            id: passwordField
            objectName: "editPassword"
            width: parent.width
            placeholderText: qsTr("Password")
            maximumLength: 255
            echoMode: TextInput.Password
            onAccepted: formColumn.signIn()

            VaxoLabel {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                text: Glyph.lock
                color: "#9b9b9b"
                font.family: FontFactory.awesomeSolid.name
                font.pixelSize: 14
            }
        }

        BusyButton {
            id: signInButton
            objectName: "btnSignIn"
            width: parent.width
            text: qsTr("Sign in")
            onClicked: formColumn.signIn()
        }

        VaxoLinkLabel {
            objectName: "resetPasswordLink"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Reset password")
            font.pixelSize: 13
            color: UI.linkColor
            underLineFontOnHover: true
            onClicked: qmlApp.openUrl(qmlApp.localizedUrl("forgotPassword"))
        }

        Component.onCompleted: resetLoginState()
    }

    // Only while the form is shown: the same answers also come for the subscription check of a
    // logged-in user, which this form must not take for its own.
    Connections {
        target: qmlApp
        enabled: loginBody.visible

        function onLoginFinished(success, networkErrorCode) {
            formColumn.loginFinished(success, networkErrorCode)
        }

        function onInternetConnectionStatus(connected) {
            if (!connected) {
                qmlApp.checkInternetConnection()
            } else if (qmlApp.maintenanceMode) {
                // The web API is down: in on the built-in account data.
                formColumn.clearUserNameAndPasswordsFields()
                formColumn.loginFinished(true, 0)
            } else {
                formColumn.signIn(true)
            }
        }

        function onCredentialsDataReaded(userName, password) {
            formColumn.resetLoginState()
        }
    }
}
