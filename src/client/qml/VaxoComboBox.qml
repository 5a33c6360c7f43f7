import QtQuick 2.11
import QtQuick.Controls 2.3

// The drop-down lists of the location page. In extended mode the model is the list of data
// centres, each followed by its servers; only servers can be chosen there.
ComboBox {
    id: control

    property bool pixmapsListViewEnabled: true
    property bool pixmapControlEnabled: true
    property bool extendedMode: false

    readonly property int styleBorderWidth: 1
    readonly property int styleHeight: 34
    readonly property int styleMaxPopupHeight: 430
    readonly property int styleRadius: 4
    readonly property int styleFontSize: 14
    readonly property color styleColor: "#545454"
    readonly property color styleFontColor: UI.defaultFontColor
    readonly property color styleOfflineFontColor: "#9b9b9b"

    function reloadImage(index) {
        // Cleared first: the same address may now name a different picture.
        closedFlag.source = ""
        if (pixmapControlEnabled && model && typeof model.currentCountryFlagSource === "function")
            closedFlag.source = model.currentCountryFlagSource(index)
    }

    // Moves the open list by distance pixels (positive: towards its start), within its ends.
    function moveList(distance) {
        var list = listView
        var top = list.originY - list.topMargin
        var bottom = list.contentHeight + list.bottomMargin + list.originY - list.height
                     - (list.headerItem ? list.headerItem.height : 0)
        var y = Math.max(top, Math.min(bottom, list.contentY - distance))
        // The list's own flick would otherwise go on after the jump.
        list.flick(0, 0)
        list.contentY = y
        cancelFlickStateTimer.restart()
    }

    function scrollList(wheel) {
        if (listView.contentHeight < listView.height)
            return
        var distance
        if (wheel.angleDelta.y !== 0)
            distance = wheel.angleDelta.y / 8 / 15 * 20 * 3
        else if (wheel.pixelDelta.y !== 0)
            distance = wheel.pixelDelta.y
        else
            return
        moveList(distance)
    }

    function scrollDown() {
        moveList(-60)
    }

    function scrollUp() {
        moveList(60)
    }

    textRole: "textDescription"
    implicitWidth: 150
    implicitHeight: styleHeight
    leftPadding: 0
    rightPadding: 2 * styleRadius
    onVisibleChanged: if (!visible) focus = false
    onCurrentIndexChanged: {
        if (currentIndex < 0) {
            currentIndex = 0
            return
        }
        reloadImage(currentIndex)
    }

    Timer {
        id: cancelFlickStateTimer
        interval: 500
        onTriggered: listView.cancelFlick()
    }

    background: Rectangle {
        implicitWidth: 150
        implicitHeight: control.styleHeight
        radius: control.styleRadius
        border.width: control.pressed ? 2 * control.styleBorderWidth : control.styleBorderWidth
        border.color: control.pressed ? "#f0cb79" : UI.borderColor
    }

    contentItem: Row {
        spacing: 2 * control.styleRadius
        leftPadding: 2 * control.styleRadius
        clip: true

        VaxoLabel {
            id: closedText
            objectName: "comboText"
            anchors.verticalCenter: parent.verticalCenter
            width: control.availableWidth - parent.leftPadding - arrow.width - control.rightPadding
                   - (closedFlag.visible ? closedFlag.width + parent.spacing : 0)
            // displayText and count make the text follow the model's updates of the row.
            text: control.extendedMode && control.model && typeof control.model.featuredText === "function"
                  ? (control.displayText, control.count, control.model.featuredText(control.currentIndex))
                  : control.displayText
            color: control.styleFontColor
            font.pixelSize: control.styleFontSize
            elide: Text.ElideRight
        }

        Image {
            id: closedFlag
            objectName: "comboFlag"
            anchors.verticalCenter: parent.verticalCenter
            visible: control.pixmapControlEnabled
            height: control.styleHeight - 2 * control.styleRadius
            width: height
            cache: false
            smooth: true
            mipmap: true
        }
    }

    indicator: Canvas {
        id: arrow
        objectName: "comboArrow"
        x: control.width - width - control.rightPadding
        y: (control.height - height) / 2
        width: 12
        height: 8
        contextType: "2d"

        Connections {
            target: control
            function onPressedChanged() { arrow.requestPaint() }
        }

        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.moveTo(0, 0)
            ctx.lineTo(width, 0)
            ctx.lineTo(width / 2, height)
            ctx.closePath()
            ctx.fillStyle = control.styleColor
            ctx.fill()
        }
    }

    delegate: ItemDelegate {
        id: row

        readonly property bool rootRow: !!model.dataCenterRootItem
        readonly property bool showsFlag: control.extendedMode ? rootRow : control.pixmapsListViewEnabled
        readonly property bool selectable: itemCanBeSelected()

        function itemCanBeSelected() {
            return !control.extendedMode || (!showsFlag && !!model.itemCanBeSelected)
        }

        objectName: "comboRow" + index
        width: control.width
        height: 38
        padding: 0
        // The box highlights the row under the pointer through the row's hover.
        hoverEnabled: true
        highlighted: control.highlightedIndex === index && (!control.extendedMode || (!showsFlag && selectable))

        background: Rectangle {
            color: row.highlighted ? "#4796fd" : "#fafafa"
        }

        contentItem: Row {
            spacing: 2 * control.styleRadius
            leftPadding: 2 * control.styleRadius + (control.extendedMode && !row.rootRow ? 3 * control.styleRadius : 0)

            VaxoLabel {
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 2 * rowFlag.width
                text: model[control.textRole] !== undefined ? model[control.textRole] : ""
                elide: Text.ElideRight
                font.pixelSize: control.styleFontSize
                color: row.highlighted ? "white"
                       : (control.extendedMode && !model.online ? control.styleOfflineFontColor
                                                                 : control.styleFontColor)
                font.family: control.extendedMode && !row.selectable ? UI.boldFontFamily : UI.fontFamily
                // The bold flag and a demi-bold weight are one setting of a font: bold where
                // UI asks for it, else demi-bold.
                font.weight: control.extendedMode && !row.selectable ? (UI.boldFont ? Font.Bold : Font.DemiBold)
                                                                     : Font.Normal
            }

            Image {
                id: rowFlag
                anchors.verticalCenter: parent.verticalCenter
                visible: row.showsFlag
                height: row.height - 2 * control.styleRadius
                width: height
                source: row.showsFlag && model.countryFlagSource ? model.countryFlagSource : ""
                smooth: true
                mipmap: true
            }
        }

        // Takes every click, so a row that cannot be chosen never reaches the box's own handling.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: row.selectable && containsMouse ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: {
                if (!row.selectable)
                    return
                // The row clicked: the highlighted index follows the pointer's hover, which a
                // tap on a touch screen never gives.
                control.currentIndex = index
                control.popup.close()
            }
        }
    }

    popup: Popup {
        objectName: "comboPopup"
        y: 0
        width: control.width
        implicitHeight: Math.min(listView.implicitHeight + topPadding + bottomPadding, control.styleMaxPopupHeight)
        padding: 1

        background: Rectangle {
            radius: 2
            border.color: UI.borderColor
        }

        contentItem: ListView {
            id: listView
            objectName: "comboList"
            clip: true
            implicitHeight: contentHeight + 2 * control.styleBorderWidth
            model: control.popup.visible ? control.delegateModel : null
            currentIndex: control.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds

            ScrollBar.vertical: ScrollBar {
                objectName: "comboScrollBar"
                policy: ScrollBar.AsNeeded
                width: 2 * control.styleRadius
                stepSize: 0.02
            }

            MouseArea {
                // Over the visible list, not its content, and wheel only: presses and hovers
                // go through to the rows.
                parent: listView
                anchors.fill: parent
                z: 1
                acceptedButtons: Qt.NoButton
                onWheel: control.scrollList(wheel)
            }
        }
    }
}
