import QtQuick 2.11

// The main page for now: the program's state, the location choices and the data centres with
// their pings.
Rectangle {
    id: mainPage
    objectName: "mainPage"
    color: "white"
    width: 500
    height: 650

    // The stored credentials sign in as the login page would.
    Connections {
        target: qmlApp
        function onCredentialsDataReaded(userName, password) {
            if (userName !== "")
                qmlApp.login(userName, password)
        }
        function onLoginFinished(success, networkErrorCode) {
            accountText.text = success ? qsTr("Signed in as %1").arg(qmlApp.userName())
                                       : qsTr("Sign-in failed (%1)").arg(networkErrorCode)
        }
    }

    Rectangle {
        id: header
        objectName: "header"
        width: parent.width
        height: 60
        color: "#0c3d6e"

        Text {
            anchors.left: parent.left
            anchors.leftMargin: 25
            anchors.verticalCenter: parent.verticalCenter
            text: "VAXO"
            color: "white"
            font.pixelSize: 24
            font.bold: true
        }
        Text {
            objectName: "serviceState"
            anchors.right: parent.right
            anchors.rightMargin: 25
            anchors.verticalCenter: parent.verticalCenter
            text: qmlApp.connectionPossible ? qsTr("Service ready") : qsTr("Waiting for the service")
            color: "white"
            font.pixelSize: 13
        }
    }

    Column {
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 25
        spacing: 8

        Text {
            id: accountText
            objectName: "accountText"
            text: qsTr("Not signed in")
            color: "#303030"
            font.pixelSize: 13
        }

        Text {
            text: qsTr("Locations")
            color: "#0c3d6e"
            font.pixelSize: 16
            font.bold: true
        }
        ListView {
            id: locationList
            objectName: "locationList"
            width: parent.width
            height: contentHeight
            interactive: false
            model: dataCenterListModel
            delegate: Text {
                width: locationList.width
                height: 24
                text: textDescription
                color: "#303030"
                font.pixelSize: 13
                verticalAlignment: Text.AlignVCenter
            }
        }

        Text {
            text: qsTr("Data centres")
            color: "#0c3d6e"
            font.pixelSize: 16
            font.bold: true
        }
        ListView {
            id: dataCenterList
            objectName: "dataCenterList"
            width: parent.width
            height: contentHeight
            interactive: false
            model: serverListModel
            delegate: Text {
                width: dataCenterList.width
                height: dataCenterRootItem ? 24 : 0
                visible: dataCenterRootItem
                text: textDescription
                color: "#303030"
                font.pixelSize: 13
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
