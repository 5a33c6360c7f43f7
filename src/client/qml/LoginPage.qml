import QtQuick 2.11
import QtQuick.Controls 2.3
import VAXO 1.0

// What a user who is not logged in sees: a header, the login form and a footer with the
// version and the way to the logs.
Column {
    id: loginPage

    // The account of the last accepted login, as the controller holds it.
    property string userName: ""
    property string password: ""

    signal loginAccepted(string userName, string password)

    Rectangle {
        id: header
        objectName: "loginHeader"
        width: parent.width
        height: UI.headerHeight
        color: UI.headerColor

        VaxoLabel {
            anchors.centerIn: parent
            text: "Vaxo"
            color: "white"
            font.pixelSize: 26
            font.family: UI.boldFontFamily
            font.bold: UI.boldFont
        }
    }

    LoginBody {
        id: body
        objectName: "loginBody"
        width: parent.width
        height: loginPage.height - header.height - footer.height
        onLoginAccepted: {
            loginPage.userName = qmlApp.userName()
            loginPage.password = qmlApp.password()
            loginPage.loginAccepted(userName, password)
        }
    }

    Rectangle {
        id: footer
        objectName: "loginFooter"
        width: parent.width
        height: 40
        color: UI.footerColor

        Row {
            anchors.centerIn: parent
            spacing: 10

            FooterLabel {
                objectName: "versionLabel"
                text: qsTr("Version") + " " + application.version
            }

            FooterLabel {
                text: "|"
            }

            VaxoLinkLabel {
                objectName: "showLogsLink"
                text: qsTr("Show logs")
                color: UI.linkColor
                font.pixelSize: UI.footerFontSize
                underLineFontOnHover: true
                onClicked: application.openLogsFolder()
            }
        }
    }
}
