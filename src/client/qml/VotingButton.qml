import QtQuick 2.11
import QtQuick.Controls 2.3
import "Glyph.js" as Glyph

// One of the two answers of the connection vote. Hovering fills it with its colour; a locked
// button keeps the look it had and takes no hover or click until reset().
Button {
    id: control

    property bool goodButton: true
    property bool lockState: false
    readonly property color goodBorderColor: "#81b000"
    readonly property color badBorderColor: "#d0413f"
    readonly property color buttonColor: goodButton ? goodBorderColor : badBorderColor

    function reset() {
        control.lockState = false
        d.filled = false
        area.cursorShape = Qt.ArrowCursor
    }

    width: 150
    height: UI.widgetHeight
    hoverEnabled: true
    onVisibleChanged: if (!visible) focus = false

    QtObject {
        id: d
        property bool filled: false
    }

    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 8

            VaxoLabel {
                anchors.verticalCenter: parent.verticalCenter
                text: control.goodButton ? Glyph.thumbsUp : Glyph.thumbsDown
                font.family: FontFactory.awesomeSolid.name
                font.pixelSize: 14
                color: d.filled ? "white" : control.buttonColor
            }

            VaxoLabel {
                objectName: control.goodButton ? "btnVoteGood" : "btnVoteBad"
                anchors.verticalCenter: parent.verticalCenter
                text: control.goodButton ? qsTr("Good") : qsTr("Bad")
                font.pixelSize: 14
                color: d.filled ? "white" : control.buttonColor
            }
        }
    }

    background: Rectangle {
        radius: UI.widgetRadius
        border.color: control.buttonColor
        color: d.filled ? control.buttonColor : "transparent"
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onEntered: {
            if (control.lockState)
                return
            d.filled = true
            cursorShape = Qt.PointingHandCursor
        }
        onExited: {
            if (!control.lockState)
                control.reset()
        }
        onClicked: {
            if (control.lockState)
                return
            cursorShape = Qt.ArrowCursor
            control.clicked()
        }
    }
}
