import QtQuick 2.11

// The hover and click area of our interactive controls: the pointing hand while hovered, and
// the arrow back before the click is handed on, because a click often hides or moves the
// control and the cursor would otherwise stay a hand over whatever comes next.
MouseArea {
    id: area

    signal activated()

    objectName: "pointingHandArea"
    anchors.fill: parent
    hoverEnabled: true
    onEntered: cursorShape = Qt.PointingHandCursor
    onExited: cursorShape = Qt.ArrowCursor
    onEnabledChanged: if (!enabled) cursorShape = Qt.ArrowCursor
    onClicked: {
        cursorShape = Qt.ArrowCursor
        area.activated()
    }
}
