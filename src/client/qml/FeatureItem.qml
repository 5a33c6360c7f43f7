import QtQuick 2.11
import QtQuick.Controls 2.3

// One entry of the status strip: a coloured dot (a busy indicator while checking) and a name,
// with the status text below the name.
Item {
    id: featureItem

    property bool checkingState: false
    property int statusIndex: 0
    property bool warningState: false
    property var status: [qsTr("Unknown")]

    readonly property color styleWarningColor: "#f4c92d"
    readonly property color styleGoodColor: "#b9de64"
    readonly property color styleUnknownColor: "#859cb3"

    property alias text: nameLabel.text
    property alias color: dot.color
    property alias linkEnabled: statusLabel.linkEnabled
    property alias linkColor: statusLabel.color

    signal clicked()

    implicitWidth: grid.implicitWidth
    implicitHeight: grid.implicitHeight

    Grid {
        id: grid
        columns: 2
        columnSpacing: 6
        rowSpacing: 2
        verticalItemAlignment: Grid.AlignVCenter

        Item {
            width: 14
            height: 14

            Rectangle {
                id: dot
                objectName: "featureDot"
                anchors.fill: parent
                radius: width / 2
                visible: !featureItem.checkingState
                color: featureItem.warningState ? featureItem.styleWarningColor
                     : featureItem.statusIndex === 0 ? featureItem.styleUnknownColor
                     : featureItem.styleGoodColor
            }

            VaxoBusyIndicator {
                objectName: "featureBusy"
                anchors.centerIn: parent
                width: 18
                height: 18
                indicatorColor: UI.headerColor
                visible: featureItem.checkingState
                running: featureItem.checkingState
            }
        }

        VaxoLabel {
            id: nameLabel
            objectName: "featureName"
            font.pixelSize: 13
            font.family: UI.boldFontFamily
            font.bold: UI.boldFont
        }

        Item {
            width: 14
            height: 14
        }

        VaxoLinkLabel {
            id: statusLabel
            objectName: "featureStatus"
            font.pixelSize: 11
            underLineFontOnHover: true
            linkEnabled: false
            text: featureItem.status[featureItem.statusIndex] !== undefined
                  ? featureItem.status[featureItem.statusIndex] : ""
            onClicked: featureItem.clicked()
        }
    }
}
