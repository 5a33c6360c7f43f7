import QtQuick 2.11
import QtQuick.Controls 2.3

Switch {
    id: control

    readonly property color backgroundColor: "#cdcdcd"
    readonly property color backgroundColorChecked: "#d99000"
    readonly property color indicatorColor: "white"
    readonly property color indicatorColorChecked: "white"
    readonly property color backgroundColorDisabled: backgroundColor
    readonly property color backgroundColorDisabledChecked: "#ebc787"

    implicitWidth: 30
    implicitHeight: 17
    padding: 0
    spacing: 9
    onVisibleChanged: if (!visible) focus = false

    indicator: Rectangle {
        id: track
        objectName: "switchTrack"
        x: control.leftPadding
        y: (control.height - height) / 2
        width: 30
        height: 17
        radius: control.implicitHeight / 2
        color: control.enabled ? (control.checked ? control.backgroundColorChecked : control.backgroundColor)
                               : (control.checked ? control.backgroundColorDisabledChecked
                                                  : control.backgroundColorDisabled)
        border.color: color

        Rectangle {
            id: knob
            objectName: "switchKnob"
            width: 13
            height: 13
            radius: width / 2
            y: (track.height - height) / 2
            // 2 px inside whichever end the knob rests at.
            x: control.visualPosition * (track.width - width)
               + (control.checked ? -1 : 1) * (control.implicitHeight - height) / 2
            color: control.checked ? control.indicatorColorChecked : control.indicatorColor

            Behavior on x {
                enabled: !control.pressed
                SmoothedAnimation { velocity: 200 }
            }
        }
    }

    // A switch usually stands beside a label of the page; a text of its own goes right of it.
    contentItem: VaxoLabel {
        text: control.text
        visible: text !== ""
        leftPadding: track.width + control.spacing
        verticalAlignment: Text.AlignVCenter
    }

    PointingHandArea {
        onActivated: {
            control.toggle()
            control.toggled()
            control.clicked()
        }
    }
}
